// OpenCL 2.0 with the Adreno extensions that the library uses.
#pragma once

#define CL_TARGET_OPENCL_VERSION 200
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS  // clCreateImage2D and clCreateImage3D.
#include <CL/cl.h>
#include <CL/cl_ext.h>

// Context properties; of each hint's three values, the next lower numbers are normal and high.
inline constexpr cl_context_properties CL_CONTEXT_PERF_HINT_QCOM = 0x40C2;
inline constexpr cl_context_properties CL_PERF_HINT_LOW_QCOM = 0x40C5;
inline constexpr cl_context_properties CL_CONTEXT_PRIORITY_HINT_QCOM = 0x40C9;
inline constexpr cl_context_properties CL_PRIORITY_HINT_LOW_QCOM = 0x40CC;

// 4:2:0 images of 10-bit samples. The two planes of a P010 image are images of their own, made
// with it as their memory object and with its size.
inline constexpr cl_channel_type kClUnorm10 = 0x415D;
inline constexpr cl_channel_order kClOrderTp10 = 0x414B;
inline constexpr cl_channel_order kClOrderP010 = 0x413C;
inline constexpr cl_channel_order kClOrderP010Y = 0x413D;
inline constexpr cl_channel_order kClOrderP010Uv = 0x413E;
inline constexpr int kClP010RowAlign = 32;  // The chroma starts at a multiple of this many rows.
