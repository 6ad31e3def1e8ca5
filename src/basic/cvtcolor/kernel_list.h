// The conversions that both CPU back ends carry, for each back end to define its kernels and
// rows from: a file that includes this one defines the three macros below, and each line becomes
// what they make of it. It has no guard, as each table includes it again.
//
// A one-plane conversion: the code; the operation, a member of each back end's kernels; then for
// the portable back end and for NEON the kernel's name, how it meets a null matrix and its row's
// text. The portable kernel also gives its extra arguments: its NV21 ones to BGR and RGB log a
// refusal of their matrices' dimensions instead of reporting it.
//
// A separate-plane conversion to RGB or from RGB: the code; the band operation; the portable
// kernel's name, its extra arguments and its row's text; then NEON's launcher, its band kernel and
// its row's text.

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_BGR2I420, (template RgbToFrame<kBgr, kI420>), CvtBgrToI420U8C,
                     RefuseNull, (), "Convert BRG to I420 none impl", CvtBgrToI420U8Neon, LogNull,
                     "Convert BRG to I420 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_BGR2NV12, (template RgbToFrame<kBgr, kNv12>), CvtBgrToNv12U8C,
                     RefuseNull, (), "Convert BRG to NV12 none impl", CvtBgrToNv12U8Neon,
                     RefuseNull, "Convert BRG to NV12 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_BGR2NV21, (template RgbToFrame<kBgr, kNv21>), CvtBgrToNv21U8C,
                     RefuseNull, (), "Convert BRG to NV21 none impl", CvtBgrToNv21U8Neon,
                     RefuseNull, "Convert BRG to NV21 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_RGB2NV12, (template RgbToFrame<kRgb, kNv12>), CvtRgbToNv12U8C,
                     RefuseNull, (), "Convert RGB to NV12 none impl", CvtRgbToNv12U8Neon,
                     RefuseNull, "Convert RGB to NV12 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_RGB2NV21, (template RgbToFrame<kRgb, kNv21>), CvtRgbToNv21U8C,
                     RefuseNull, (), "Convert RGB to NV21 none impl", CvtRgbToNv21U8Neon,
                     RefuseNull, "Convert RGB to NV21 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_BGR2GRAY, (BgrToGray), CvtBgrToGrayU8C, RefuseNull, (),
                     "Convert BRG to Gray none impl", CvtBgrToGrayU8Neon, RefuseNull,
                     "Convert BRG to Gray neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_I4202BGR, (template FrameToRgb<kI420, kBgr>), CvtI420ToBgrU8C,
                     LogNull, (), "Convert I420 to BGR none impl", CvtI420ToBgrU8Neon, LogNull,
                     "Convert I420 to BGR neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV122BGR, (template FrameToRgb<kNv12, kBgr>), CvtNv12ToBgrU8C,
                     RefuseNull, (), "Convert NV12 to BGR none impl", CvtNv12ToBgrU8Neon,
                     RefuseNull, "Convert NV12 to BGR neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV212BGR, (template FrameToRgb<kNv21, kBgr>), CvtNv21ToBgrU8C,
                     RefuseNull, (, cvt::DimsRefusal::kLog), "Convert NV21 to BGR none impl",
                     CvtNv21ToBgrU8Neon, RefuseNull, "Convert NV21 to BGR neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV122RGB, (template FrameToRgb<kNv12, kRgb>), CvtNv12ToRgbU8C,
                     RefuseNull, (), "Convert NV12 to RGB none impl", CvtNv12ToRgbU8Neon,
                     RefuseNull, "Convert NV12 to RGB neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV212RGB, (template FrameToRgb<kNv21, kRgb>), CvtNv21ToRgbU8C,
                     RefuseNull, (, cvt::DimsRefusal::kLog), "Convert NV21 to RGB none impl",
                     CvtNv21ToRgbU8Neon, RefuseNull, "Convert NV21 to RGB neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_GRAY2BGR, (GrayToBgr), CvtGrayToBgrU8C, LogNull, (),
                     "Convert GRAY to BGR none impl", CvtGrayToBgrU8Neon, LogNull,
                     "Convert GRAY to BGR neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV212BGRY, (template FrameToRgb<kNv21, kBgrLuma>), CvtNv21ToBgryU8C,
                     RefuseNull, (), "Convert NV21 to BGRY none impl", CvtNv21ToBgryU8Neon,
                     RefuseNull, "Convert NV21 to BGRY neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV122BGRY, (template FrameToRgb<kNv12, kBgrLuma>), CvtNv12ToBgryU8C,
                     RefuseNull, (), "Convert NV12 to BGRY none impl", CvtNv12ToBgryU8Neon,
                     RefuseNull, "Convert NV12 to BGRY neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV122BGRGRAY, (template FrameToRgb<kNv12, kBgrGray>),
                     CvtNv12ToBgrgrayU8C, RefuseNull, (), "Convert NV12 to BGRGray none impl",
                     CvtNv12ToBgrgrayU8Neon, RefuseNull, "Convert NV12 to BGRGray neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV212BGRGRAY, (template FrameToRgb<kNv21, kBgrGray>),
                     CvtNv21ToBgrgrayU8C, RefuseNull, (), "Convert NV21 to BGRGray none impl",
                     CvtNv21ToBgrgrayU8Neon, RefuseNull, "Convert NV21 to BGRGray neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_P0102NV12, (P010ToNv12), CvtP010ToNv12U16C, RefuseNull, (),
                     "Convert P010 to NV12 none impl", CvtP010ToNv12U16Neon, RefuseNull,
                     "Convert P010 to NV12 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_YUV4442NV12, (template Yuv444ToFrame<kNv12>), CvtYUV444ToNv12None,
                     RefuseNull, (), "Convert YUV444 to NV12 none impl", CvtYUV444ToNv12Neon,
                     RefuseNull, "Convert YUV444 to NV12 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_YUV4442NV21, (template Yuv444ToFrame<kNv21>), CvtYUV444ToNv21None,
                     RefuseNull, (), "Convert YUV444 to NV21 none impl", CvtYUV444ToNv21Neon,
                     RefuseNull, "Convert YUV444 to NV21 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV122YUV444, (template FrameToYuv444<kNv12>), CvtNV12ToYUV444None,
                     RefuseNull, (), "Convert NV12 to YUV444 none impl", CvtNV12ToYUV444Neon,
                     RefuseNull, "Convert NV12 to YUV444 neon impl")

