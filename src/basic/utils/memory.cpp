#include "basic/utils/memory.h"

#include <ion/ion.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

constexpr unsigned kIonSystemHeap = 0x2000000;
// The list begins with this many records that hold nothing; they count in its printed size.
constexpr size_t kEmptyRecords = 32;

// The members after `key` depend on `type`; an empty record has type 0 and nothing else.
struct ZolvicMemBlock {
  uint32_t type;
  void* key;  // What the caller holds.
  union {
    struct {
      void* raw_addr;  // What calloc returned.
      void* align_addr;
      uint64_t size;  // Requested size and alignment.
    } heap;
    struct {
      void* host_addr;
      uint64_t size;
      int32_t fd;
    } ion;
    struct {
      void* host_addr;
      uint64_t size;
      uint32_t status;  // ZolvicClMemStatus.
    } cl;
  };

  uint64_t size() const {
    switch (type) {
      case ZOLVIC_MEM_HEAP:
        return heap.size;
      case ZOLVIC_MEM_ION:
        return ion.size;
      case ZOLVIC_MEM_CL:
        return cl.size;
      default:
        return 0;
    }
  }
};

struct Manager {
  using List = std::list<ZolvicMemBlock>;

  // The first record from the front whose key is `key`. A live block's key is the only one of
  // its value, so it is looked for from the back, where the youngest blocks, which die first, lie;
  // a null key, which every empty record holds, from the front.
  List::iterator Find(const void* key) {
    const auto same = [&](const ZolvicMemBlock& block) { return block.key == key; };
    if (!key) return std::find_if(blocks.begin(), blocks.end(), same);
    const auto found = std::find_if(blocks.rbegin(), blocks.rend(), same);
    return found == blocks.rend() ? blocks.end() : std::prev(found.base());
  }

  // Set last by the start, so that a thread that sees it sees the device and the list.
  std::atomic<uint32_t> inited{0};
  int ion_device = -1;
  uint64_t max_size = 0;  // Guarded by the mutex, as are the two below.
  uint64_t total_size = 0;
  List blocks;  // Doubly linked, so that a block leaves without moving the others.
  // Memory is got without it and released under it; no release path calls back into the manager.
  std::mutex mutex;
};

Manager g_manager;
std::atomic<uint64_t> g_leaked_blocks{0};
std::atomic<const SvmAllocator*> g_svm{nullptr};

bool Started() { return g_manager.inited.load(std::memory_order_acquire) != 0; }

// Opens the ION device; negative on failure.
int UtilsInitIonDev() {
  const int device = ion_open();
  if (device < 0) Fail(ZOLVIC_ERR_BAD_OP, "ion_open fail");
  return device;
}

void* UtilsAllocHeapMemBlock(uint64_t size, int align, ZolvicMemBlock* block, int* status) {
  if (!block || !status) {
    if (status) *status = ZOLVIC_ERR_NULL_PTR;
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  }
  const auto alignment = static_cast<uint64_t>(align);
  // A size next to the top would wrap with the alignment added, and get a block far too small.
  void* raw = size > PTRDIFF_MAX - alignment ? nullptr : std::calloc(1, size + alignment);
  if (!raw) {
    *status = FailNoMem();
    return nullptr;
  }
  const size_t misalignment = reinterpret_cast<uintptr_t>(raw) % alignment;
  void* aligned = static_cast<char*>(raw) + (alignment - misalignment) % alignment;
  block->heap = {raw, aligned, size + alignment};
  *status = ZOLVIC_OK;
  return aligned;
}

