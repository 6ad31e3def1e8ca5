/*
 * Checks how built OpenCL programs outlive their engine in a cache file. Most tests write or
 * inspect that file around short engine lives: an engine starts and reads the file, hands out
 * programs by name, and saves what it holds when it stops. Whether a program came from the cache
 * or from source shows in the number of clCreateProgramWithSource calls. The byte layout is
 * spelled out here by hand, a header of 324 bytes followed by records of 68 bytes plus the binary,
 * so a change of format must be made in these helpers too.
 */
#include "basic/runtime/opencl/program.h"

#include <adreno/adreno_stand_in.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "basic/runtime/opencl/program_file.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr char kSource[] = "kernel void One(global int* out) { *out = 1; }";
// Made of the "test" that the engines below are given and the text that Header puts in its first
// field. The three must agree, or the engine and the tests would look at different files.
constexpr char kCacheFile[] = "test_1a2b_I3c.cache";

// Fills up with zero bytes or cuts. A text of exactly the field's size therefore ends up without a
// terminating zero.
std::string Padded(std::string text, size_t size) {
  text.resize(size);
  return text;
}

std::string Header(const std::string& version = "v1") {
  // The s suffix keeps the zero byte in the literal; a plain conversion from char* would stop
  // after three bytes. The lengths are 4 + 64 + 256 = 324.
  return "\xA3\x12\x82\x00"s + Padded("1a2b_I3c", 64) + Padded(version, 256);
}

// The size is passed apart from the binary so that a test can write a record that claims more
// bytes than it has.
std::string Record(const std::string& name, const std::string& binary, uint32_t size) {
  return Padded(name, 64) + std::string(reinterpret_cast<const char*>(&size), 4) + binary;
}

class ClProgramTest : public GpuEngineTest {
 protected:
  // One life of an engine that uses these programs. Returns how many it built from source.
  int Life(
      std::initializer_list<const char*> names, const char* version = "v1",
      const std::function<void(ZolvicClEngine*)>& at_end = [](ZolvicClEngine*) {}) {
    const stand_in::LogCapture quiet;
    const int before = stand_in::ClCallCount("clCreateProgramWithSource");
    const ZolvicClEngineParam param = {3, 1, "test", bin_path_.c_str(), version};
    ZolvicClEngine* engine = ZolvicInitClEngine(&param);
    for (const char* name : names) {
      const ZolvicClProgramDesc desc = {name, kSource};
      EXPECT_NE(ZolvicGetClProgram(engine, &desc), nullptr);
    }
    // Runs while the engine still lives, so programs built in here count towards the result and
    // are there when the engine stops.
    at_end(engine);
    ZolvicUnitClEngine(&engine);
    return stand_in::ClCallCount("clCreateProgramWithSource") - before;
  }

  // The names in the cache file, which must be whole.
  std::vector<std::string> CachedNames(const std::string& version = "v1") const {
    const std::string file = cache_dir_.Read(kCacheFile);
    EXPECT_EQ(file.substr(0, 324), Header(version));
    std::vector<std::string> names;
    size_t at = 324;
    // A record starts with 64 bytes of name and 4 of size. With one record of 3 bytes, the walk
    // goes from 324 to 324 + 68 + 3 = 395, which must be the end of the file.
    while (at + 68 <= file.size()) {
      // Reads up to the first zero byte, so the padding doesn't become part of the name.
      names.emplace_back(&file[at]);
      uint32_t size = 0;
      std::memcpy(&size, &file[at + 64], 4);
      at += 68 + size;
    }
    // Fails both for a torn rest too short to be a record and for a last size that points past the
    // end.
    EXPECT_EQ(at, file.size());
    return names;
  }

  // Starts and stops an engine that asks for no program. Returns the log and how many programs
  // the start read.
  std::pair<std::string, size_t> StartAndStop() {
    const stand_in::LogCapture log;
    const ZolvicClEngineParam param = {3, 1, "test", "", "v1"};
    ZolvicClEngine* engine = ZolvicInitClEngine(&param);
    // Taken before the stop, as the programs go with the engine. Nothing has been asked for yet,
    // so the entries can only come from the file.
    const size_t read = engine ? engine->programs.size() : 0;
    ZolvicUnitClEngine(&engine);
    return {log.Text(), read};
  }

  // The precompiled file that Life gives its engines. StartAndStop doesn't use it.
  std::string bin_path_;
};

