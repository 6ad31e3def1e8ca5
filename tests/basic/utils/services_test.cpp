#include <android/log.h>
#include <fcntl.h>
#include <ion/ion.h>
#include <ion/ion_stand_in.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "basic/utils/cpu.h"
#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"
#include "basic/utils/version.h"
#include "support/allocation_seam.h"
#include "support/engine.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using testing::HasSubstr;

TEST(LogTest, LevelAndFilterDropLinesAndLongOnesAreCut) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  LOG_DEBUG("A", "dropped");
  for (const char* tag : {"A", "B", "C"}) ZolvicAddLogTag(tag);
  ZolvicDelLogTag("A");
  for (const char* tag : {"A", "B", "C", "D"}) LOG_INFO(tag, "%d;", 7);
  EXPECT_EQ(log.Text(), "[B] 7;[C] 7;");

  ZolvicSetLogTag(nullptr);
  LOG_ERROR("D", "%2000d", 1);
  EXPECT_EQ(log.Lines().back().text.size(), 1023U);
  EXPECT_EQ(log.Lines().back().priority, ANDROID_LOG_ERROR);

  ZolvicSetLogMode(ZOLVIC_LOG_STDOUT);
  testing::internal::CaptureStdout();
  LOG_INFO("D", "text");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::MatchesRegex(R"(\[D\] \[..-.. ..:..:..\....  [0-9]+\] text)"));
  ZolvicInitLog();
}

// Each level reaches the Android log with its priority, and a level at or below 0 passes every
// level test; one above 3 passes none.
TEST(LogTest, LevelsChooseTheAndroidPriority) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  const struct {
    int level, priority;
  } cases[] = {{-2, ANDROID_LOG_DEBUG},
               {0, ANDROID_LOG_DEBUG},
               {ZOLVIC_LOG_ERROR, ANDROID_LOG_ERROR},
               {ZOLVIC_LOG_INFO, ANDROID_LOG_INFO},
               {ZOLVIC_LOG_DEBUG, ANDROID_LOG_DEBUG}};
  for (const auto& c : cases) EXPECT_EQ(ZolvicLogPrint("T", c.level, "%d\n", c.level), 0);
  EXPECT_EQ(ZolvicLogPrint("T", 5, "dropped\n"), 0);
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
  EXPECT_EQ(ZolvicLogPrint("T", 0, "low\n"), 0);
  // A line without a tag passes every filter, and names its tag as the C library would.
  ZolvicSetLogTag("A");
  EXPECT_EQ(ZolvicLogPrint(nullptr, ZOLVIC_LOG_ERROR, "untagged\n"), 0);
  ZolvicSetLogTag(nullptr);

  std::vector<stand_in::LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), std::size(cases) + 2);
  EXPECT_EQ(lines.back().text, "[(null)] untagged\n");
  lines.pop_back();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[i].priority, cases[i].priority) << cases[i].level;
    EXPECT_EQ(lines[i].text, "[T] " + std::to_string(cases[i].level) + "\n");
  }
  EXPECT_EQ(lines.back().text, "[T] low\n");
}

TEST(MemoryTest, CountsBlocksIgnoresStrangersAndFreesLeaks) {
  auto* first = static_cast<char*>(ZolvicAllocate(1000));
  void* heap = ZolvicAllocateHeap(100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 32, 0U);
  ZolvicMemInfo info{};
  ASSERT_EQ(ZolvicGetMemInfo(first, &info), ZOLVIC_OK);
  EXPECT_TRUE(info.type == ZOLVIC_MEM_ION && info.size == 1000 && info.fd > 0);
  EXPECT_FALSE(ZolvicAllocateHeap(UINT64_MAX));
  EXPECT_FALSE(ZolvicAllocInternal(nullptr, AllocKind(ZOLVIC_MEM_CL), 0, 8));

  for (char* pointer : {first + 1, first, first}) ZolvicFree(pointer);
  uint64_t totals[2];
  ASSERT_EQ(ZolvicGetMemSysInfo(totals), ZOLVIC_OK);
  EXPECT_THAT(totals, testing::ElementsAre(1132, 132));

  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  const uint64_t leaked = UtilsLeakedBlockCount();
  UtilsMemUnit();
  EXPECT_THAT(log.Text(), testing::ContainsRegex(
                              R"(\[zolvic_basic\] \[UtilsMemUnit [0-9]+\] \*+ memory leak)"));
  EXPECT_EQ(UtilsLeakedBlockCount(), leaked + 1);
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("still with memory leak")));
  EXPECT_THAT(log.Text(), HasSubstr("========== auto free memory done ===========\n"));
  EXPECT_EQ(ZolvicGetMemSysInfo(totals), ZOLVIC_ERR_UNKNOWN);
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
}