// A first write to a page of a shared mapping faults for that page alone, while a first read maps
// the pages around it that the file holds already: those of its aligned window of 64 KiB, on
// Linux. So the pages that the buffer holds are read before the caller writes. When the file's size
// in blocks shows that it holds every page, a read every 64 KiB and one of the last page fault in
// every window without asking the kernel which pages it holds; each further read would only cost a
// miss of the address cache. Elsewhere each held page is read: most find their page mapped by the
// fault of one before. Pages that the buffer does not hold yet are left to the caller's first
// touch, so that untouched ones take no memory; so are those that a smaller window leaves.
void MapHeldPages(int file, void* address, size_t size) {
  static const auto kPage = static_cast<size_t>(getpagesize());
  auto* bytes = static_cast<unsigned char*>(address);
  const size_t pages = (size + kPage - 1) / kPage;
  const auto read = [&](size_t page) {
    static_cast<void>(*static_cast<volatile unsigned char*>(bytes + page * kPage));
  };
  if (struct stat status{};
      fstat(file, &status) == 0 && static_cast<uint64_t>(status.st_blocks) * 512 >= pages * kPage) {
    constexpr size_t kWindowBytes = 64 << 10;
    const size_t step = std::max<size_t>(1, kWindowBytes / kPage);
    for (size_t page = 0; page < pages; page += step) read(page);
    if (pages > 0) read(pages - 1);
    return;
  }
  std::array<unsigned char, 4096> held;
  for (size_t first = 0; first < pages; first += held.size()) {
    const size_t count = std::min(held.size(), pages - first);
    if (mincore(bytes + first * kPage, count * kPage, held.data()) != 0) return;
    for (size_t page = first; page < first + count; ++page) {
      if (held[page - first] & 1) read(page);
    }
  }
}

void* UtilsAllocIonMemBlock(int device, uint64_t size, unsigned flags, int align,
                            ZolvicMemBlock* block, int* status) {
  if (device < 0 || !block || !status) {
    if (status) *status = ZOLVIC_ERR_NULL_PTR;
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  }
  int fd = -1;
  if (ion_alloc_fd(device, size, align, kIonSystemHeap, flags, &fd) != 0) {
    *status = Fail(ZOLVIC_ERR_NO_MEM, "ion_alloc_fd fail");
    return nullptr;
  }
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    close(fd);
    *status = Fail(ZOLVIC_ERR_NO_MEM, "mmap fail");
    return nullptr;
  }
  MapHeldPages(fd, address, size);
  block->ion = {address, size, fd};
  *status = ZOLVIC_OK;
  return address;
}

// The OpenCL engine maps the block for the host.
void* UtilsAllocClMemBlock(uint64_t size, ZolvicMemBlock* block, int* status) {
  const SvmAllocator* svm = g_svm;
  if (!svm || !block || !status) {
    if (status) *status = ZOLVIC_ERR_NULL_PTR;
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  }
  void* address = nullptr;
  *status = svm->allocate(size, &address);
  if (*status != ZOLVIC_OK) return nullptr;
  block->cl = {address, size, ZOLVIC_CL_MEM_MAP};
  return address;
}

void* AllocMemBlock(int device, unsigned ion_flags, int align, uint64_t size, ZolvicMemBlock* block,
                    int* status) {
  switch (block->type) {
    case ZOLVIC_MEM_HEAP:
      return UtilsAllocHeapMemBlock(size, align < 1 ? 32 : align, block, status);
    case ZOLVIC_MEM_ION:
      return UtilsAllocIonMemBlock(device, size, ion_flags, align < 1 ? 4096 : align, block,
                                   status);
    case ZOLVIC_MEM_CL:
      return UtilsAllocClMemBlock(size, block, status);
    default:
      *status = Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
      return nullptr;
  }
}

void UtilsFreeHeapMemBlock(const ZolvicMemBlock& block) {
  if (block.heap.raw_addr) std::free(block.heap.raw_addr);
}

void UtilsFreeIonMemBlock(const ZolvicMemBlock& block) {
  if (!block.ion.host_addr || block.ion.fd < 0) return;
  munmap(block.ion.host_addr, block.ion.size);
  close(block.ion.fd);
}

// Without the OpenCL engine only the record goes.
void UtilsDeAllocClMemBlock(const ZolvicMemBlock& block) {
  if (const SvmAllocator* svm = g_svm; svm && block.cl.host_addr) {
    svm->release(block.cl.host_addr, block.cl.status == ZOLVIC_CL_MEM_MAP);
  }
}

// An empty record holds nothing.
void FreeMemBlock(const ZolvicMemBlock& block) {
  if (block.type == ZOLVIC_MEM_HEAP) {
    UtilsFreeHeapMemBlock(block);
  } else if (block.type == ZOLVIC_MEM_ION) {
    UtilsFreeIonMemBlock(block);
  } else if (block.type == ZOLVIC_MEM_CL) {
    UtilsDeAllocClMemBlock(block);
  }
}

void UtilsUnitIonDev() {
  if (g_manager.ion_device >= 0) ion_close(g_manager.ion_device);
  g_manager.ion_device = -1;
}

