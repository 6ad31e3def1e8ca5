/*
 * Tags that name the source of a log message; being `inline`, each is one object shared by all the
 * sources that include it.
 */
#pragma once

namespace zolvic::helpers {

inline constexpr char kGeneralTag[] = "GPFunc";
inline constexpr char kProcTag[] = "DUZ_Preview_Proc";
inline constexpr char kCommTag[] = "DUZ_Preview_Comm";
inline constexpr char kDumpTag[] = "DUZ_Preview_Dump";
inline constexpr char kFocusTag[] = "DUZ_PreviewBokeh";
inline constexpr char kPlanarTag[] = "DUZ_RGB2PlaneRGB";

}  // namespace zolvic::helpers