// The list begins with 32 records that hold nothing: they count in its size and print no line.
TEST(MemoryTest, PrintsTheEmptyRecordsInTheListSizeAlone) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  ASSERT_EQ(UtilsMemInit(), ZOLVIC_OK);
  UtilsPrintMemInfo();
  EXPECT_THAT(log.Text(), HasSubstr("mem block list : size(32)\n"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("block(")));

  void* heap = ZolvicAllocateHeap(100);
  UtilsPrintMemInfo();
  EXPECT_THAT(log.Text(), HasSubstr("mem block list : size(33)\n"));
  EXPECT_THAT(log.Text(), HasSubstr("[zolvic_basic]   block(0) : type(heap)\n"));
  EXPECT_THAT(log.Text(), HasSubstr("size(132)\n"));
  ZolvicFree(heap);
  UtilsMemUnit();
  EXPECT_THAT(log.Text(), HasSubstr("========== without memory leak ===========\n"));
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
}

// A heap or ION record has no map status: setting one leaves the block's size as it was.
TEST(MemoryTest, AMapStatusIsKeptForSharedVirtualMemoryAlone) {
  void* heap = ZolvicAllocateHeap(100);
  void* ion = ZolvicAllocateIon(4096);
  ASSERT_TRUE(heap && ion);
  for (void* block : {heap, ion}) {
    EXPECT_EQ(UtilsSetClMemStatus(block, ZOLVIC_CL_MEM_UNMAP), ZOLVIC_OK);
    EXPECT_EQ(UtilsGetClMemStatus(block), ZOLVIC_CL_MEM_INVALID);
  }
  ZolvicMemInfo info{};
  ASSERT_EQ(ZolvicGetMemInfo(heap, &info), ZOLVIC_OK);
  EXPECT_EQ(info.size, 132U);
  ASSERT_EQ(ZolvicGetMemInfo(ion, &info), ZOLVIC_OK);
  EXPECT_TRUE(info.size == 4096 && info.fd > 0);
  ZolvicFree(heap);
  ZolvicFree(ion);
  uint64_t totals[2];
  ASSERT_EQ(ZolvicGetMemSysInfo(totals), ZOLVIC_OK);
  EXPECT_EQ(totals[1], 0U);
  UtilsMemUnit();
}

// Threads that allocate first at one moment start the manager once and keep every block.
TEST(MemoryTest, FirstAllocationsFromManyThreadsAreAllKept) {
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  std::vector<void*> blocks(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (--waiting; waiting > 0;) std::this_thread::yield();
      blocks[i] = ZolvicAllocateHeap(100);
    });
  }
  for (std::thread& thread : threads) thread.join();
  uint64_t totals[2];
  ASSERT_EQ(ZolvicGetMemSysInfo(totals), ZOLVIC_OK);
  EXPECT_EQ(totals[1], kThreads * 132U);
  for (void* block : blocks) ZolvicFree(block);
  ASSERT_EQ(ZolvicGetMemSysInfo(totals), ZOLVIC_OK);
  EXPECT_EQ(totals[1], 0U);
  UtilsMemUnit();
}

// Shared virtual memory of a stand-in engine whose release asks the manager from another thread
// how much it holds, and notes whether the answer came while the release ran.
namespace held_release {

std::thread asking;
bool answered_during_release = true;
uint64_t answered_total = 0;

int Allocate(uint64_t size, void** address) {
  *address = std::calloc(1, size);
  return *address ? ZOLVIC_OK : ZOLVIC_ERR_NO_MEM;
}

void Release(void* address, bool /*mapped*/) {
  using namespace std::chrono_literals;
  std::promise<void> answer;
  std::future<void> answered = answer.get_future();
  asking = std::thread([answer = std::move(answer)]() mutable {
    uint64_t totals[2] = {};
    ZolvicGetMemSysInfo(totals);
    answered_total = totals[1];
    answer.set_value();
  });
  answered_during_release = answered.wait_for(200ms) == std::future_status::ready;
  std::free(address);
}

constexpr SvmAllocator kEngine = {Allocate, Release};

}  // namespace held_release