int Record(const ZolvicMemBlock& block) {
  const std::lock_guard lock(g_manager.mutex);
  g_manager.blocks.push_back(block);
  g_manager.total_size += block.size();
  g_manager.max_size = std::max(g_manager.max_size, g_manager.total_size);
  return ZOLVIC_OK;
}

void PrintBlock(int index, const ZolvicMemBlock& block) {
  static constexpr const char* kStatusNames[] = {"invalid", "unmap", "map"};
  const unsigned long long size = block.size();
  LOG_DEBUG(kBasicTag, "  block(%d) : type(%s)\n", index, MemTypeName(block.type));
  if (block.type == ZOLVIC_MEM_HEAP) {
    LOG_DEBUG(kBasicTag, "    heap : raw_addr(%p) align_addr(%p) size(%llu)\n", block.heap.raw_addr,
              block.heap.align_addr, size);
  } else if (block.type == ZOLVIC_MEM_ION) {
    LOG_DEBUG(kBasicTag, "    ion : host_addr(%p) size(%llu) fd(%d)\n", block.ion.host_addr, size,
              block.ion.fd);
  } else {
    const uint32_t status = block.cl.status;
    LOG_DEBUG(kBasicTag, "    cl : host_addr(%p) size(%llu) status(%s)\n", block.cl.host_addr, size,
              kStatusNames[status <= ZOLVIC_CL_MEM_MAP ? status : 0]);
  }
}

}  // namespace

void* ZolvicAllocInternal(const ZolvicAllocSite* /*site*/, ZolvicAllocKind kind, int align,
                          uint64_t size) {
  if (!Started() && UtilsMemInit() != ZOLVIC_OK) {
    return FailWithNull(ZOLVIC_ERR_UNKNOWN, "mem init fail");
  }
  ZolvicMemBlock block{};
  block.type = static_cast<uint32_t>(kind);
  if (block.type == ZOLVIC_MEM_INVALID) block.type = ZOLVIC_MEM_ION;
  int status = ZOLVIC_OK;
  block.key = AllocMemBlock(g_manager.ion_device, kind >> 32, align, size, &block, &status);
  if (!block.key) return PassOnWithNull(status, "no mem");
  if (Guarded([&] { return Record(block); }) == ZOLVIC_OK) return block.key;
  FreeMemBlock(block);
  return nullptr;
}

void ZolvicFreeInternal(const ZolvicAllocSite* /*site*/, void* ptr) {
  // A null pointer would find an empty record.
  if (!ptr || !Started()) return;
  const std::lock_guard lock(g_manager.mutex);
  const auto block = g_manager.Find(ptr);
  if (block == g_manager.blocks.end()) return;
  FreeMemBlock(*block);
  g_manager.total_size -= block->size();
  g_manager.blocks.erase(block);
}

int ZolvicGetMemInfo(const void* ptr, ZolvicMemInfo* info) {
  if (!ptr || !info) return FailNull();
  if (!Started()) return Fail(ZOLVIC_ERR_UNKNOWN, "lib has not init");
  const std::lock_guard lock(g_manager.mutex);
  const auto block = g_manager.Find(ptr);
  if (block == g_manager.blocks.end()) return ZOLVIC_ERR_UNKNOWN;
  *info = {block->type, block->size(), 0, block->type == ZOLVIC_MEM_ION ? block->ion.fd : 0};
  return ZOLVIC_OK;
}

BlockSpan UtilsFindSharedBlock(const void* address) {
  const std::lock_guard lock(g_manager.mutex);
  for (const ZolvicMemBlock& block : g_manager.blocks) {
    if (block.type != ZOLVIC_MEM_ION && block.type != ZOLVIC_MEM_CL) continue;
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(block.key);
    if (offset < block.size()) return {static_cast<uint8_t*>(block.key), block.size()};
  }
  return {};
}

int ZolvicGetMemSysInfo(uint64_t out[2]) {
  if (!Started()) return Fail(ZOLVIC_ERR_UNKNOWN, "lib has not init");
  if (out) {
    const std::lock_guard lock(g_manager.mutex);
    out[0] = g_manager.max_size;
    out[1] = g_manager.total_size;
  }
  return ZOLVIC_OK;
}

const char* MemTypeName(uint32_t type) {
  static constexpr const char* kNames[] = {"invalid", "heap", "ion", "cl"};
  return kNames[type <= ZOLVIC_MEM_CL ? type : 0];
}