ZOLVIC_CVT_ONE_PLANE(ZOLVIC_CVT_NV212YUV444, (template FrameToYuv444<kNv21>), CvtNV21ToYUV444None,
                     RefuseNull, (), "Convert NV21 to YUV444 none impl", CvtNV21ToYUV444Neon,
                     RefuseNull, "Convert NV21 to YUV444 neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV122RGB, (template YuvToRgbBand<kNv12, kRgb, kVideo>),
                         YUVSepCvtNv12ToRgbU8C, (), "Convert NV12(YUV sep) to RGB none impl",
                         YUVSepCvtNv12ToRgbU8Neon, YUVSepCvtNv12ToRgbU8NeonFunc,
                         "Convert NV12(YUV sep) to RGB neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV212RGB, (template YuvToRgbBand<kNv21, kRgb, kVideo>),
                         YUVSepCvtNv21ToRgbU8C, (, cvt::DimsRefusal::kLog),
                         "Convert NV21(YUV sep) to RGB none impl", YUVSepCvtNv21ToRgbU8Neon,
                         YUVSepCvtNv21ToRgbU8NeonFunc, "Convert NV21(YUV sep) to RGB neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV122RGB_601, (template YuvToRgbBand<kNv12, kRgb, kFull>),
                         YUVSepCvt601Nv12ToRgbU8C, (), "Convert 601 NV12(YUV sep) to RGB none impl",
                         YUVSepCvt601Nv12ToRgbU8Neon, YUVSepCvt601Nv12ToRgbU8NeonFunc,
                         "Convert 601 NV12(YUV sep) to RGB neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV212RGB_601, (template YuvToRgbBand<kNv21, kRgb, kFull>),
                         YUVSepCvt601Nv21ToRgbU8C, (), "Convert 601 NV21(YUV sep) to RGB none impl",
                         YUVSepCvt601Nv21ToRgbU8Neon, YUVSepCvt601Nv21ToRgbU8NeonFunc,
                         "Convert 601 NV21(YUV sep) to RGB neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV122BGR_601, (template YuvToRgbBand<kNv12, kBgr, kFull>),
                         YUVSepCvt601Nv12ToBgrU8C, (), "Convert 601 NV12(YUV sep) to BGR none impl",
                         YUVSepCvt601Nv12ToBgrU8Neon, YUVSepCvt601Nv12ToBgrU8NeonFunc,
                         "Convert 601 NV12(YUV sep) to BGR neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV212BGR_601, (template YuvToRgbBand<kNv21, kBgr, kFull>),
                         YUVSepCvt601Nv21ToBgrU8C, (), "Convert 601 NV21(YUV sep) to BGR none impl",
                         YUVSepCvt601Nv21ToBgrU8Neon, YUVSepCvt601Nv21ToBgrU8NeonFunc,
                         "Convert 601 NV21(YUV sep) to BGR neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV122BGRGRAY_601,
                         (template YuvToRgbBand<kNv12, kBgrGray, kFull>),
                         YUVSepCvt601Nv12ToBgrgrayU8C, (),
                         "Convert 601 NV12(YUV sep) to BGRGRAY none impl",
                         YUVSepCvt601Nv12ToBgrgrayU8Neon, YUVSepCvt601Nv12ToBgrgrayU8NeonFunc,
                         "Convert 601 NV12(YUV sep) to BGRGRAY neon impl")