// Memory is got outside the manager's lock and released under it, by a free and by the stop, so
// that nobody sees a block that is on its way out. No release path calls back into the manager.
TEST(MemoryTest, ReleasesUnderTheLock) {
  UtilsSetSvmAllocator(&held_release::kEngine);
  void* kept = ZolvicAllocateHeap(100);
  void* svm = ZolvicAllocInternal(nullptr, AllocKind(ZOLVIC_MEM_CL), 0, 64);
  ASSERT_TRUE(kept && svm);
  EXPECT_EQ(UtilsGetClMemStatus(svm), ZOLVIC_CL_MEM_MAP);
  ZolvicFree(svm);
  held_release::asking.join();
  EXPECT_FALSE(held_release::answered_during_release);
  EXPECT_EQ(held_release::answered_total, 132U);

  ASSERT_TRUE(ZolvicAllocInternal(nullptr, AllocKind(ZOLVIC_MEM_CL), 0, 64));
  {
    const stand_in::LogCapture quiet;
    UtilsMemUnit();
  }
  held_release::asking.join();
  EXPECT_FALSE(held_release::answered_during_release);
  EXPECT_EQ(held_release::answered_total, 0U);  // Asked of a stopped manager.
  UtilsSetSvmAllocator(nullptr);
}

ino_t FileOf(int descriptor) {
  struct stat file {};
  EXPECT_EQ(fstat(descriptor, &file), 0);
  return file.st_ino;
}

// The allocator hands a freed buffer's pages out again, as zeros, and only once no descriptor
// or mapping of its holder is left.
TEST(MemoryTest, IonPagesComeBackZeroedOnlyWhenLetGo) {
  constexpr size_t kBytes = 5 * 4096 + 100;
  const int device = ion_open();
  ASSERT_GE(device, 0);
  int held = -1;
  ASSERT_EQ(ion_alloc_fd(device, kBytes, 4096, 1U << 25, 1, &held), 0);
  const ino_t first = FileOf(held);
  auto* mapped = static_cast<unsigned char*>(
      mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, held, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  std::memset(mapped, 0xA5, kBytes);
  // Another open file of it that closes, and the holder's descriptor, do not free it.
  close(open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDWR));
  close(held);

  int other = -1;
  ASSERT_EQ(ion_alloc_fd(device, kBytes, 4096, 1U << 25, 1, &other), 0);
  EXPECT_NE(FileOf(other), first);
  EXPECT_EQ(mapped[kBytes - 1], 0xA5);
  munmap(mapped, kBytes);
  close(other);

  // Let go, its pages serve the next request of its size, zeroed, and of one a byte shorter: of
  // the free buffers it fits that one best, neither the other of its length nor a longer one. A
  // longer request takes pages of its own. All of them read as zeros.
  for (const size_t bytes : {3 * kBytes, kBytes, kBytes - 1, size_t{1000}}) {
    int next = -1;
    ASSERT_EQ(ion_alloc_fd(device, bytes, 4096, 1U << 25, 1, &next), 0);
    if (bytes == kBytes || bytes == kBytes - 1) {
      EXPECT_EQ(FileOf(next), first) << bytes;
    }
    struct stat file {};
    ASSERT_EQ(fstat(next, &file), 0);
    EXPECT_EQ(static_cast<size_t>(file.st_size), bytes);
    std::vector<unsigned char> read(bytes, 1);
    ASSERT_EQ(pread(next, read.data(), bytes, 0), static_cast<ssize_t>(bytes));
    EXPECT_EQ(std::count(read.begin(), read.end(), 0), static_cast<ptrdiff_t>(bytes)) << bytes;
    if (void* again = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, next, 0);
        again != MAP_FAILED) {
      std::memset(again, 0x5A, bytes);
      munmap(again, bytes);
    }
    close(next);
  }
  ion_close(device);
}

// Which of the pages from `begin` the process has mapped, as the kernel's page map gives them.
std::vector<bool> MappedPages(const void* begin, size_t pages) {
  const auto page = static_cast<uintptr_t>(getpagesize());
  std::vector<uint64_t> entries(pages);
  const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(pread(map, entries.data(), pages * sizeof(uint64_t),
                  static_cast<off_t>(reinterpret_cast<uintptr_t>(begin) / page * sizeof(uint64_t))),
            static_cast<ssize_t>(pages * sizeof(uint64_t)));
  close(map);
  std::vector<bool> mapped(pages);
  for (size_t at = 0; at < pages; ++at) mapped[at] = entries[at] >> 63;
  return mapped;
}

