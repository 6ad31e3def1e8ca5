// Lets a test choose the GPU, watch the OpenCL calls and make them fail.
#pragma once

#include <adreno/opencl.h>

#include <array>
#include <string>

namespace stand_in {

// What the layer answers. Models 630, 640 and 650 promise uneven work-groups, which PoCL lacks.
struct Gpu {
  bool present = true;
  std::string platform = "QUALCOMM Snapdragon(TM)";
  std::string version = "OpenCL 2.0 Adreno(TM) 660";
  std::string driver = "OpenCL 2.0 stand-in commit #1a2b changeid #I3c ";
  std::string extensions =
      "cl_khr_3d_image_writes cl_qcom_ext_host_ptr cl_qcom_ext_host_ptr_iocoherent "
      "cl_qcom_ion_host_ptr";
  cl_device_svm_capabilities svm =
      CL_DEVICE_SVM_COARSE_GRAIN_BUFFER | CL_DEVICE_SVM_FINE_GRAIN_BUFFER;
  cl_uint image_pitch_align = 64;
  size_t work_group_size = 1024;
};

// SetGpu({}) restores the default.
void SetGpu(const Gpu& gpu);
Gpu GetGpu();

// Makes the nth call from now fail, once; 1 is the next one and 0 none. With `function`, only
// calls of that name count. Releases never fail and are not counted.
void FailClCall(int nth, const std::string& function = "");

// Calls since the process began: of one function, or of all.
int ClCallCount(const std::string& function = "");

// Contexts, queues, programs, kernels, events, samplers, memory objects and SVM blocks that have
// been made and not released. LeakSanitizer cannot see these.
int LiveClObjects();

struct ClLaunch {
  std::array<size_t, 3> global;
  std::array<size_t, 3> local;
};
ClLaunch LastClLaunch();

}  // namespace stand_in