// The library's start runs it before any other thread of the library exists; the lock keeps two
// threads that allocate first at the same moment from both starting the manager.
int UtilsMemInit() {
  if (Started()) return ZOLVIC_OK;
  const std::lock_guard lock(g_manager.mutex);
  if (Started()) return ZOLVIC_OK;
  const int device = UtilsInitIonDev();
  if (device < 0) return PassOn(ZOLVIC_ERR_UNKNOWN, "UtilsInitIonDev fail");
  // The list's nodes come from the C++ heap, which may throw.
  const int made = Guarded([] {
    g_manager.blocks.assign(kEmptyRecords, ZolvicMemBlock{});
    return ZOLVIC_OK;
  });
  if (made != ZOLVIC_OK) {
    ion_close(device);
    return made;
  }
  g_manager.ion_device = device;
  g_manager.max_size = 0;
  g_manager.total_size = 0;
  g_manager.inited.store(1, std::memory_order_release);
  return ZOLVIC_OK;
}

int UtilsMemUnit() {
  if (!Started()) return ZOLVIC_OK;
  UtilsPrintMemInfo();

  const std::lock_guard lock(g_manager.mutex);
  const bool leak = g_manager.total_size != 0;
  if (leak) {
    LOG_ERROR_HERE(kBasicTag, "********** memory leak **********\n");
  } else {
    LOG_DEBUG(kBasicTag, "========== without memory leak ===========\n");
  }
  for (const ZolvicMemBlock& block : g_manager.blocks) {
    if (block.type != ZOLVIC_MEM_INVALID) ++g_leaked_blocks;
    FreeMemBlock(block);
    g_manager.total_size -= block.size();
  }
  g_manager.blocks.clear();
  if (leak) {
    if (g_manager.total_size != 0) {
      LOG_ERROR_HERE(kBasicTag, "********** still with memory leak **********\n");
    } else {
      LOG_DEBUG(kBasicTag, "========== auto free memory done ===========\n");
    }
  }
  UtilsUnitIonDev();
  g_manager.inited.store(0, std::memory_order_release);
  return ZOLVIC_OK;
}

uint64_t UtilsLeakedBlockCount() { return g_leaked_blocks; }

int UtilsPrintMemInfo() {
  const std::lock_guard lock(g_manager.mutex);
  const unsigned long long max = g_manager.max_size;
  const unsigned long long total = g_manager.total_size;
  const auto kb = [](unsigned long long bytes) { return static_cast<float>(bytes) / 1024; };
  LOG_DEBUG(kBasicTag, "\n");
  LOG_DEBUG(kBasicTag, "mem info : \n");
  LOG_DEBUG(kBasicTag, "  max_size : %.llubytes %.2fKB %.4fMB\n", max, kb(max), kb(max) / 1024);
  LOG_DEBUG(kBasicTag, "  total_size : %llubytes %.2fKB %.4fMB\n", total, kb(total),
            kb(total) / 1024);
  LOG_DEBUG(kBasicTag, "mem block list : size(%llu)\n",
            static_cast<unsigned long long>(g_manager.blocks.size()));
  int index = 0;
  for (const ZolvicMemBlock& block : g_manager.blocks) {
    if (block.type != ZOLVIC_MEM_INVALID) PrintBlock(index++, block);
  }
  return ZOLVIC_OK;
}

void UtilsSetSvmAllocator(const SvmAllocator* allocator) { g_svm = allocator; }

uint32_t UtilsGetClMemStatus(const void* ptr) {
  if (!Started()) {
    Fail(ZOLVIC_ERR_BAD_OP, "null ptr");
    return ZOLVIC_CL_MEM_INVALID;
  }
  const std::lock_guard lock(g_manager.mutex);
  const auto block = g_manager.Find(ptr);
  return block != g_manager.blocks.end() && block->type == ZOLVIC_MEM_CL ? block->cl.status
                                                                         : ZOLVIC_CL_MEM_INVALID;
}

int UtilsSetClMemStatus(const void* ptr, uint32_t status) {
  if (!Started()) return Fail(ZOLVIC_ERR_BAD_OP, "null ptr");
  const std::lock_guard lock(g_manager.mutex);
  const auto block = g_manager.Find(ptr);
  if (block == g_manager.blocks.end()) return ZOLVIC_ERR_UNKNOWN;
  if (block->type == ZOLVIC_MEM_CL) block->cl.status = status;
  return ZOLVIC_OK;
}

}  // namespace zolvic