// A new ION block has the pages that its buffer holds already mapped, so that its first writes
// do not fault for each page, and it takes no others: an untouched one takes no memory.
TEST(MemoryTest, IonBlocksMapTheHeldPagesAndTakeNoOthers) {
  const auto page = static_cast<size_t>(getpagesize());
  const size_t bytes = 1000 * page - 7;
  const size_t written = 300 * page + 1;  // Into 301 pages.
  const auto fd_of = [](const void* block) {
    ZolvicMemInfo info{};
    EXPECT_EQ(ZolvicGetMemInfo(block, &info), ZOLVIC_OK);
    return info.fd;
  };
  const auto blocks_of = [&](const void* block) {
    struct stat file {};
    EXPECT_EQ(fstat(fd_of(block), &file), 0);
    return file.st_blocks;
  };
  auto* first = static_cast<unsigned char*>(ZolvicAllocateIon(bytes));
  ASSERT_TRUE(first);
  EXPECT_EQ(blocks_of(first), 0);
  std::memset(first, 0xA5, written);
  const auto held = blocks_of(first);
  EXPECT_GE(held * 512, static_cast<blkcnt_t>(written));
  ZolvicFree(first);

  auto* second = static_cast<unsigned char*>(ZolvicAllocateIon(bytes));
  ASSERT_TRUE(second);
  EXPECT_EQ(blocks_of(second), held);
  std::vector<unsigned char> read(bytes, 1);
  ASSERT_EQ(pread(fd_of(second), read.data(), bytes, 0), static_cast<ssize_t>(bytes));
  EXPECT_EQ(std::count(read.begin(), read.end(), 0), static_cast<ptrdiff_t>(bytes));
  const std::vector<bool> mapped = MappedPages(second, 1000);
  const size_t held_pages = (written + page - 1) / page;
  EXPECT_EQ(std::count(mapped.begin(), mapped.begin() + held_pages, true),
            static_cast<ptrdiff_t>(held_pages));
  EXPECT_EQ(std::count(mapped.begin() + held_pages, mapped.end(), true), 0);
  std::memset(second, 0x5A, written);
  EXPECT_EQ(blocks_of(second), held);
  // Once the buffer holds every page, a block of it has them all mapped.
  std::memset(second, 0x5A, bytes);
  ZolvicFree(second);
  auto* third = static_cast<unsigned char*>(ZolvicAllocateIon(bytes));
  ASSERT_TRUE(third);
  const std::vector<bool> all = MappedPages(third, 1000);
  EXPECT_EQ(std::count(all.begin(), all.end(), true), 1000);
  EXPECT_EQ(third[bytes - 1], 0);
  ZolvicFree(third);
  UtilsMemUnit();
}

int OpenFiles() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Freed buffers of many sizes do not keep a file each, so that allocations go on succeeding; a
// buffer larger than the machine's memory is refused, as the phone's heap refuses it.
TEST(MemoryTest, IonPoolKeepsFewFilesAndLendsNoMoreThanTheMachineHas) {
  void* warm = ZolvicAllocateIon(64);
  ASSERT_TRUE(warm);
  ZolvicFree(warm);
  const int before = OpenFiles();
  for (uint64_t size = 100; size < 2100; ++size) {
    void* block = ZolvicAllocateIon(size);
    ASSERT_TRUE(block) << size;
    ZolvicFree(block);
  }
  EXPECT_LT(OpenFiles(), before + 2 * 64 + 8);

  const Reports reports;
  EXPECT_EQ(ZolvicAllocateIon(uint64_t{1} << 50), nullptr);
  ExpectReported(reports, {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                           {-3, "ZolvicAllocInternal", "no mem"}});
  UtilsMemUnit();
}

