/*
 * Gives each fixed format a constant geometry and four small functions with the signatures that
 * the format table stores, which pass that geometry to the shared layout code. The fixed formats
 * thus differ only in their constant; the arithmetic and the checks are those of CreateLaidOut,
 * InitLaidOut, ViewLaidOut and ImgLaidOut. Numeric images have no constant: their type, channels
 * and plane order are checked, packed into the format code and read back from it, so the code in
 * the header is enough to recover the geometry.
 */
#include "basic/mat/core/img_format_entries.h"

#include "basic/mat/core/img_format.h"

namespace zolvic {
namespace {

using Geometry = ZolvicImgGeometry;

constexpr Geometry k_gray = {ZOLVIC_IMG_GRAY, Geometry::kInterleaved};
constexpr Geometry k_nv12 = {ZOLVIC_IMG_NV12, Geometry::kSemiPlanar};
// Same layout as k_nv12; the code alone tells that V comes before U in the pairs.
constexpr Geometry k_nv21 = {ZOLVIC_IMG_NV21, Geometry::kSemiPlanar};
constexpr Geometry k_i420 = {ZOLVIC_IMG_I420, Geometry::kTriPlanar};
constexpr Geometry k_nv1216 = {ZOLVIC_IMG_NV1216, Geometry::kSemiPlanar, ZOLVIC_MAT_U16};
constexpr Geometry k_nv2116 = {ZOLVIC_IMG_NV2116, Geometry::kSemiPlanar, ZOLVIC_MAT_U16};
constexpr Geometry k_i42016 = {ZOLVIC_IMG_I42016, Geometry::kTriPlanar, ZOLVIC_MAT_U16};
constexpr Geometry k_p010 = {ZOLVIC_IMG_P010, Geometry::kSemiPlanar, ZOLVIC_MAT_U16};
constexpr Geometry k_rgb = {ZOLVIC_IMG_RGB, Geometry::kInterleaved, ZOLVIC_MAT_U8, 3};
constexpr Geometry k_prgb = {ZOLVIC_IMG_PRGB, Geometry::kPlanar, ZOLVIC_MAT_U8, 3};
constexpr Geometry k_raw = {ZOLVIC_IMG_RAW, Geometry::kInterleaved};
constexpr Geometry k_mipirawpack10 = {ZOLVIC_IMG_MIPIRAWPACK10, Geometry::kPacked10};
constexpr Geometry k_mipirawunpack8 = {ZOLVIC_IMG_MIPIRAWUNPACK8, Geometry::kInterleaved};
constexpr Geometry k_mipirawunpack16 = {ZOLVIC_IMG_MIPIRAWUNPACK16, Geometry::kInterleaved,
                                        ZOLVIC_MAT_U16};

// A new constant has to be added here too: GeometryOfCode searches nothing else for fixed formats,
// and BytesToLastPixel falls back to the full plane bytes when it finds none.
constexpr Geometry kGeometries[] = {
    k_gray, k_nv12, k_nv21, k_i420, k_nv1216,        k_nv2116,         k_i42016,
    k_p010, k_rgb,  k_prgb, k_raw,  k_mipirawpack10, k_mipirawunpack8, k_mipirawunpack16};

// The numeric rows take the type, channels and planes from their code, which holds no more than
// seven channels, and the header no more than four planes.
int CheckNumeric(int elem_type, int channels, bool planar, CallSite site) {
  if (ElemBytes(elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail", site);
  if (channels < 1 || channels > (planar ? 4 : 7))
    return Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
  return ZOLVIC_OK;
}

// The fields are not masked, so CheckNumeric has to run first or a large value would spill into
// its neighbour. Type 8 with three planar channels adds 0x0B800000 to the base code.
uint32_t NumericCode(int elem_type, int channels, bool planar) {
  return ZOLVIC_IMG_NUMERIC | static_cast<uint32_t>(elem_type) << 20 |
         static_cast<uint32_t>(channels) << 24 | (planar ? 1U << 27 : 0);
}

}  // namespace

// On false `geometry` is left untouched, so the result has to be tested before it is read.
bool GeometryOfCode(uint32_t code, ZolvicImgGeometry& geometry) {
  if (IsNumericCode(code)) {
    geometry = NumericGeometry(code);
    return true;
  }
  for (const Geometry& row : kGeometries) {
    if (row.code == code) {
      geometry = row;
      return true;
    }
  }
  return false;
}

// 100 pixels without a pitch request get rows of 100 bytes; a request of 128 widens them, one of
// 64 changes nothing.
int img_gray_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_gray, img, {width, height}, pitch);
}

int img_gray_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_gray, img, {width, height}, data, pitch);
}

