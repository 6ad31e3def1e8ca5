/*
 * Builds the portable conversion kernels and the tables that select them by conversion code. The
 * list header is included four times under different macro definitions: first to define the
 * kernels, then once for each of the three tables, whose rows name those kernels and so must come
 * later. A dispatcher checks its pointers and passes its table and matrices to a shared converter.
 * The conversion from YUV to YUV has no table here and gets its cores and its 16-bit kernel as
 * template arguments.
 */
#include "basic/cvtcolor/none/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {
namespace {

using Portable = cvt::Kernels<cvt::PortableCores>;

using cvt::LogNull, cvt::RefuseNull;

}  // namespace

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16None(const ZolvicMat* src_y, const ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, int /*threads*/) {
  const CallSite site = {__LINE__, "YUVSepCvtI420ToP010U16None"};
  // The pointers are dereferenced in the call below, so a null one has to return here.
  ZOLVIC_TRY(RefuseNull(site, src_y, src_uv, dst_y, dst_uv));
  return Portable::I420ToP010(*src_y, *src_uv, *dst_y, *dst_uv, site);
}

using cvt::kBgr, cvt::kBgrGray, cvt::kBgrLuma, cvt::kFull, cvt::kI420, cvt::kNv12, cvt::kNv21,
    cvt::kRgb, cvt::kVideo;

// The one-plane kernels, each a row of the table below. The I420 and grey ones to BGR log a null
// matrix instead of reporting it.
#define ZOLVIC_CVT_NONE_KERNEL(code, op, name, refusal, extra, ...) \
  ZOLVIC_CVT_KERNEL(name, refusal,                                  \
                    Portable::ZOLVIC_CVT_UNWRAP op(*src, *dst, site ZOLVIC_CVT_UNWRAP extra))

// The separate-plane kernels, each a row of the tables below. They run on the calling thread.
#define ZOLVIC_CVT_NONE_TO_RGB(code, op, name, extra, ...)                                       \
  ZOLVIC_CVT_TO_RGB_KERNEL(name, Portable::ZOLVIC_CVT_UNWRAP op(*y, *uv, *rgb, 0, rgb->height(), \
                                                                site ZOLVIC_CVT_UNWRAP extra))
// The row range is that of the full-resolution destination: the luma here, the RGB image in the
// macro above. Rows 0 to height make the whole image one band.
#define ZOLVIC_CVT_NONE_TO_YUV(code, op, name, extra, ...)                                     \
  ZOLVIC_CVT_TO_YUV_KERNEL(name, Portable::ZOLVIC_CVT_UNWRAP op(*rgb, *y, *uv, 0, y->height(), \
                                                                site ZOLVIC_CVT_UNWRAP extra))
// Passing the entry on through __VA_ARGS__ expands macros in it before its fields are matched to
// the named parameters. `extra` follows `site` with no comma between them, so an entry that adds
// arguments has to bring the leading comma itself.
#define ZOLVIC_CVT_ONE_PLANE(...) ZOLVIC_CVT_NONE_KERNEL(__VA_ARGS__)
#define ZOLVIC_CVT_TO_RGB_PLANES(...) ZOLVIC_CVT_NONE_TO_RGB(__VA_ARGS__)
#define ZOLVIC_CVT_TO_YUV_PLANES(...) ZOLVIC_CVT_NONE_TO_YUV(__VA_ARGS__)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
#undef ZOLVIC_CVT_NONE_KERNEL
#undef ZOLVIC_CVT_NONE_TO_YUV
#undef ZOLVIC_CVT_NONE_TO_RGB

namespace {

using cvt::KeysOf;

using OnePlaneRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*)>;
// Takes the key, name and text from the same entry that defined the kernel, so a row cannot name a
// kernel that the list did not define. The trailing comma separates the rows.
#define ZOLVIC_CVT_NONE_ROW(code, op, name, refusal, extra, text, ...) {KeysOf(code), name, text},

// The two macros defined as empty make the separate-plane entries vanish, leaving the one-plane
// rows.
constexpr OnePlaneRow kOnePlaneRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...) ZOLVIC_CVT_NONE_ROW(__VA_ARGS__)
#define ZOLVIC_CVT_TO_RGB_PLANES(...)
#define ZOLVIC_CVT_TO_YUV_PLANES(...)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};
#undef ZOLVIC_CVT_NONE_ROW

using ToRgbRow = ZolvicKernelRow4<int(const ZolvicMat*, const ZolvicMat*, ZolvicMat*, int)>;
using ToYuvRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, ZolvicMat*, int)>;

// Separate-plane entries have no `refusal` field, so `text` is the fifth field here and the sixth
// in the one-plane macro.
#define ZOLVIC_CVT_NONE_SEP_ROW(code, op, name, extra, text, ...) {cvt::KeysOf(code), name, text},
constexpr ToRgbRow kToRgbRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...)
#define ZOLVIC_CVT_TO_RGB_PLANES(...) ZOLVIC_CVT_NONE_SEP_ROW(__VA_ARGS__)
#define ZOLVIC_CVT_TO_YUV_PLANES(...)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};

// These rows take one source and two destinations, the reverse of the table above, so a kernel
// listed under the wrong direction does not fit the row's function type.
constexpr ToYuvRow kToYuvRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...)
#define ZOLVIC_CVT_TO_RGB_PLANES(...)
#define ZOLVIC_CVT_TO_YUV_PLANES(...) ZOLVIC_CVT_NONE_SEP_ROW(__VA_ARGS__)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};
#undef ZOLVIC_CVT_NONE_SEP_ROW

}  // namespace

// The dispatchers refuse a null matrix, then hand the kernel their arguments in their order.
int ZolvicCvtcolorNone(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorNone"};
  if (AnyNull(src, dst)) return FailNull(site);
  return cvt::ConvertOnePlane(kOnePlaneRows, src, dst, code, site);
}

int ZolvicCvtcolorYUVToRGBNone(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code,
                               int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToRGBNone"};
  if (AnyNull(y, uv, rgb)) return FailNull(site);
  return cvt::ConvertYuvToRgb(kToRgbRows, y, uv, rgb, code, threads, site);
}

int ZolvicCvtcolorRGBToYUVNone(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                               int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorRGBToYUVNone"};
  if (AnyNull(rgb, y, uv)) return FailNull(site);
  return cvt::ConvertRgbToYuv(kToYuvRows, rgb, y, uv, code, threads, site);
}

int ZolvicCvtcolorYUVToYUVNone(ZolvicMat* src_y, ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, ZolvicCvtCode code, int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToYUVNone"};
  if (AnyNull(src_y, src_uv, dst_y, dst_uv)) return FailNull(site);
  // The 16-bit kernel is a template argument, so its signature must stay the one that
  // ConvertYuvToYuv expects.
  return cvt::ConvertYuvToYuv<cvt::PortableCores, YUVSepCvtI420ToP010U16None>(
      src_y, src_uv, dst_y, dst_uv, code, threads, site);
}

}  // namespace zolvic