TEST(CpuTest, SplitsByClockAndRefusesACacheOnlyForItsLength) {
  const TempDir root;
  std::string processors;
  for (const char* khz : {"1800000", "1800000", "2400000", "", "2800000"}) {
    const std::string id = std::to_string(processors.size() / 10);
    root.Write("sys/devices/system/cpu/cpu" + id + "/cpufreq/cpuinfo_max_freq", khz);
    processors += "processor\n";
  }
  root.Write("proc/cpuinfo", processors);
  SetCacheDir(root.path().c_str());
  const auto big_cores = [](const std::string& from) {
    const stand_in::LogCapture quiet;
    InitCpuInfo(0, from.c_str());
    return std::vector<int>(GetCpuInfo().big, GetCpuInfo().big + GetCpuInfo().big_num);
  };
  EXPECT_THAT(big_cores(root.path()), testing::ElementsAre(2, 4));
  EXPECT_EQ(GetCpuInfo().little_num, 2);
  EXPECT_THAT(big_cores("/nowhere"), testing::ElementsAre(2, 4));

  // A file of 268 bytes is the topology, whatever its ids and CPU count say; a shorter one, or one
  // whose lists are longer than theirs can be, is built anew and rewritten.
  const std::string sound = root.Read("zolvic_basic_cpuinfo.cache");
  ASSERT_EQ(sound.size(), 268U);
  const auto with = [&](size_t field, int32_t value) {
    return std::string(sound).replace(field, 4, reinterpret_cast<const char*>(&value), 4);
  };
  for (const size_t field : {0, 8, 140}) {
    const std::string odd = with(field, 7);
    root.Write("zolvic_basic_cpuinfo.cache", odd);
    big_cores(root.path());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&GetCpuInfo()), 268), odd) << field;
    EXPECT_EQ(root.Read("zolvic_basic_cpuinfo.cache"), odd) << field;
  }
  for (const std::string& unusable : {std::string(sound, 0, 100), with(4, 33), with(136, 1000)}) {
    root.Write("zolvic_basic_cpuinfo.cache", unusable);
    const stand_in::LogCapture log;
    InitCpuInfo(0, root.path().c_str());
    EXPECT_THAT(log.Text(), HasSubstr("[InitCpuInfoFromCache "));
    EXPECT_THAT(log.Text(),
                HasSubstr("] read " + root.path() + "/zolvic_basic_cpuinfo.cache fail"));
    EXPECT_EQ(root.Read("zolvic_basic_cpuinfo.cache"), sound);
  }
  EXPECT_EQ(ZolvicSetCpuAffinity(32), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(GetCpuFreqInfo(0, nullptr), ZOLVIC_ERR_NULL_PTR);  // Nowhere to write the clocks.
  SetCacheDir(nullptr);
  UtilsMemUnit();
}

// A cache that another system wrote is used until it is deleted; a FIFO in its place is passed
// over without waiting for a writer.
TEST(CpuTest, UsesAStaleCacheAndPassesOverAFifo) {
  const TempDir root;
  for (const char* id : {"0", "1", "2"}) {
    root.Write("sys/devices/system/cpu/cpu" + std::string(id) + "/cpufreq/cpuinfo_max_freq",
               *id == '2' ? "2400000" : "1800000");
  }
  root.Write("sys/devices/system/cpu/online", "0-1,2\n");
  root.Write("proc/cpuinfo", "processor\nprocessor\nprocessor\n");
  SetCacheDir(root.path().c_str());
  const ZolvicCpuInfo other_phone = {1, 1, {0}, 0, {}};
  const std::string stale(reinterpret_cast<const char*>(&other_phone), sizeof other_phone);
  root.Write("zolvic_basic_cpuinfo.cache", stale);
  InitCpuInfo(0, root.path().c_str());
  EXPECT_EQ(GetCpuInfo().cpu_num, 1);
  EXPECT_THAT(std::vector<int>(GetCpuInfo().big, GetCpuInfo().big + GetCpuInfo().big_num),
              testing::ElementsAre(0));
  EXPECT_EQ(root.Read("zolvic_basic_cpuinfo.cache"), stale);

  const std::string fifo = root.MakeFifo("zolvic_basic_cpuinfo.cache");
  EXPECT_TRUE(EndsWithoutWaitingOn(fifo, [&] {
    const stand_in::LogCapture log;
    InitCpuInfo(0, root.path().c_str());
    EXPECT_THAT(log.Text(), HasSubstr("open file(" + fifo + ") fail"));
  }));
  EXPECT_EQ(GetCpuInfo().big_num, 1);
  SetCacheDir(nullptr);
  UtilsMemUnit();
}

