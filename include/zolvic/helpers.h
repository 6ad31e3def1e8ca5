// General-purpose helpers. They keep no state and run on the calling thread. Pitches are in bytes,
// and those that return a status log why they return -1.
#pragma once

#include <cstdint>

#include "zolvic/types.h"

// Bare planes, whose extents the caller guarantees.

// Equal pitches copy pitch x rows bytes in one block, so the padding of every row, the last one
// included, goes along. Always returns 0: a missing plane is logged and nothing is copied.
ZOLVIC_API int ImgCrop(uint8_t* src, uint8_t* dst, int rows, int row_bytes, int src_pitch,
                       int dst_pitch);

// Rounds up to a multiple of 2^log2_align, and to at least that.
ZOLVIC_API int QxGetStrideAlign(int value, int log2_align);

// The focus is the touch point, else the centre of the face, whichever first lies in the image
// (its right and bottom edges count). With neither it is the image's centre and the result -1.
ZOLVIC_API int ParseTpAndFaceRect(int touch_x, int touch_y, int face_x, int face_y, int face_w,
                                  int face_h, int width, int height, ZolvicPoint& focus);

// The first byte of each pair is U.
ZOLVIC_API int SepUV(uint8_t* uv, int uv_rows, int uv_row_bytes, int uv_pitch, uint8_t* u,
                     int u_rows, int u_cols, int u_pitch, uint8_t* v, int v_rows, int v_cols,
                     int v_pitch);
ZOLVIC_API int MergeUV(uint8_t* u, int u_rows, int u_cols, int u_pitch, uint8_t* v, int v_rows,
                       int v_cols, int v_pitch, uint8_t* uv, int uv_rows, int uv_row_bytes,
                       int uv_pitch);

// The person mask's input: reduces the NV12 frame `src` into `scratch`, converts that into `rgb`,
// both 256 x 256, and writes the first 256 rows of 768 bytes of `rgb` to `out`, scaled to 0..1.
// Always returns 0: the steps' statuses are not examined.
ZOLVIC_API int YUV_Resize_CVT2RGB_Normalization(ZolvicImg* src, ZolvicImg* scratch, ZolvicImg* rgb,
                                                float* out);

// The first planes of whole images.

// `dst` is as wide as `src` and no higher.
ZOLVIC_API int ZolvicImgCrop(ZolvicImg* src, ZolvicImg* dst);

// The width of `uv` counts bytes.
ZOLVIC_API int ZolvicSepUV(ZolvicImg* uv, ZolvicImg* u, ZolvicImg* v);
ZOLVIC_API int ZolvicMergeUV(ZolvicImg* u, ZolvicImg* v, ZolvicImg* uv);

// From RGB or planar RGB to all three planes of planar RGB.
ZOLVIC_API int ZolvicCvtcolorRGBToPlaneRGB(ZolvicImg* src, ZolvicImg* dst);

// Turns an 8-bit plane clockwise by 90, 180 or 270 degrees into another.
ZOLVIC_API int ImageRotation(ZolvicImg* src, ZolvicImg* dst, int angle);

// Ordering and searching.

// By x, then y; and by y, then x.
ZOLVIC_API bool compX(const ZolvicPoint3D& a, const ZolvicPoint3D& b);
ZOLVIC_API bool compY(const ZolvicPoint3D& a, const ZolvicPoint3D& b);

// Where the 16 bytes of `pattern` first occur in `text`, or -1.
ZOLVIC_API int calKMP(const char* text, int text_len, const char* pattern);

// Debug views.

// 0 to 255 run from red through yellow, green and cyan to blue.
ZOLVIC_API void Gray2FalseColorRGB(ZolvicImg* gray, ZolvicImg* rgb);

// Pastes the grey `inset` into a 4:2:0 frame, clipped to it. Its corner (`pos` on both axes) and
// its size are fractions of the frame's. Always returns 0; a failure leaves the frame as it is.
ZOLVIC_API int MergeShowImg(ZolvicImg* inset, ZolvicImg* y, ZolvicImg* u, ZolvicImg* v, float pos,
                            float w_ratio, float h_ratio);
ZOLVIC_API int MergeShowImg(ZolvicImg* inset, ZolvicImg* nv12, float pos, float w_ratio,
                            float h_ratio);

// Sets the pixels within `r` of (x, y) on both axes to 255.
ZOLVIC_API int DrawRect(ZolvicImg* img, int x, int y, int r);

// Dumps. A name or suffix that holds a "/" or is too long for a file name writes nothing. The
// arguments called `spare` are not read.

// Appends a line feed, the label and the 256 counts, each followed by a comma. Always returns 0.
ZOLVIC_API int saveHist2CSVFile(ZolvicImg* img, const char* path, const char* label);

// NV12 or NV21, taken as full range.
ZOLVIC_API int SaveYuvToBmp(const char* path, ZolvicImg* yuv);

// To /sdcard/DCIM/camera/<name>_<seconds>.bmp. The grey bitmap is as wide as the pitch.
ZOLVIC_API void DumpRGBImage(char* spare, ZolvicImg* rgb, const char* name, bool enable,
                             const char* spare2);
ZOLVIC_API void DumpGrayImage(char* spare, ZolvicImg* gray, const char* name, bool enable,
                              const char* spare2);

// To /data/vendor/camera/<name>_<seconds>_<suffix>.bmp. `normalise` stretches the largest value to
// 255, and `crop` leaves the rows' padding out.
ZOLVIC_API void DumpGrayImage(char* spare, ZolvicImg* gray, const char* name, const char* suffix,
                              bool normalise, bool crop);

// A scrambler, not a safeguard: the first 256 bytes of the RC4 key stream, applied over and over.

// The same operation, in place. Without a key (`key_len` below 1) the data stays as it is.
ZOLVIC_API void ZolvicEnCodeData(uint8_t* data, int len, const char* key, int key_len);
ZOLVIC_API void ZolvicDeCodeData(uint8_t* data, int len, const char* key, int key_len);

// Its steps, in order. Both tables hold 256 bytes.
ZOLVIC_API void ZolvicInitSbox(uint8_t* state);
ZOLVIC_API void ZolvicKeyExpansion(uint8_t* key_table, const char* key, int key_len);
ZOLVIC_API void ZolvicUpsetSbox(uint8_t* state, const uint8_t* key_table);
ZOLVIC_API void ZolvicDataProcess(uint8_t* state, uint8_t* data, int len);
