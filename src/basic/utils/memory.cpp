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
#include <mutex>
#include <vector>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

constexpr unsigned kIonSystemHeap = 0x2000000;
// The printed size of the block list has always counted this many empty records.
constexpr size_t kEmptyRecords = 32;

struct ZolvicMemBlock {
  uint32_t type;
  void* key;  // What the caller holds.
  uint64_t size;
  void* raw_addr;   // Heap: what calloc returned.
  int fd;           // ION.
  uint32_t status;  // SVM: ZolvicClMemStatus.
};

struct Manager {
  bool started() const { return ion_device >= 0; }

  // From the back, because the youngest blocks die first.
  ZolvicMemBlock* Find(const void* key) {
    const auto found = std::find_if(blocks.rbegin(), blocks.rend(),
                                    [&](const ZolvicMemBlock& block) { return block.key == key; });
    return found == blocks.rend() ? nullptr : &*found;
  }

  // Guards the members below. Memory is got without it and released under it; no release path
  // calls back into the manager.
  std::mutex mutex;
  int ion_device = -1;
  uint64_t max_size = 0;
  uint64_t total_size = 0;
  std::vector<ZolvicMemBlock> blocks;
};

Manager g_manager;
std::atomic<uint64_t> g_leaked_blocks{0};
std::atomic<const SvmAllocator*> g_svm{nullptr};

// Starts the manager unless it runs. Returns the ION device, negative on failure.
int UtilsInitIonDev() {
  const std::lock_guard lock(g_manager.mutex);
  if (!g_manager.started()) {
    g_manager.max_size = 0;
    g_manager.ion_device = ion_open();
    if (!g_manager.started()) Fail(ZOLVIC_ERR_BAD_OP, "ion_open fail");
  }
  return g_manager.ion_device;
}

int UtilsAllocHeapMemBlock(size_t align, ZolvicMemBlock& block) {
  if (block.size > PTRDIFF_MAX - align) return FailNoMem();
  block.size += align;
  block.raw_addr = std::calloc(1, block.size);
  if (!block.raw_addr) return FailNoMem();
  const size_t misalignment = reinterpret_cast<uintptr_t>(block.raw_addr) % align;
  block.key = static_cast<char*>(block.raw_addr) + (align - misalignment) % align;
  return ZOLVIC_OK;
}

