// The phone's person-segmentation library.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ZolvicAiTensor {
  uint32_t type;
  void* data;
  uint64_t bytes;
};

struct ZolvicAiVisionConfig {
  std::string library_path;
  std::string model_dir;
  std::string log_tag;
  std::string client;
  std::string reserved_text;
  uint32_t reserved_value = 0;
  std::string model;
  uint32_t options[3] = {};
  std::map<std::string, ZolvicAiTensor> inputs;
  std::map<std::string, ZolvicAiTensor> outputs;
};

struct ZolvicAiVisionRequest {
  std::string log_tag;
  void* handle = nullptr;
};

// Loads the model and binds the tensors, which must outlive the handle.
bool ZolvicAiVisionInit(const ZolvicAiVisionConfig* config, void** handle);

// Fills the output tensor from the input tensor before it returns.
bool ZolvicAiVisionProcess(const ZolvicAiVisionRequest* request);

bool ZolvicAiVisionFree(const ZolvicAiVisionRequest* request);
