#include "basic/mat/core/img_format_entries.h"

namespace zolvic {
namespace {

int CreateOf(uint32_t code, ZolvicImg* img, int width, int height, float pitch) {
  if (!img) return FailNull();
  return CreateImg(*img, {width, height}, 1, {code, -1}, -1, pitch);
}

int InitOf(uint32_t code, ZolvicImg* img, int width, int height, void* data, float pitch) {
  if (!img) return FailNull();
  return InitImg(*img, {width, height}, 1, {code, -1}, -1, data, pitch);
}

int ViewOfImg(const ZolvicImg* img, ZolvicMat* mat) {
  if (!img || !mat) return FailNull();
  return ZolvicGetMat(img, mat) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
}

int ViewOfMat(const ZolvicMat* mat, uint32_t code, ZolvicImg* img) {
  if (!mat || !img) return FailNull();
  return ZolvicGetImg(mat, img, code) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
}

}  // namespace

int img_gray_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_GRAY, img, width, height, pitch);
}

int img_gray_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_GRAY, img, width, height, data, pitch);
}

int img_gray_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_gray_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_GRAY, img);
}

int img_nv12_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_NV12, img, width, height, pitch);
}

int img_nv12_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_NV12, img, width, height, data, pitch);
}

int img_nv12_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_nv12_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_NV12, img);
}

int img_nv21_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_NV21, img, width, height, pitch);
}

int img_nv21_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_NV21, img, width, height, data, pitch);
}

int img_nv21_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_nv21_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_NV21, img);
}

int img_i420_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_I420, img, width, height, pitch);
}

int img_i420_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_I420, img, width, height, data, pitch);
}

int img_i420_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_i420_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_I420, img);
}

int img_nv1216_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_NV1216, img, width, height, pitch);
}

int img_nv1216_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_NV1216, img, width, height, data, pitch);
}

int img_nv1216_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_nv1216_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_NV1216, img);
}

int img_nv2116_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_NV2116, img, width, height, pitch);
}

int img_nv2116_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_NV2116, img, width, height, data, pitch);
}

int img_nv2116_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_nv2116_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_NV2116, img);
}

int img_i42016_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_I42016, img, width, height, pitch);
}

int img_i42016_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_I42016, img, width, height, data, pitch);
}

int img_i42016_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_i42016_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_I42016, img);
}

int img_p010_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_P010, img, width, height, pitch);
}

int img_p010_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_P010, img, width, height, data, pitch);
}

int img_p010_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_p010_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_P010, img);
}

int img_rgb_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_RGB, img, width, height, pitch);
}

int img_rgb_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_RGB, img, width, height, data, pitch);
}

int img_rgb_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_rgb_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_RGB, img);
}

int img_prgb_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_PRGB, img, width, height, pitch);
}

int img_prgb_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_PRGB, img, width, height, data, pitch);
}

int img_prgb_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_prgb_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_PRGB, img);
}

int img_raw_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_RAW, img, width, height, pitch);
}

int img_raw_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_RAW, img, width, height, data, pitch);
}

int img_raw_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_raw_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_RAW, img);
}

int img_mipirawpack10_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_MIPIRAWPACK10, img, width, height, pitch);
}

int img_mipirawpack10_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_MIPIRAWPACK10, img, width, height, data, pitch);
}

int img_mipirawpack10_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_mipirawpack10_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_MIPIRAWPACK10, img);
}

int img_mipirawunpack8_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_MIPIRAWUNPACK8, img, width, height, pitch);
}

int img_mipirawunpack8_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_MIPIRAWUNPACK8, img, width, height, data, pitch);
}

int img_mipirawunpack8_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_mipirawunpack8_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_MIPIRAWUNPACK8, img);
}

int img_mipirawunpack16_create(ZolvicImg* img, int width, int height, float pitch) {
  return CreateOf(ZOLVIC_IMG_MIPIRAWUNPACK16, img, width, height, pitch);
}

int img_mipirawunpack16_init(ZolvicImg* img, int width, int height, void* data, float pitch) {
  return InitOf(ZOLVIC_IMG_MIPIRAWUNPACK16, img, width, height, data, pitch);
}

int img_mipirawunpack16_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

int mat_2_mipirawunpack16_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_MIPIRAWUNPACK16, img);
}

int numeric_img_create(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                       float pitch) {
  if (!img) return FailNull();
  return CreateImg(*img, size, channels, {ZOLVIC_IMG_NUMERIC, elem_type}, planar, pitch);
}

int numeric_img_init(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                     void* data, float pitch) {
  if (!img) return FailNull();
  return InitImg(*img, size, channels, {ZOLVIC_IMG_NUMERIC, elem_type}, planar, data, pitch);
}

int img_numeric_2_mat(const ZolvicImg* img, ZolvicMat* mat) { return ViewOfImg(img, mat); }

// The matrix gives the type, channels and layout of the code.
int mat_2_numeric_img(const ZolvicMat* mat, ZolvicImg* img) {
  return ViewOfMat(mat, ZOLVIC_IMG_NUMERIC, img);
}

}  // namespace zolvic