int img_gray_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_gray, img, mat); }

// The image shares the matrix's memory. Type and channels are not compared, so the matrix must
// hold one channel of 8-bit samples.
int mat_2_gray_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_gray, mat, img); }

// 640x480 takes 460800 bytes in one block: 307200 of luma, then 153600 of chroma pairs.
int img_nv12_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_nv12, img, {width, height}, pitch);
}

int img_nv12_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_nv12, img, {width, height}, data, pitch);
}

int img_nv12_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_nv12, img, mat); }

// The height is two thirds of the matrix's rows, so 720 rows give 480 and a chroma plane that
// starts at row 480.
int mat_2_nv12_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_nv12, mat, img); }

int img_nv21_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_nv21, img, {width, height}, pitch);
}

int img_nv21_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_nv21, img, {width, height}, data, pitch);
}

int img_nv21_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_nv21, img, mat); }

int mat_2_nv21_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_nv21, mat, img); }

// With tight rows at 640x480, U starts at byte 307200 and V at 384000, both with rows of 320
// bytes.
int img_i420_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_i420, img, {width, height}, pitch);
}

int img_i420_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_i420, img, {width, height}, data, pitch);
}

// Below the luma each matrix row of 640 bytes holds two chroma rows of 320, so a chroma sample's
// column need not be its matrix column.
int img_i420_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_i420, img, mat); }

int mat_2_i420_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_i420, mat, img); }

// Two bytes a sample double the tight pitch: 640 pixels take 1280 bytes. A requested pitch counts
// bytes, not samples.
int img_nv1216_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_nv1216, img, {width, height}, pitch);
}

int img_nv1216_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_nv1216, img, {width, height}, data, pitch);
}

int img_nv1216_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_nv1216, img, mat);
}

int mat_2_nv1216_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_nv1216, mat, img);
}

int img_nv2116_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_nv2116, img, {width, height}, pitch);
}

int img_nv2116_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_nv2116, img, {width, height}, data, pitch);
}

int img_nv2116_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_nv2116, img, mat);
}

int mat_2_nv2116_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_nv2116, mat, img);
}

// At 640 pixels the tight luma pitch is 1280 bytes and that of U and V 640, which is 320 samples.
int img_i42016_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_i42016, img, {width, height}, pitch);
}

int img_i42016_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_i42016, img, {width, height}, data, pitch);
}

int img_i42016_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_i42016, img, mat);
}

int mat_2_i42016_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_i42016, mat, img);
}

// Laid out just like k_nv1216. Where the ten bits sit within a 16-bit sample plays no part here;
// only the stored code tells the two apart.
int img_p010_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_p010, img, {width, height}, pitch);
}

int img_p010_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_p010, img, {width, height}, data, pitch);
}

int img_p010_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_p010, img, mat); }

int mat_2_p010_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_p010, mat, img); }

int img_rgb_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_rgb, img, {width, height}, pitch);
}

int img_rgb_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_rgb, img, {width, height}, data, pitch);
}

int img_rgb_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_rgb, img, mat); }

int mat_2_rgb_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_rgb, mat, img); }

// 100x50 with tight rows gives three planes of 5000 bytes, each with its own pitch entry of 100.
int img_prgb_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_prgb, img, {width, height}, pitch);
}

