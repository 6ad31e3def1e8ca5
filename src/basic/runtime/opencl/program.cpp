#include "basic/runtime/opencl/program.h"

#include <cstring>
#include <string>

#include "basic/runtime/opencl/program_file.h"
#include "basic/utils/log.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

// The first cached entry of that name, else the last precompiled one, else null.
int GetProgramByName(const ZolvicClEngine& engine, const char* name, ZolvicClProgram*& found) {
  if (!name) return FailNull();
  found = nullptr;
  for (const auto& entry : engine.programs) {
    if (std::strcmp(entry->name, name) != 0) continue;
    found = entry.get();
    if (found->bin_type == ZOLVIC_CL_BIN_CACHED) break;
  }
  return ZOLVIC_OK;
}

void PrintClProgramBuildLog(const ZolvicClEngine* engine, cl_program program, const char* name,
                            const char* what) {
  if (!engine || !program || !name || !what) return;
  size_t size = 0;
  const auto query = [&](char* text) {
    return clGetProgramBuildInfo(program, engine->device.id, CL_PROGRAM_BUILD_LOG, size, text,
                                 &size) == CL_SUCCESS;
  };
  // The driver's size counts the terminating zero.
  const Block<char[]> text = query(nullptr) ? AllocateArray<char>(size) : nullptr;
  if (text && query(text.get())) {
    LOG_DEBUG(kBasicTag, "program(%s %s) : %s\n", name, what, text.get());
  } else {
    LOG_DEBUG(kBasicTag, "clGetProgramBuildInfo fail...\n");
  }
}

// What every program gets after the options of its descriptor. scripts/check_cl_programs.py
// compiles each program offline with these too, and reads them from here.
constexpr char kClBuildOptions[] = "-Werror -cl-mad-enable -cl-fast-relaxed-math";

// The entry takes the program once it is built. Reports under the name of the build that calls it.
int Build(const ZolvicClEngine& engine, ClOwner<cl_program> program, const char* extra_options,
          const char* what, ZolvicClProgram& entry, CallSite site = {}) {
  std::string options = extra_options ? std::string(extra_options) + " " : "";
  options += kClBuildOptions;
  if (engine.device.cl_version >= kClVersion20) options += " -cl-std=CL2.0";
  if (clBuildProgram(program.get(), 0, nullptr, options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
    PrintClProgramBuildLog(&engine, program.get(), entry.name, what);
    return Fail(ZOLVIC_ERR_UNKNOWN, "clBuildProgram fail", site);
  }
  entry.program = std::move(program);
  return ZOLVIC_OK;
}

int BuildClProgramFromSource(ZolvicClEngine* engine, ZolvicClProgram* entry,
                             const ZolvicClProgramDesc* desc) {
  if (!engine || !entry || !desc) return FailNull();
  const char* source = desc->source;
  cl_int error = CL_SUCCESS;
  ClOwner<cl_program> program(
      clCreateProgramWithSource(engine->context.context, 1, &source, nullptr, &error));
  ZOLVIC_TRY(CheckCl(error, "clCreateProgramWithSource fail"));
  ZOLVIC_TRY(Build(*engine, std::move(program), desc->options, "build from source", *entry));

  entry->save_bin = desc->build_mode != ZOLVIC_CL_BUILD_SOURCE;
  if (entry->save_bin && engine->cache_state == ZOLVIC_CL_CACHE_KEEP) {
    engine->cache_state = ZOLVIC_CL_CACHE_APPEND;
  }
  LOG_DEBUG(kBasicTag, "program(%s) build with source done\n", entry->name);
  return ZOLVIC_OK;
}

int BuildClProgramFromBinary(const ZolvicClEngine& engine, ZolvicClProgram& entry,
                             const ZolvicClProgramDesc& desc) {
  const size_t bytes = entry.bin_bytes;
  const uint8_t* binary = entry.bin_data.get();
  cl_int error = CL_SUCCESS;
  ClOwner<cl_program> program(clCreateProgramWithBinary(
      engine.context.context, 1, &engine.device.id, &bytes, &binary, nullptr, &error));
  ZOLVIC_TRY(CheckCl(program ? error : CL_INVALID_BINARY, "clCreateProgramWithBinary fail"));
  ZOLVIC_TRY(Build(engine, std::move(program), desc.options, "build from bin", entry));
  LOG_DEBUG(kBasicTag, "program(%s) build with binary done\n", entry.name);
  entry.save_bin = 0;
  return ZOLVIC_OK;
}

int BuildClProgram(ZolvicClEngine& engine, ZolvicClProgram& entry,
                   const ZolvicClProgramDesc& desc) {
  if (entry.bin_data && desc.build_mode != ZOLVIC_CL_BUILD_SOURCE) {
    if (BuildClProgramFromBinary(engine, entry, desc) == ZOLVIC_OK) return ZOLVIC_OK;
    entry.bin_data.reset();
    entry.bin_bytes = 0;
    if (entry.bin_type == ZOLVIC_CL_BIN_CACHED) engine.cache_state = ZOLVIC_CL_CACHE_REWRITE;
  }
  return CheckStep(BuildClProgramFromSource(&engine, &entry, &desc),
                   "BuildClProgramFromSource fail");
}

// Reports under the name of the look-up that calls it.
int FindOrBuild(ZolvicClEngine& engine, const ZolvicClProgramDesc& desc, ZolvicClProgram*& entry,
                CallSite site = {}) {
  const std::lock_guard lock(engine.program_mutex);
  ZOLVIC_TRY(GetProgramByName(engine, desc.name, entry));
  if (entry && entry->program) return ZOLVIC_OK;

  double start = 0;
  ZolvicGetTime(&start);
  RecordPtr<ZolvicClProgram> created;
  if (!entry) {
    if (std::strlen(desc.name) >= sizeof entry->name) {
      return Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
    }
    created.reset(entry = NewRecord<ZolvicClProgram>());
    if (!entry) return FailNoMem(site);
    std::strncpy(entry->name, desc.name, sizeof entry->name - 1);
  }
  ZOLVIC_TRY(CheckStep(BuildClProgram(engine, *entry, desc), "BuildClProgram fail", site));
  double end = 0;
  ZolvicGetTime(&end);
  LOG_DEBUG(kBasicTag, "get program(%s) time : %.2fms\n", desc.name, end - start);
  if (created) engine.programs.push_back(std::move(created));
  return ZOLVIC_OK;
}

}  // namespace

