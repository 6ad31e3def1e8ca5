// The functions of the format table's rows: each lays out, lays over, views or describes one
// format by its geometry, and reports under its own name.
#pragma once

#include "basic/mat/core/img.h"

namespace zolvic {

// Gives each format family the same four operations: create and init set up an image header from a
// size and a pitch, and two conversions go between image and matrix headers. ZolvicGetMat and
// ZolvicGetImg reach the conversions through the row that ImgFormatRow finds for a format code.
// The conversions share one signature per direction in all families, while create and init differ
// for the numeric one. ZolvicImgGeometry can stay incomplete here, since a reference parameter
// needs no more.
struct ZolvicImgGeometry;

// The geometry of a format code's row; false when no row has the code.
bool GeometryOfCode(uint32_t code, ZolvicImgGeometry& geometry);

// There is no argument for pixel storage here; a caller who has the pixels already uses the init
// function, which takes `data`. `pitch` is a float, so it can carry a fraction that the int32_t
// pitch of a matrix cannot.
int img_gray_create(ZolvicImg* img, int width, int height, float pitch);
int img_gray_init(ZolvicImg* img, int width, int height, void* data, float pitch);
// When ZolvicGetMat calls this through the row, `mat` has just been cleared, so a field left unset
// reads as zero. A mem_info written here is replaced by the image's after success, and any status
// but ZOLVIC_OK makes ZolvicGetMat return null.
int img_gray_2_mat(const ZolvicImg* img, ZolvicMat* mat);
// No format code is passed and a matrix header has no field for one, so the choice of function
// alone says which format `img` is to describe.
int mat_2_gray_img(const ZolvicMat* mat, ZolvicImg* img);

int img_nv12_create(ZolvicImg* img, int width, int height, float pitch);
int img_nv12_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_nv12_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_nv12_img(const ZolvicMat* mat, ZolvicImg* img);

// The signatures match those of the nv12 family, so a row that mixes functions of the two still
// compiles.
int img_nv21_create(ZolvicImg* img, int width, int height, float pitch);
int img_nv21_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_nv21_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_nv21_img(const ZolvicMat* mat, ZolvicImg* img);

int img_i420_create(ZolvicImg* img, int width, int height, float pitch);
int img_i420_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_i420_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_i420_img(const ZolvicMat* mat, ZolvicImg* img);

int img_nv1216_create(ZolvicImg* img, int width, int height, float pitch);
int img_nv1216_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_nv1216_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_nv1216_img(const ZolvicMat* mat, ZolvicImg* img);

int img_nv2116_create(ZolvicImg* img, int width, int height, float pitch);
int img_nv2116_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_nv2116_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_nv2116_img(const ZolvicMat* mat, ZolvicImg* img);

int img_i42016_create(ZolvicImg* img, int width, int height, float pitch);
int img_i42016_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_i42016_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_i42016_img(const ZolvicMat* mat, ZolvicImg* img);

int img_p010_create(ZolvicImg* img, int width, int height, float pitch);
int img_p010_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_p010_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_p010_img(const ZolvicMat* mat, ZolvicImg* img);

int img_rgb_create(ZolvicImg* img, int width, int height, float pitch);
int img_rgb_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_rgb_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_rgb_img(const ZolvicMat* mat, ZolvicImg* img);

int img_prgb_create(ZolvicImg* img, int width, int height, float pitch);
int img_prgb_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_prgb_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_prgb_img(const ZolvicMat* mat, ZolvicImg* img);

int img_raw_create(ZolvicImg* img, int width, int height, float pitch);
int img_raw_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_raw_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_raw_img(const ZolvicMat* mat, ZolvicImg* img);

int img_mipirawpack10_create(ZolvicImg* img, int width, int height, float pitch);
int img_mipirawpack10_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_mipirawpack10_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_mipirawpack10_img(const ZolvicMat* mat, ZolvicImg* img);

int img_mipirawunpack8_create(ZolvicImg* img, int width, int height, float pitch);
int img_mipirawunpack8_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_mipirawunpack8_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_mipirawunpack8_img(const ZolvicMat* mat, ZolvicImg* img);

int img_mipirawunpack16_create(ZolvicImg* img, int width, int height, float pitch);
int img_mipirawunpack16_init(ZolvicImg* img, int width, int height, void* data, float pitch);
int img_mipirawunpack16_2_mat(const ZolvicImg* img, ZolvicMat* mat);
int mat_2_mipirawunpack16_img(const ZolvicMat* mat, ZolvicImg* img);

// `channels`, `elem_type` and `planar` are neighbouring ints, so swapped arguments compile without
// an error. The longer signature does not fit a function pointer for the other families' create.
int numeric_img_create(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                       float pitch);
int numeric_img_init(ZolvicImg* img, ZolvicSize size, int channels, int elem_type, int planar,
                     void* data, float pitch);
int img_numeric_2_mat(const ZolvicImg* img, ZolvicMat* mat);
// Channels, element type and layout are fields of the matrix, so the extra arguments of
// numeric_img_create are not needed.
int mat_2_numeric_img(const ZolvicMat* mat, ZolvicImg* img);

}  // namespace zolvic
