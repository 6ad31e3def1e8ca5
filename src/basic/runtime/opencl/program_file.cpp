#include "basic/runtime/opencl/program_file.h"

#include <sys/stat.h>

#include <cstring>

#include "basic/runtime/opencl/program.h"
#include "basic/utils/file.h"
#include "basic/utils/log.h"

namespace zolvic {
namespace {

constexpr uint32_t kMagic = 0x008212A3;

struct FileHeader {
  uint32_t magic;
  char device[64];
  char version[256];
};

struct RecordHeader {
  char name[64];
  int32_t bytes;
};

static_assert(sizeof(FileHeader) == 324 && sizeof(RecordHeader) == 68);

using Bytes = std::vector<uint8_t>;

// What is left of the bytes being read.
struct Reader {
  bool Take(void* out, size_t bytes) {
    if (bytes > left) return false;
    std::memcpy(out, data, bytes);
    data += bytes;
    left -= bytes;
    return true;
  }

  const uint8_t* data;
  size_t left;
};

bool Matches(const FileHeader& header, const ZolvicClEngine& engine) {
  return header.magic == kMagic &&
         std::strncmp(header.device, engine.device.device_string, sizeof header.device) == 0 &&
         std::strncmp(header.version, engine.version, sizeof header.version) == 0;
}

// An entry of a record, with room for its binary, or null.
RecordPtr<ZolvicClProgram> NewEntry(const RecordHeader& record, uint32_t bin_type) {
  Block<uint8_t[]> binary = AllocateArray<uint8_t>(record.bytes);
  RecordPtr<ZolvicClProgram> entry(binary ? NewRecord<ZolvicClProgram>() : nullptr);
  if (!entry) return nullptr;
  entry->bin_type = bin_type;
  // Cut so that it keeps its terminator, as the table's names do.
  std::memcpy(entry->name, record.name, sizeof entry->name - 1);
  entry->bin_bytes = record.bytes;
  entry->bin_data = std::move(binary);
  return entry;
}

// The records of an open file, of which `left` bytes follow. A torn record header fails too:
// what an append wrote behind it could never be read.
int ReadRecords(std::FILE* file, long long left, uint32_t bin_type, ZolvicClEngine& engine) {
  for (;;) {
    RecordHeader record;
    const size_t got = std::fread(&record, 1, sizeof record, file);
    if (got == 0 && std::feof(file)) return ZOLVIC_OK;
    left -= static_cast<long long>(got);
    // A size beyond the end of the file is damage, found before it costs an allocation.
    if (got != sizeof record || record.bytes < 1 || record.bytes > left) return ZOLVIC_ERR_UNKNOWN;
    RecordPtr<ZolvicClProgram> entry = NewEntry(record, bin_type);
    if (!entry || std::fread(entry->bin_data.get(), record.bytes, 1, file) != 1) {
      return ZOLVIC_ERR_UNKNOWN;
    }
    left -= record.bytes;
    engine.programs.push_back(std::move(entry));
  }
}

// The same for bytes in memory: up to the first record that does not lie whole within them.
void ReadRecords(Reader reader, uint32_t bin_type, ZolvicClEngine& engine) {
  RecordHeader record;
  while (reader.Take(&record, sizeof record) && record.bytes >= 1 &&
         static_cast<size_t>(record.bytes) <= reader.left) {
    RecordPtr<ZolvicClProgram> entry = NewEntry(record, bin_type);
    if (!entry) return;
    reader.Take(entry->bin_data.get(), record.bytes);
    engine.programs.push_back(std::move(entry));
  }
}

void Append(Bytes& bytes, const void* data, size_t count) {
  const size_t end = bytes.size();
  bytes.resize(end + count);
  std::memcpy(bytes.data() + end, data, count);
}

Bytes HeaderBytes(const ZolvicClEngine& engine) {
  FileHeader header{kMagic, {}, {}};
  std::memcpy(header.device, engine.device.device_string, sizeof header.device);
  std::memcpy(header.version, engine.version, sizeof header.version);
  Bytes bytes;
  Append(bytes, &header, sizeof header);
  return bytes;
}

// Reports under the name of the save that calls it.
int FetchBinary(ZolvicClProgram& entry, CallSite site = {}) {
  size_t size = 0;
  const int status = ZolvicGetClProgramInfo(&entry, CL_PROGRAM_BINARY_SIZES, &size, sizeof size);
  if (status != ZOLVIC_OK || size == 0) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetClProgramInfo(CL_PROGRAM_BINARY_SIZES) fail", site);
  }
  Block<uint8_t[]> binary = AllocateArray<uint8_t>(size);
  if (!binary) {
    FailNoMem(site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  uint8_t* address = binary.get();
  ZOLVIC_TRY(
      CheckStep(ZolvicGetClProgramInfo(&entry, CL_PROGRAM_BINARIES, &address, sizeof address),
                "ZolvicGetClProgramInfo(CL_PROGRAM_BINARIES) fail", site));
  entry.bin_data = std::move(binary);
  entry.bin_bytes = static_cast<uint32_t>(size);
  return ZOLVIC_OK;
}

// One record of either type into `bytes`, for the text file.
int AppendRecord(ZolvicClProgram& entry, Bytes& bytes, CallSite site = {}) {
  if (!entry.bin_data) ZOLVIC_TRY(FetchBinary(entry, site));
  RecordHeader record{{}, static_cast<int32_t>(entry.bin_bytes)};
  std::memcpy(record.name, entry.name, sizeof record.name);
  Append(bytes, &record, sizeof record);
  Append(bytes, entry.bin_data.get(), entry.bin_bytes);
  return ZOLVIC_OK;
}

// Whether the stop writes `entry` in the engine's `cache_state`.
bool Selected(const ZolvicClEngine& engine, const ZolvicClProgram& entry) {
  return engine.cache_state == ZOLVIC_CL_CACHE_REWRITE || entry.save_bin;
}

// The header, and then through SaveProgramBin the selected entries up to the first that fails,
// whose name `failed` then holds for the caller's log. A short header ends the file quietly.
int WriteCacheFormat(ZolvicClEngine& engine, std::FILE* file, bool with_header,
                     const char*& failed) {
  if (with_header) {
    const Bytes header = HeaderBytes(engine);
    if (std::fwrite(header.data(), header.size(), 1, file) != 1) return ZOLVIC_OK;
  }
  for (const auto& entry : engine.programs) {
    if (!Selected(engine, *entry)) continue;
    if (SaveProgramBin(&engine, entry.get(), file) != ZOLVIC_OK) {
      failed = entry->name;
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  return ZOLVIC_OK;
}

int SavePrecompiledBinFile(ZolvicClEngine& engine, const std::string& path) {
  const File file = OpenRegularFile(path.c_str(), "wb+");
  if (!file) return Fail(ZOLVIC_ERR_IO, "open file fail");
  if (const char* failed = nullptr;
      WriteCacheFormat(engine, file.get(), /*with_header=*/true, failed) != ZOLVIC_OK) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag, "program(%s) save bin fail\n", failed);
  }
  return ZOLVIC_OK;
}

int SavePrecompiledTxtFile(ZolvicClEngine& engine, const std::string& path,
                           const std::string& guard) {
  constexpr size_t kBytesInLine = 16;
  const File file = OpenRegularFile(path.c_str(), "wb+");
  if (!file) return Fail(ZOLVIC_ERR_IO, "open file fail");
  Bytes bytes = HeaderBytes(engine);
  for (const auto& entry : engine.programs) {
    if (Selected(engine, *entry) && AppendRecord(*entry, bytes) != ZOLVIC_OK) {
      return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag, "program(%s) save bin fail\n", entry->name);
    }
  }
  std::string text = "#ifndef " + guard + "\n\nstatic unsigned char g_cl_string[] = \n{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "0x%02x, ", bytes[i]);
    text.append(i % kBytesInLine == 0 ? "\n    " : "").append(number);
  }
  text += "\n};\n#endif\n";
  return std::fwrite(text.data(), text.size(), 1, file.get()) == 1
             ? ZOLVIC_OK
             : Fail(ZOLVIC_ERR_IO, "fwrite fail");
}

}  // namespace