TEST_F(ClProgramTest, BuildsFromSourceOnceForEachVersion) {
  // The second request is met from the engine's own table, within the same life.
  EXPECT_EQ(Life({"a", "a"}), 1);
  const std::string first = cache_dir_.Read(kCacheFile);
  EXPECT_EQ(Life({"a"}), 0);
  EXPECT_EQ(cache_dir_.Read(kCacheFile), first);

  // Although "b" is asked for first, it comes second in the file: "a" was already in the table
  // when the engine had read the cache.
  EXPECT_EQ(Life({"b", "a"}), 1);
  EXPECT_THAT(CachedNames(), ElementsAre("a", "b"));
  // Another version makes the old file useless as a whole: "b" is built again and "a" is gone from
  // the file.
  EXPECT_EQ(Life({"b"}, "v2"), 1);
  EXPECT_THAT(CachedNames("v2"), ElementsAre("b"));
}

TEST_F(ClProgramTest, KeepsTheGoodRecordsBeforeTheDamage) {
  const std::string good = Header() + Record("good", "xyz", 3);
  // In turn: fewer bytes than a record's 68, a size of 3 with 2 bytes present, a size of 0, a size
  // far past the end, and one that would be -1 as a signed number.
  for (const std::string& tail : {"torn header"s, Record("short", "ab", 3), Record("none", "", 0),
                                  Record("huge", "ab", 0x7FFFFFFF), Record("minus", "ab", ~0U)}) {
    cache_dir_.Write(kCacheFile, good + tail);
    Life({});
    EXPECT_EQ(cache_dir_.Read(kCacheFile), good);
  }

  // The name fills its field and has no terminating zero, so it comes back cut to 63 characters.
  // The stray "?" is needed to have the file written anew, as a whole file is left as it is.
  cache_dir_.Write(kCacheFile, Header() + Record(std::string(64, 'n'), "xyz", 3) + "?");
  Life({});
  EXPECT_THAT(CachedNames(), ElementsAre(std::string(63, 'n')));
}

TEST_F(ClProgramTest, PassesOverAFifoAndReadsALongRecord) {
  // Opening a FIFO normally blocks until the other end is opened, so an engine that simply opened
  // this path could hang at its start or its stop.
  const std::string path = cache_dir_.MakeFifo(kCacheFile);
  EXPECT_TRUE(EndsWithoutWaitingOn(path, [&] {
    const std::string log = StartAndStop().first;
    EXPECT_THAT(log, testing::HasSubstr("open bin_file(" + path + ") fail"));
    EXPECT_THAT(log, testing::HasSubstr("SaveCacheBinFile fail"));
  }));

  // Sparse, so that it costs the disk nothing. The file is whole, so it stays as it is.
  constexpr uint32_t kLength = 40 << 20;
  // The FIFO has to go first, or the write below would open it instead of making a regular file.
  std::filesystem::remove(path);
  cache_dir_.Write(kCacheFile, Header() + Record("unused", "", kLength));
  // Extends the file to the length that the record claims: 324 + 68 + 41943040 = 41943432 bytes.
  std::filesystem::resize_file(path, 324 + 68 + kLength);
  const auto [log, read] = StartAndStop();
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("SaveCacheBinFile")));
  EXPECT_EQ(read, 1U);
  EXPECT_EQ(std::filesystem::file_size(path), 324 + 68 + kLength);
  // A new program must still be saved behind the long record and be found there by the next life.
  EXPECT_EQ(Life({"a"}), 1);
  EXPECT_EQ(Life({"a"}), 0);
}

TEST_F(ClProgramTest, RebuildsACorruptBinary) {
  Life({"a"});
  std::string file = cache_dir_.Read(kCacheFile);
  // Flips one bit in the middle of the file. That lies inside the binary if the binary has at
  // least 392 bytes, the length of the header and the record's fixed part together.
  file[file.size() / 2] ^= 1;
  cache_dir_.Write(kCacheFile, file);
  EXPECT_EQ(Life({"a"}), 1);
  EXPECT_EQ(Life({"a"}), 0);
}

// An entry left with neither binary nor program ends the rewrite: what comes after it in the table
// is built again by the next run and appended.
TEST_F(ClProgramTest, EndsTheWritingAtAnEntryThatWillNotBuild) {
  cache_dir_.Write(kCacheFile, Header() + Record("good", "xyz", 3) + Record("broken", "xyz", 3));
  {
    const stand_in::LogCapture log;
    const ZolvicClEngineParam param = {3, 1, "test", "", "v1"};
    ZolvicClEngine* engine = ZolvicInitClEngine(&param);
    // The cached "xyz" is no usable binary and the option stops the build from source, so the
    // entry ends up with neither.
    const ZolvicClProgramDesc broken = {"broken", kSource, "-no-such-option"};
    EXPECT_EQ(ZolvicGetClProgram(engine, &broken), nullptr);
    const ZolvicClProgramDesc a = {"a", kSource};
    EXPECT_NE(ZolvicGetClProgram(engine, &a), nullptr);
    ZolvicUnitClEngine(&engine);
    EXPECT_THAT(log.Text(),
                testing::ContainsRegex(
                    "\\[SaveCacheBinFile [0-9]+\\] program\\(broken\\) save bin fail\n"));
  }
  // "a" was built, but stands behind "broken" in the table and so wasn't written. "good" was never
  // asked for and keeps its bytes as read.
  EXPECT_THAT(CachedNames(), ElementsAre("good"));
  EXPECT_EQ(Life({"a"}), 1);
  EXPECT_THAT(CachedNames(), ElementsAre("good", "a"));
}