// A first write to a page of a shared mapping faults for that page alone, while a first read maps
// the pages around it that the file holds already (64 KiB of them, on Linux). So each page that the
// buffer holds is read before the caller writes: most reads find their page mapped by the fault of
// one before. When the file's size in blocks shows that it holds every page, all are read without
// asking the kernel which. Pages that the buffer does not hold yet are left to the caller's first
// touch, so that untouched ones take no memory.
void MapHeldPages(int file, void* address, size_t size) {
  static const auto kPage = static_cast<size_t>(getpagesize());
  auto* bytes = static_cast<unsigned char*>(address);
  const size_t pages = (size + kPage - 1) / kPage;
  const auto read = [&](size_t page) {
    static_cast<void>(*static_cast<volatile unsigned char*>(bytes + page * kPage));
  };
  if (struct stat status{};
      fstat(file, &status) == 0 && static_cast<uint64_t>(status.st_blocks) * 512 >= pages * kPage) {
    for (size_t page = 0; page < pages; ++page) read(page);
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

int UtilsAllocIonMemBlock(int device, unsigned flags, size_t align, ZolvicMemBlock& block) {
  if (device < 0) return FailNull();
  if (ion_alloc_fd(device, block.size, align, kIonSystemHeap, flags, &block.fd) != 0) {
    return Fail(ZOLVIC_ERR_NO_MEM, "ion_alloc_fd fail");
  }
  block.key = mmap(nullptr, block.size, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
  if (block.key != MAP_FAILED) {
    MapHeldPages(block.fd, block.key, block.size);
    return ZOLVIC_OK;
  }
  close(block.fd);
  return Fail(ZOLVIC_ERR_NO_MEM, "mmap fail");
}

int UtilsAllocClMemBlock(ZolvicMemBlock& block) {
  const SvmAllocator* svm = g_svm;
  if (!svm) return FailNull();
  ZOLVIC_TRY(svm->allocate(block.size, &block.key));
  std::memset(block.key, 0, block.size);
  block.status = ZOLVIC_CL_MEM_MAP;
  return ZOLVIC_OK;
}

int AllocMemBlock(int device, unsigned ion_flags, int align, ZolvicMemBlock& block) {
  switch (block.type) {
    case ZOLVIC_MEM_HEAP:
      return UtilsAllocHeapMemBlock(align < 1 ? 32 : align, block);
    case ZOLVIC_MEM_ION:
      return UtilsAllocIonMemBlock(device, ion_flags, align < 1 ? 4096 : align, block);
    case ZOLVIC_MEM_CL:
      return UtilsAllocClMemBlock(block);
    default:
      return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  }
}

void UtilsFreeHeapMemBlock(const ZolvicMemBlock& block) {
  if (block.raw_addr) std::free(block.raw_addr);
}

void UtilsFreeIonMemBlock(const ZolvicMemBlock& block) {
  if (!block.key || block.fd < 0) return;
  munmap(block.key, block.size);
  close(block.fd);
}

// Without the OpenCL engine only the record goes.
void UtilsDeAllocClMemBlock(const ZolvicMemBlock& block) {
  if (const SvmAllocator* svm = g_svm; svm && block.key) {
    svm->release(block.key, block.status == ZOLVIC_CL_MEM_MAP);
  }
}

void FreeMemBlock(const ZolvicMemBlock& block) {
  if (block.type == ZOLVIC_MEM_HEAP) {
    UtilsFreeHeapMemBlock(block);
  } else if (block.type == ZOLVIC_MEM_ION) {
    UtilsFreeIonMemBlock(block);
  } else {
    UtilsDeAllocClMemBlock(block);
  }
}

// Stops the manager: closes the ION device if it is open.
void UtilsUnitIonDev() {
  if (g_manager.ion_device >= 0) ion_close(g_manager.ion_device);
  g_manager.ion_device = -1;
}

int Record(const ZolvicMemBlock& block) {
  const std::lock_guard lock(g_manager.mutex);
  g_manager.blocks.push_back(block);
  g_manager.total_size += block.size;
  g_manager.max_size = std::max(g_manager.max_size, g_manager.total_size);
  return ZOLVIC_OK;
}

void PrintBlock(int index, const ZolvicMemBlock& block) {
  static constexpr const char* kStatusNames[] = {"invalid", "unmap", "map"};
  const unsigned long long size = block.size;
  LOG_DEBUG(kBasicTag, "  block(%d) : type(%s)\n", index, MemTypeName(block.type));
  if (block.type == ZOLVIC_MEM_HEAP) {
    LOG_DEBUG(kBasicTag, "    heap : raw_addr(%p) align_addr(%p) size(%llu)\n", block.raw_addr,
              block.key, size);
  } else if (block.type == ZOLVIC_MEM_ION) {
    LOG_DEBUG(kBasicTag, "    ion : host_addr(%p) size(%llu) fd(%d)\n", block.key, size, block.fd);
  } else {
    LOG_DEBUG(kBasicTag, "    cl : host_addr(%p) size(%llu) status(%s)\n", block.key, size,
              kStatusNames[block.status <= ZOLVIC_CL_MEM_MAP ? block.status : 0]);
  }
}

}  // namespace

void* ZolvicAllocInternal(const ZolvicAllocSite* /*site*/, ZolvicAllocKind kind, int align,
                          uint64_t size) {
  if (UtilsMemInit() != ZOLVIC_OK) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "mem init fail");
  const int device = UtilsInitIonDev();
  ZolvicMemBlock block{};
  block.type = static_cast<uint32_t>(kind);
  if (block.type == ZOLVIC_MEM_INVALID) block.type = ZOLVIC_MEM_ION;
  block.size = size;
  if (const int status = AllocMemBlock(device, kind >> 32, align, block); status != ZOLVIC_OK) {
    return PassOnWithNull(status, "no mem");
  }
  if (Guarded([&] { return Record(block); }) == ZOLVIC_OK) return block.key;
  FreeMemBlock(block);
  return nullptr;
}

void ZolvicFreeInternal(const ZolvicAllocSite* /*site*/, void* ptr) {
  if (!ptr) return;
  const std::lock_guard lock(g_manager.mutex);
  const ZolvicMemBlock* block = g_manager.Find(ptr);
  if (!block) return;
  FreeMemBlock(*block);
  g_manager.total_size -= block->size;
  g_manager.blocks.erase(g_manager.blocks.begin() + (block - g_manager.blocks.data()));
}

int ZolvicGetMemInfo(const void* ptr, ZolvicMemInfo* info) {
  if (!ptr || !info) return FailNull();
  const std::lock_guard lock(g_manager.mutex);
  if (!g_manager.started()) return Fail(ZOLVIC_ERR_UNKNOWN, "lib has not init");
  const ZolvicMemBlock* block = g_manager.Find(ptr);
  if (!block) return ZOLVIC_ERR_UNKNOWN;
  *info = {block->type, block->size, 0, block->fd};
  return ZOLVIC_OK;
}

BlockSpan UtilsFindSharedBlock(const void* address) {
  const std::lock_guard lock(g_manager.mutex);
  for (const ZolvicMemBlock& block : g_manager.blocks) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(block.key);
    if (block.type != ZOLVIC_MEM_HEAP && offset < block.size) {
      return {static_cast<uint8_t*>(block.key), block.size};
    }
  }
  return {};
}