// Without memory for the clocks both lists stay empty, and they are saved as the topology that the
// later starts take; nothing can be pinned to them.
TEST(CpuTest, ListsLeftEmptyForWantOfMemoryAreSaved) {
  const TempDir root;
  for (const char* id : {"0", "1"}) {
    root.Write("sys/devices/system/cpu/cpu" + std::string(id) + "/cpufreq/cpuinfo_max_freq",
               *id == '1' ? "2400000" : "1800000");
  }
  root.Write("proc/cpuinfo", "processor\nprocessor\n");
  SetCacheDir(root.path().c_str());
  ZolvicCpuInfo empty = {2, 0, {}, 0, {}};
  std::fill_n(empty.big, ZolvicCpuInfo::kListSize, -1);
  std::fill_n(empty.little, ZolvicCpuInfo::kListSize, -1);
  const std::string saved(reinterpret_cast<const char*>(&empty), sizeof empty);
  const auto topology = [] {
    return std::string(reinterpret_cast<const char*>(&GetCpuInfo()), 268);
  };
  int allocations = 0;
  {
    const stand_in::LogCapture quiet;
    WhileCounting([&] { return InitCpuInfo(0, root.path().c_str()); }, 1, &allocations);
  }
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(topology(), saved);
  EXPECT_EQ(root.Read("zolvic_basic_cpuinfo.cache"), saved);
  EXPECT_EQ(ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_BIG), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_LITTLE), ZOLVIC_ERR_BAD_ARG);

  root.Write("proc/cpuinfo", "processor\n");
  InitCpuInfo(0, root.path().c_str());
  EXPECT_EQ(topology(), saved);

  std::filesystem::remove(root.path() + "/zolvic_basic_cpuinfo.cache");
  {
    const stand_in::LogCapture quiet;
    InitCpuInfo(0, root.path().c_str());  // Leaves the others a core to pin to.
  }
  EXPECT_EQ(GetCpuInfo().big_num, 1);
  SetCacheDir(nullptr);
  UtilsMemUnit();
}

TEST(SaturateTest, IsDefinedForEveryInput) {
  EXPECT_EQ(Saturate<int32_t>(3e9F), INT32_MAX);
  EXPECT_EQ(Saturate<int32_t>(-INFINITY), INT32_MIN);
  EXPECT_EQ(Saturate<int16_t>(NAN), 0);
  EXPECT_EQ(Saturate<uint32_t>(-1), 0U);
  EXPECT_EQ(Saturate<int32_t>(UINT32_MAX), INT32_MAX);
  EXPECT_EQ(Saturate<int8_t>(int64_t{-200}), -128);
  EXPECT_EQ(RoundEven<uint8_t>(2.5F), 2);
  EXPECT_EQ(RoundAway<int>(-2.5), -3);
}

TEST(VersionTest, ReadsTheCompilersTexts) {
  const BuildTime t = ParseBuildTime("Mar  4 2026", "09:08:53");
  EXPECT_THAT((std::vector{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              testing::ElementsAre(2026, 3, 4, 9, 8, 53));
}

// Reports made at once on several threads while the error context is stopped start it once among
// them; each returns 0, before a start as after a stop. One report a thread and round, since the
// report seam's own lock would order the threads' later reports.
TEST(StatusTest, ReportsOnManyThreadsStartTheContextTogether) {
  std::atomic<int> failures = 0;
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(ZolvicUnitError(), ZOLVIC_OK);
    std::promise<void> go;
    const std::shared_future<void> gate = go.get_future().share();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
      threads.emplace_back([&failures, gate] {
        gate.wait();
        failures += ZolvicSetError(ZOLVIC_ERR_UNKNOWN, __LINE__, "Reporter", "test", 1) != 0;
      });
    }
    go.set_value();
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ZolvicInitError(), ZOLVIC_OK);
  EXPECT_EQ(ZolvicUnitError(), ZOLVIC_OK);
  EXPECT_EQ(ZolvicUnitError(), ZOLVIC_OK);
}

// The backtrace is a log line of the release build, and the buffer is left alone.
TEST(StatusTest, TheBacktraceIsALineAndTheCpuCountIsKnown) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  char buffer[8] = "kept";
  EXPECT_EQ(ZolvicGetErrorBacktrace(-6, buffer, sizeof buffer), ZOLVIC_OK);
  EXPECT_STREQ(buffer, "kept");
  EXPECT_THAT(log.Text(), testing::HasSubstr("error(-6) error_str(bad operation) backtrace : "
                                             "release build without error backtrace\n"));
  EXPECT_GE(ZolvicGetCpuNum(), 0);
}

}  // namespace
}  // namespace zolvic
