/*
 * Drives the creation, mapping and unmapping of OpenCL buffers and images into their failures and
 * checks the status and the reports that each one leaves. A table pairs a deferred call with its
 * expected status and texts, and ExpectReports works through it. The calls share one engine and
 * one memory object, so a case that changes the engine's pitch alignment puts it back, and a case
 * that succeeds in creating an object releases it before it returns. After each case the shared
 * object must be empty again.
 */
#include <adreno/adreno_stand_in.h>

#include <functional>

#include "basic/runtime/opencl/buffer.h"
#include "basic/runtime/opencl/image.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

// One channel of unsigned 8-bit values, so that a pixel takes one byte like the U8 mats below. A
// depth left out is 0.
ZolvicClImageParam GrayImage(uint32_t width, uint32_t height, uint32_t depth = 0) {
  return {CL_MEM_READ_WRITE, CL_R, CL_UNSIGNED_INT8, width, height, depth, 0};
}

TEST_F(GpuEngineTest, MemoryObjectsRefuseWithTheTextsOfTheirTable) {
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  // Three planes of 8 x 8 agree with the depth of 3 in deep, so the 3D cases built on them pass
  // the shape check and reach the later failures.
  const MatPtr planes = CreateMat({8, 8}, 3, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_FIRST);
  const MatPtr heap = CreateScratchMat({8, 8}, 1, ZOLVIC_MAT_U8);
  TestMat ion(cv::Size(8, 8), CV_8U, 0, Memory::kIon), svm(cv::Size(8, 8), CV_8U, 0, Memory::kSvm);
  const ZolvicClImageParam flat = GrayImage(8, 8, 1), deep = GrayImage(8, 8, 3);
  ZolvicClMem mem{};
  // Wraps a call so that its first use of the named OpenCL function fails. The guard is made when
  // the case runs, not when the table is built, and goes away as the case returns, so one case's
  // fault can't reach the next. The copies made by [=] are needed because the parameters are gone
  // by then.
  const auto faulty = [](const char* function, std::function<int()> call) {
    return [=] {
      FaultGuard faults;
      faults.FailClCall(1, function);
      return call();
    };
  };
  const auto short_of_ion = [](std::function<int()> call) {
    return [=] {
      FaultGuard faults;
      faults.FailIonAllocation(1);
      return call();
    };
  };
  // The inner closure copies mat, a parameter that ends with this call, but must refer to mem
  // itself, since the check after each case looks at that object.
  const auto image_2d = [&](const ZolvicMat* mat) {
    return [=, &mem] { return ZolvicInitClImage2D(engine, mat, &mem, &flat); };
  };
  const auto image_3d = [&](const ZolvicMat* mat, const ZolvicClImageParam* param) {
    return [=, &mem] { return ZolvicInitClImage3D(engine, mat, &mem, param); };
  };
  const auto buffer = [&](const ZolvicMat* mat) {
    return [=, &mem] { return ZolvicInitClBuffer(engine, mat, &mem, &flat.mem_flags); };
  };
  const ReportCase cases[] = {
      {"a buffer without flags",
       [&] { return ZolvicInitClBuffer(engine, ion.get(), &mem, nullptr); }, -4,
       "ZolvicInitClBuffer", "null ptr"},
      {"a buffer over the heap", buffer(heap.get()), -6, "InitClBufferWithHeapMem",
       "qcom does not support init clbuffer from heap mem"},
      {"an ION buffer not created", faulty("clCreateBuffer", buffer(ion.get())), -1,
       "InitClBufferWithIonMem", "clCreateBuffer fail"},
      {"an SVM buffer not created", faulty("clCreateBuffer", buffer(svm.get())), -1,
       "InitClBufferWithSvmMem", "clCreateBuffer fail"},
      {"a 2D image of three planes", image_2d(planes.get()), -5, "ZolvicInitClImage2D",
       "mat shape error for ZolvicInitClImage2D"},
      {"a 2D image over the heap", image_2d(heap.get()), -1, "ZolvicInitClImage2D",
       "only support ion mem"},
      {"a 2D image not created", faulty("clCreateImage", image_2d(ion.get())), -1,
       "InitClImage2DWithIonMem", "clCreateImage fail"},
      {"a 2D image without ION",
       short_of_ion(image_2d(ion.get())),
       -1,
       "UtilsAllocIonMemBlock",
       "ion_alloc_fd fail",
       -3,
       {{-3, "ZolvicAllocInternal", "no mem"},
        {-1, "ZolvicClImgAllocateIon", "ZolvicAllocateIon fail"},
        {-1, "InitClImage2DWithIonMem", "ZolvicClImgAllocate fail"}}},
      {"a 2D image of an unaligned pitch",
       [&] {
         // An alignment one above the pitch can't divide it: a pitch of 64 would meet an alignment
         // of 65. The old value goes back before the return because later cases use the same
         // engine.
         const uint32_t align = engine->device.image_pitch_align;
         engine->device.image_pitch_align = svm.get()->pitch + 1;
         const int status = ZolvicInitClImage2D(engine, svm.get(), &mem, &flat);
         engine->device.image_pitch_align = align;
         return status;
       },
       -5, "InitClImage2DWithSvmMem", "mat pitch do not align to image_pitch_align"},
      {"the buffer under an SVM image not created",
       faulty("clCreateBuffer",
              [&] {
                const uint32_t align = engine->device.image_pitch_align;
                // With the alignment equal to the pitch, the pitch is a multiple of it. The call
                // therefore gets past the check that the case above fails and reaches
                // clCreateBuffer, where the fault waits.
                engine->device.image_pitch_align = svm.get()->pitch;
                const int status = ZolvicInitClImage2D(engine, svm.get(), &mem, &flat);
                engine->device.image_pitch_align = align;
                return status;
              }),
       -1, "InitClImage2DWithSvmMem", "clCreateBuffer fail"},
      {"a 3D image of one plane", image_3d(ion.get(), &deep), -5, "ZolvicInitClImage3D",
       "mat shape error for ZolvicInitClImage3D"},
      {"a 3D image of depth 1", image_3d(planes.get(), &flat), -4, "ZolvicInitClImage3D",
       "param->depth must greater 1"},
      {"a 3D image without ION",
       short_of_ion(image_3d(planes.get(), &deep)),
       -1,
       "UtilsAllocIonMemBlock",
       "ion_alloc_fd fail",
       -3,
       {{-3, "ZolvicAllocInternal", "no mem"},
        {-1, "ZolvicClImgAllocateIon", "ZolvicAllocateIon fail"},
        {-1, "InitClImage3DWithIonMem", "ZolvicClImagAllocate fail"}}},
      {"a 3D image not created", faulty("clCreateImage", image_3d(planes.get(), &deep)), -1,
       "InitClImage3DWithIonMem", "clCreateImage fail"},
      {"a block of the heap",
       [&] { return ZolvicClImgAllocateImpl(engine, &flat, &mem.host, ZOLVIC_MEM_HEAP); }, -1,
       "ZolvicClImgAllocateImpl", "only suppose ion mem type"},
      {"a block in place",
       [&] {
         // The address of mem serves only as a pointer that isn't null; the call must refuse
         // before it uses it.
         ZolvicClImgHost host{&mem, -1, 0, 0};
         return ZolvicClImgAllocateIon(engine, &flat, &host);
       },
       -5, "ZolvicClImgAllocateIon", "p_data must be null ptr"},
      {"a pitch not given",
       faulty("clGetDeviceImageInfoQCOM",
              [&] {
                // A zeroed host has a null p_data, which gets the call past the refusal of the
                // case above.
                ZolvicClImgHost host{};
                return ZolvicClImgAllocateIon(engine, &flat, &host);
              }),
       -1, "ZolvicClImgAllocateIon", "clGetDeviceImageInfoQCOM fail"},
      {"a pitch of 0, for a width of 0",
       [&] {
         ZolvicClImgHost host{};
         // No fault is armed here: the width of 0 alone has to lead to the same report as a failed
         // query. The copy is needed because flat is const and shared.
         ZolvicClImageParam empty = flat;
         empty.width = 0;
         return ZolvicClImgAllocateIon(engine, &empty, &host);
       },
       -1, "ZolvicClImgAllocateIon", "clGetDeviceImageInfoQCOM fail"},
      {"no ION for the block",
       short_of_ion([&] {
         // Called directly, without an image around it, so the chain of reports ends at
         // ZolvicClImgAllocateIon instead of going on to InitClImage2DWithIonMem.
         ZolvicClImgHost host{};
         return ZolvicClImgAllocateIon(engine, &flat, &host);
       }),
       -1,
       "UtilsAllocIonMemBlock",
       "ion_alloc_fd fail",
       -3,
       {{-3, "ZolvicAllocInternal", "no mem"},
        {-1, "ZolvicClImgAllocateIon", "ZolvicAllocateIon fail"}}},
      {"a map that is not queued",
       [&] {
         // The image has to exist before the fault is armed, as only the mapping is meant to fail.
         ZOLVIC_TRY(ZolvicInitClImage2D(engine, ion.get(), &mem, &flat));
         FaultGuard faults;
         faults.FailClCall(1, "clEnqueueMapImage");
         size_t pitch = 0;
         const bool mapped = ZolvicMapClImage2D(engine, &mem, &pitch, nullptr) != nullptr;
         // Disarmed first, so that the release runs without a fault and leaves mem empty for the
         // check after the case.
         faults.Disarm();
         ZolvicUnitClBuffer(engine, &mem);
         // The mapping returns a pointer and no status, so a null pointer is turned into the -1
         // that the table expects.
         return mapped ? int{ZOLVIC_OK} : int{ZOLVIC_ERR_UNKNOWN};
       },
       -1, "ZolvicMapClImage2D", "clEnqueueMapImage fail"},
      {"an unmap that is not queued",
       [&] {
         ZOLVIC_TRY(ZolvicInitClImage3D(engine, planes.get(), &mem, &deep));
         size_t row_pitch = 0, slice_pitch = 0;
         void* mapped = ZolvicMapClImage3D(engine, &mem, &row_pitch, &slice_pitch, nullptr);
         FaultGuard faults;
         faults.FailClCall(1, "clEnqueueUnmapMemObject");
         const int status = ZolvicUnmapClImage3D(engine, &mem, mapped, nullptr);
         faults.Disarm();
         // The refused unmap leaves the image mapped. This second one, with the fault disarmed,
         // ends the mapping before the image is released; the status returned is still that of the
         // first.
         ZolvicUnmapClImage3D(engine, &mem, mapped, nullptr);
         ZolvicUnitClBuffer(engine, &mem);
         return status;
       },
       -1, "ZolvicUnmapClImage3D", "clEnqueueUnmapMemObject fail"},
  };
  ExpectReports(cases, [&](const ReportCase& c) {
    EXPECT_EQ(mem.kind, ZOLVIC_CL_KIND_NONE) << c.what;
    EXPECT_EQ(mem.host.p_data, nullptr) << c.what;
    // Releases whatever a case left behind, so that one failed expectation doesn't carry over into
    // the cases after it.
    ZolvicUnitClBuffer(engine, &mem);
  });
}

}  // namespace
}  // namespace zolvic