int ZolvicGetMemSysInfo(uint64_t out[2]) {
  const std::lock_guard lock(g_manager.mutex);
  if (!g_manager.started()) return Fail(ZOLVIC_ERR_UNKNOWN, "lib has not init");
  if (out) {
    out[0] = g_manager.max_size;
    out[1] = g_manager.total_size;
  }
  return ZOLVIC_OK;
}

int ZolvicRawCopy(void* dst, const void* src, int bytes) {
  if (!dst || !src) return FailNull();
  if (bytes < 0) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  std::memcpy(dst, src, bytes);
  return ZOLVIC_OK;
}

const char* MemTypeName(uint32_t type) {
  static constexpr const char* kNames[] = {"invalid", "heap", "ion", "cl"};
  return kNames[type <= ZOLVIC_MEM_CL ? type : 0];
}

int UtilsMemInit() {
  return UtilsInitIonDev() < 0 ? PassOn(ZOLVIC_ERR_UNKNOWN, "UtilsInitIonDev fail") : ZOLVIC_OK;
}

int UtilsMemUnit() {
  {
    const std::lock_guard lock(g_manager.mutex);
    if (!g_manager.started()) return ZOLVIC_OK;
  }
  UtilsPrintMemInfo();

  const std::lock_guard lock(g_manager.mutex);
  const bool leak = g_manager.total_size != 0;
  if (leak) {
    LOG_ERROR_HERE(kBasicTag, "********** memory leak **********\n");
  } else {
    LOG_DEBUG(kBasicTag, "========== without memory leak ===========\n");
  }
  g_leaked_blocks += g_manager.blocks.size();
  for (const ZolvicMemBlock& block : g_manager.blocks) {
    FreeMemBlock(block);
    g_manager.total_size -= block.size;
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
            static_cast<unsigned long long>(g_manager.blocks.size()) + kEmptyRecords);
  int index = 0;
  for (const ZolvicMemBlock& block : g_manager.blocks) PrintBlock(index++, block);
  return ZOLVIC_OK;
}

void UtilsSetSvmAllocator(const SvmAllocator* allocator) { g_svm = allocator; }

uint32_t UtilsGetClMemStatus(const void* ptr) {
  const std::lock_guard lock(g_manager.mutex);
  if (!g_manager.started()) {
    Fail(ZOLVIC_ERR_BAD_OP, "null ptr");
    return ZOLVIC_CL_MEM_INVALID;
  }
  const ZolvicMemBlock* block = g_manager.Find(ptr);
  return block ? block->status : ZOLVIC_CL_MEM_INVALID;
}

int UtilsSetClMemStatus(const void* ptr, uint32_t status) {
  const std::lock_guard lock(g_manager.mutex);
  if (!g_manager.started()) return Fail(ZOLVIC_ERR_BAD_OP, "null ptr");
  ZolvicMemBlock* block = g_manager.Find(ptr);
  if (!block) return ZOLVIC_ERR_UNKNOWN;
  block->status = status;
  return ZOLVIC_OK;
}

}  // namespace zolvic