TEST_F(ClProgramTest, UsesPrecompiledProgramsWithoutCachingThem) {
  const std::string dir = cache_dir_.path();
  Life({"a"}, "v1", [&](ZolvicClEngine* engine) {
    EXPECT_EQ(ZolvicSaveClProgram(engine, dir.c_str(), "p"), ZOLVIC_OK);
    EXPECT_EQ(ZolvicSaveClProgram(engine, (dir + "/absent").c_str(), "p"), ZOLVIC_ERR_UNKNOWN);
  });
  const std::string bytes = cache_dir_.Read("p_1a2b_I3c.bin");
  // The precompiled file has the format of the cache file, header included. The 0x31 expected
  // below is the "1" that opens the header's text field, right after its first four bytes.
  EXPECT_EQ(bytes, cache_dir_.Read(kCacheFile));
  const std::string text = cache_dir_.Read("p_1a2b_I3c_cl_string.h");
  EXPECT_THAT(text, testing::StartsWith("#ifndef p_1a2b_I3c_h__\n\nstatic unsigned char "
                                        "g_cl_string[] = \n{\n    0xa3, 0x12, 0x82, 0x00, 0x31, "));
  EXPECT_THAT(text, testing::EndsWith(", \n};\n#endif\n"));
  // Without the cache file, the lives below can get "a" without a build only from the precompiled
  // bytes.
  std::filesystem::remove(dir + "/" + kCacheFile);

  const auto load_and_use = [&](ZolvicClEngine* engine) {
    ZolvicLoadClProgramFromString(engine, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    const ZolvicClProgramDesc desc = {"a", kSource};
    EXPECT_NE(ZolvicGetClProgram(engine, &desc), nullptr);
  };
  EXPECT_EQ(Life({}, "v1", load_and_use), 0);
  bin_path_ = dir + "/p_1a2b_I3c.bin";
  EXPECT_EQ(Life({"a"}), 0);
  // The cache file has its header again but no record, since programs that came precompiled aren't
  // saved a second time.
  EXPECT_THAT(CachedNames(), ElementsAre());
}

TEST_F(ClProgramTest, RefusesWithTheTextsOfItsTable) {
  Life({"a"});  // Leaves a cache file that holds "a".
  const std::string absent = cache_dir_.path() + "/absent";
  const auto get = [](ZolvicClEngine* engine, ZolvicClProgramDesc desc) {
    return ZolvicGetClProgram(engine, &desc) ? int{ZOLVIC_OK} : int{ZOLVIC_ERR_UNKNOWN};
  };
  // Runs the call at once, with the fault armed only for its duration, so what a case does before
  // it isn't affected.
  const auto failing = [](const char* function, std::function<int()> call) {
    FaultGuard faults;
    faults.FailClCall(1, function);
    return call();
  };
  const struct {
    const char* what;
    std::function<int(ZolvicClEngine*)> call;
    int status;
    std::vector<Report> reports;  // Of these, only code, func and info count.
  } cases[] = {
      {"no name",
       [&](ZolvicClEngine* engine) {
         return get(engine, {nullptr, kSource});
       },
       -1,
       {{-4, 0, "GetProgramByName", "null ptr", 1}}},
      // The table would keep it cut, so that it never matched and every call built it again.
      {"a name too long for the table",
       [&](ZolvicClEngine* engine) {
         // 64 characters leave no room for the terminating zero in the table's field; 63 is the
         // longest name that fits.
         const std::string name(64, 'x');
         return get(engine, {name.c_str(), kSource});
       },
       -1,
       {{-5, 0, "ZolvicGetClProgram", "bad param", 1}}},
      {"a bad option",
       [&](ZolvicClEngine* engine) {
         return get(engine, {"b", kSource, "-no-such-option"});
       },
       -1,
       {{-1, 0, "BuildClProgramFromSource", "clBuildProgram fail", 1},
        {-1, 0, "BuildClProgram", "BuildClProgramFromSource fail", 0},
        {-1, 0, "ZolvicGetClProgram", "BuildClProgram fail", 0}}},
      {"a program not created from source",
       [&](ZolvicClEngine* engine) {
         return failing("clCreateProgramWithSource", [&] { return get(engine, {"c", kSource}); });
       },
       -1,
       {{-1, 0, "BuildClProgramFromSource", "clCreateProgramWithSource fail", 1},
        {-1, 0, "BuildClProgram", "BuildClProgramFromSource fail", 0},
        {-1, 0, "ZolvicGetClProgram", "BuildClProgram fail", 0}}},
      {"a descriptor without source, which the driver refuses",
       [&](ZolvicClEngine* engine) {
         return get(engine, {"e", nullptr});
       },
       -1,
       {{-1, 0, "BuildClProgramFromSource", "clCreateProgramWithSource fail", 1},
        {-1, 0, "BuildClProgram", "BuildClProgramFromSource fail", 0},
        {-1, 0, "ZolvicGetClProgram", "BuildClProgram fail", 0}}},
      {"a cached binary refused, then built from source",
       [&](ZolvicClEngine* engine) {
         // Needs "a" to be still unused in this life: once its program exists, no binary would be
         // loaded and the fault would not strike. That is why the other cases use other names and
         // Life gets none.
         return failing("clCreateProgramWithBinary", [&] { return get(engine, {"a", kSource}); });
       },
       0,
       {{-1, 0, "BuildClProgramFromBinary", "clCreateProgramWithBinary fail", 1}}},
      {"a binary not obtainable",
       [&](ZolvicClEngine* engine) {
         // Built before the fault is armed, so that the save has a program whose binary it must
         // ask the driver for.
         ZOLVIC_TRY(get(engine, {"d", kSource}));
         return failing("clGetProgramInfo", [&] {
           return ZolvicSaveClProgram(engine, cache_dir_.path().c_str(), "p");
         });
       },
       -1,
       {{-1, 0, "ZolvicGetClProgramInfo", "clGetProgramInfo fail", 1},
        {-1, 0, "SaveProgramBin", "ZolvicGetClProgramInfo(CL_PROGRAM_BINARY_SIZES) fail", 0},
        {-1, 0, "ZolvicSaveClProgram", "SavePrecompiledBinFile fail", 0}}},
      {"a folder that does not exist",
       [&](ZolvicClEngine* engine) { return ZolvicSaveClProgram(engine, absent.c_str(), "p"); },
       -1,
       {{-2, 0, "SavePrecompiledBinFile", "open file fail", 1},
        {-1, 0, "ZolvicSaveClProgram", "SavePrecompiledBinFile fail", 0}}},
      {"no prefix",
       [](ZolvicClEngine* engine) { return ZolvicSaveClProgram(engine, "", nullptr); },
       -4,
       {{-4, 0, "ZolvicSaveClProgram", "null ptr", 1}}},
      {"no bytes",
       [](ZolvicClEngine* engine) { return ZolvicLoadClProgramFromString(engine, nullptr, 1); },
       -4,
       {{-4, 0, "ZolvicLoadClProgramFromString", "null ptr", 1}}},
      {"no engine",
       [](ZolvicClEngine*) { return ZolvicInitClProgram(nullptr); },
       -4,
       {{-4, 0, "ZolvicInitClProgram", "null ptr", 1}}},
      {"no engine to clean",
       [](ZolvicClEngine*) { return ZolvicCleanClProgram(nullptr); },
       -4,
       {{-4, 0, "ZolvicCleanClProgram", "null ptr", 1}}},
  };
  Life({}, "v1", [&](ZolvicClEngine* engine) {
    for (const auto& c : cases) {
      // New for each case, so that reports of an earlier one aren't counted again.
      Reports reports;
      EXPECT_EQ(c.call(engine), c.status) << c.what;
      ExpectedReports expected;
      for (const Report& r : c.reports) {
        expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
      }
      ExpectReported(reports, expected, c.what);
    }
  });
}

TEST_F(ClProgramTest, ThreadsShareOneBuild) {
  const auto race = [](ZolvicClEngine* engine) {
    const ZolvicClProgramDesc desc = {"a", kSource};
    std::thread other([&] { ZolvicGetClProgram(engine, &desc); });
    ZolvicGetClProgram(engine, &desc);
    // Joined before the lambda returns, because the thread refers to desc and to the engine, which
    // Life stops right afterwards. Whichever thread comes second has to find the first one's
    // program, which keeps the count at 1.
    other.join();
  };
  EXPECT_EQ(Life({}, "v1", race), 1);
}

}  // namespace
}  // namespace zolvic