ZolvicClProgram* ZolvicGetClProgram(ZolvicClEngine* engine, const ZolvicClProgramDesc* desc) {
  if (!engine || !desc) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  ZolvicClProgram* entry = nullptr;
  const CallSite here;
  const int status = Guarded([&] { return FindOrBuild(*engine, *desc, entry, here); });
  return status == ZOLVIC_OK ? entry : nullptr;
}

int ZolvicGetClProgramInfo(const ZolvicClProgram* entry, uint32_t param_name, void* value,
                           uint32_t size) {
  if (!entry || !value || size == 0) return FailNull();
  return CheckCl(clGetProgramInfo(entry->program.get(), param_name, size, value, nullptr),
                 "clGetProgramInfo fail");
}

int ZolvicInitClProgram(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  const int status = Guarded([&] {
    return ReadProgramBinFile(engine, CacheFilePath(*engine).c_str(), ZOLVIC_CL_BIN_CACHED);
  });
  engine->cache_state = status == ZOLVIC_OK ? ZOLVIC_CL_CACHE_KEEP : ZOLVIC_CL_CACHE_REWRITE;
  if (engine->bin_path[0]) ReadProgramBinFile(engine, engine->bin_path, ZOLVIC_CL_BIN_PRECOMPILED);
  return PrintAllClProgram(engine);
}

int ZolvicUnitClProgram(ZolvicClEngine* engine) {
  if (!engine) return ZOLVIC_OK;
  PrintAllClProgram(engine);
  if (engine->cache_state != ZOLVIC_CL_CACHE_KEEP &&
      Guarded([&] { return SaveCacheBinFile(*engine); }) != ZOLVIC_OK) {
    LOG_ERROR_HERE(kBasicTag, "SaveCacheBinFile fail\n");
  }
  if (UnitAllProgram(engine) != ZOLVIC_OK) LOG_ERROR_HERE(kBasicTag, "UnitAllClProgram fail\n");
  return ZOLVIC_OK;
}

int ZolvicCleanClProgram(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  if (UnitAllProgram(engine) != ZOLVIC_OK) LOG_ERROR_HERE(kBasicTag, "UnitAllClProgram fail\n");
  return ZOLVIC_OK;
}

int UnitAllProgram(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  std::vector<RecordPtr<ZolvicClProgram>>().swap(engine->programs);
  return ZOLVIC_OK;
}

int PrintAllClProgram(const ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  LOG_DEBUG(kBasicTag, "all program\n");
  for (const auto& entry : engine->programs) {
    LOG_DEBUG(kBasicTag, "    program(%s)\n", entry->name);
    LOG_DEBUG(kBasicTag, "        save_bin : %d\n", static_cast<int>(entry->save_bin));
    LOG_DEBUG(kBasicTag, "        bin_type : %d\n", static_cast<int>(entry->bin_type));
    LOG_DEBUG(kBasicTag, "        bin_bytes : %d\n", static_cast<int>(entry->bin_bytes));
    LOG_DEBUG(kBasicTag, "        bin_data : %p\n", static_cast<void*>(entry->bin_data.get()));
    LOG_DEBUG(kBasicTag, "        program : %p\n", static_cast<void*>(entry->program.get()));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