std::string CacheFilePath(const ZolvicClEngine& engine) {
  return std::string(ZolvicGetCacheDir()) + "/" + engine.name + "_" + engine.device.device_string +
         ".cache";
}

int ReadProgramBinFile(ZolvicClEngine* engine, const char* path, uint32_t bin_type) {
  if (!engine || !path) return FailNull();
  const File file = OpenRegularFile(path, "rb");
  if (!file) return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag, "open bin_file(%s) fail\n", path);
  FileHeader header;
  if (std::fread(&header, sizeof header, 1, file.get()) != 1 || !Matches(header, *engine)) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag, "bin_file(%s) head mismatch\n", path);
  }
  const long long left = FileSize(file.get()) - static_cast<long long>(sizeof header);
  return Guarded([&] { return ReadRecords(file.get(), left, bin_type, *engine); });
}

int SaveCacheBinFile(ZolvicClEngine& engine) {
  if (struct stat dir; stat(ZolvicGetCacheDir(), &dir) != 0) {
    return LOG_FAIL(ZOLVIC_ERR_IO, kBasicTag, "dir(%s) do not exist\n", ZolvicGetCacheDir());
  }
  const bool rewrite = engine.cache_state == ZOLVIC_CL_CACHE_REWRITE;
  const File file = OpenRegularFile(CacheFilePath(engine).c_str(), rewrite ? "wb+" : "ab+");
  if (!file) return Fail(ZOLVIC_ERR_IO, "open file fail");
  // The records before a failed one stay in the file.
  if (const char* failed = nullptr;
      WriteCacheFormat(engine, file.get(), rewrite, failed) != ZOLVIC_OK) {
    LOG_ERROR_HERE(kBasicTag, "program(%s) save bin fail\n", failed);
  }
  return ZOLVIC_OK;
}