ZOLVIC_CVT_TO_RGB_PLANES(ZOLVIC_CVT_NV212BGRGRAY_601,
                         (template YuvToRgbBand<kNv21, kBgrGray, kFull>),
                         YUVSepCvt601Nv21ToBgrgrayU8C, (),
                         "Convert 601 NV21(YUV sep) to BGRGRAY none impl",
                         YUVSepCvt601Nv21ToBgrgrayU8Neon, YUVSepCvt601Nv21ToBgrgrayU8NeonFunc,
                         "Convert 601 NV21(YUV sep) to BGRGRAY neon impl")

ZOLVIC_CVT_TO_YUV_PLANES(ZOLVIC_CVT_RGB2NV12, (template RgbToYuvBand<kRgb, kNv12, kVideo>),
                         YUVSepCvtRgbToNv12U8C, (), "Convert RGB to NV12(YUV sep) none impl",
                         YUVSepCvtRgbToNv12U8Neon, YUVSepCvtRgbToNv12U8NeonFunc,
                         "Convert RGB to NV12(YUV sep) neon impl")

ZOLVIC_CVT_TO_YUV_PLANES(ZOLVIC_CVT_RGB2NV21, (template RgbToYuvBand<kRgb, kNv21, kVideo>),
                         YUVSepCvtRgbToNv21U8C, (), "Convert RGB to NV21(YUV sep) none impl",
                         YUVSepCvtRgbToNv21U8Neon, YUVSepCvtRgbToNv21U8NeonFunc,
                         "Convert RGB to NV21(YUV sep) neon impl")

ZOLVIC_CVT_TO_YUV_PLANES(ZOLVIC_CVT_RGB2NV12_601, (template RgbToYuvBand<kRgb, kNv12, kFull>),
                         YUVSepCvt601RgbToNv12U8C, (), "Convert 601 RGB to NV12(YUV sep) none impl",
                         YUVSepCvt601RgbToNv12U8Neon, YUVSepCvt601RgbToNv12U8NeonFunc,
                         "Convert 601 RGB to NV12(YUV sep) neon impl")

ZOLVIC_CVT_TO_YUV_PLANES(ZOLVIC_CVT_RGB2NV21_601, (template RgbToYuvBand<kRgb, kNv21, kFull>),
                         YUVSepCvt601RgbToNv21U8C, (), "Convert 601 RGB to NV21(YUV sep) none impl",
                         YUVSepCvt601RgbToNv21U8Neon, YUVSepCvt601RgbToNv21U8NeonFunc,
                         "Convert 601 RGB to NV21(YUV sep) neon impl")