int img_prgb_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_prgb, img, {width, height}, data, pitch);
}

int img_prgb_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_prgb, img, mat); }

// The second and third planes are found from pitch times height, so the matrix's channels must lie
// back to back at just that distance.
int mat_2_prgb_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_prgb, mat, img); }

// Lays out exactly as the gray format does; only the stored code differs.
int img_raw_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_raw, img, {width, height}, pitch);
}

int img_raw_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_raw, img, {width, height}, data, pitch);
}

int img_raw_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewLaidOut(k_raw, img, mat); }

int mat_2_raw_img(const ZolvicMat* mat, ZolvicImg* img) { return ImgLaidOut(k_raw, mat, img); }

// Four pixels share five bytes, so 640 pixels take 800 bytes. The division truncates, so only
// widths that are multiples of four come out exact.
int img_mipirawpack10_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_mipirawpack10, img, {width, height}, pitch);
}

int img_mipirawpack10_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_mipirawpack10, img, {width, height}, data, pitch);
}

// Columns of the matrix are bytes, not pixels: 640 pixels appear as 800 unsigned 8-bit elements.
int img_mipirawpack10_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_mipirawpack10, img, mat);
}

int mat_2_mipirawpack10_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_mipirawpack10, mat, img);
}

int img_mipirawunpack8_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_mipirawunpack8, img, {width, height}, pitch);
}

int img_mipirawunpack8_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_mipirawunpack8, img, {width, height}, data, pitch);
}

int img_mipirawunpack8_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_mipirawunpack8, img, mat);
}

int mat_2_mipirawunpack8_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_mipirawunpack8, mat, img);
}

// One 16-bit sample a pixel, so 640 pixels need 1280 bytes.
int img_mipirawunpack16_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateLaidOut(k_mipirawunpack16, img, {width, height}, pitch);
}

int img_mipirawunpack16_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitLaidOut(k_mipirawunpack16, img, {width, height}, data, pitch);
}

int img_mipirawunpack16_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  return ViewLaidOut(k_mipirawunpack16, img, mat);
}

int mat_2_mipirawunpack16_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ImgLaidOut(k_mipirawunpack16, mat, img);
}

int numeric_img_create(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                       float pitch) {
  if (!img) return FailNull();
  // Only 1 means planar; any other value, -1 included, gives interleaved channels.
  ZOLVIC_TRY(CheckNumeric(elem_type, channels, planar == 1, {}));
  return CreateLaidOut(NumericGeometry(NumericCode(elem_type, channels, planar == 1)), img, size,
                       pitch);
}

int numeric_img_init(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                     void* data, float pitch) {
  if (!img) return FailNull();
  ZOLVIC_TRY(CheckNumeric(elem_type, channels, planar == 1, {}));
  *img = {};
  // LayOutPlanes can refuse a pitch before it writes to the header, so the clearing above keeps
  // old plane pointers from surviving a failure.
  return InitLaidOut(NumericGeometry(NumericCode(elem_type, channels, planar == 1)), img, size,
                     data, pitch);
}

int img_numeric_2_mat(const ZolvicImg* img, ZolvicMat* mat) {
  if (!img || !mat) return FailNull();
  const Geometry geometry = NumericGeometry(img->format);
  // The four type bits can hold values up to 15, beyond the ten types of the element table.
  if (ElemBytes(geometry.elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  return ViewLaidOut(geometry, img, mat);
}

// The matrix gives the type, channels and layout of the code.
int mat_2_numeric_img(const ZolvicMat* mat, ZolvicImg* img) {
  if (!mat || !img) return FailNull();
  // The code has three bits for the channels: a matrix with eight would run into the plane bit, so
  // it is refused before the code is built.
  ZOLVIC_TRY(CheckNumeric(mat->type(), mat->channels(), mat->planar(), {}));
  return ImgLaidOut(NumericGeometry(NumericCode(mat->type(), mat->channels(), mat->planar())), mat,
                    img);
}

}  // namespace zolvic