int SaveProgramBin(ZolvicClEngine* engine, ZolvicClProgram* entry, std::FILE* file) {
  if (!engine || !entry || !file) return FailNull();
  if (entry->bin_type != ZOLVIC_CL_BIN_CACHED) return ZOLVIC_OK;
  if (!entry->bin_data) ZOLVIC_TRY(FetchBinary(*entry));
  RecordHeader record{{}, static_cast<int32_t>(entry->bin_bytes)};
  std::memcpy(record.name, entry->name, sizeof record.name);
  if (std::fwrite(&record, sizeof record, 1, file) != 1 ||
      std::fwrite(entry->bin_data.get(), entry->bin_bytes, 1, file) != 1) {
    Fail(ZOLVIC_ERR_IO, "fwrite fail");
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

int ZolvicSaveClProgram(ZolvicClEngine* engine, const char* dir, const char* prefix) {
  if (!engine || !dir || !prefix) return FailNull();
  const int status = Guarded([&] {
    const std::lock_guard lock(engine->program_mutex);
    const std::string name = std::string(prefix) + "_" + engine->device.device_string;
    const std::string stem = std::string(dir) + "/" + name;
    ZOLVIC_TRY(SavePrecompiledBinFile(*engine, stem + ".bin"));
    return SavePrecompiledTxtFile(*engine, stem + "_cl_string.h", name + "_h__");
  });
  return CheckStep(status, "SavePrecompiledBinFile fail");
}

int ZolvicLoadClProgramFromString(ZolvicClEngine* engine, const uint8_t* data, int length) {
  if (!engine || !data || length < 1) return FailNull();
  Reader reader{data, static_cast<size_t>(length)};
  FileHeader header;
  if (!reader.Take(&header, sizeof header)) return ZOLVIC_OK;
  LOG_DEBUG(kBasicTag, "driver_str(%.64s) version_str(%.256s)\n", header.device, header.version);
  if (!Matches(header, *engine)) return LOG_FAIL(ZOLVIC_OK, kBasicTag, "bin string format error\n");
  const std::lock_guard lock(engine->program_mutex);
  Guarded([&] {
    ReadRecords(reader, ZOLVIC_CL_BIN_PRECOMPILED, *engine);
    return ZOLVIC_OK;
  });
  return ZOLVIC_OK;
}

}  // namespace zolvic
