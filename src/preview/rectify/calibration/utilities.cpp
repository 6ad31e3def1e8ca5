/*
 * Turns a calibration by a quarter, passing its stereo rotation through Euler angles and back, and
 * supplies small helpers for matrix copies, memory, and version and time texts.
 */
#include "preview/rectify/calibration/utilities.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "basic/utils/memory.h"
#include "basic/utils/version.h"

namespace zolvic::rectify {

void rotateCalibration90(stCalibRemapInfo* info) {
  for (const ZolvicImg* matrix : {info->kMain, info->kAux}) {
    double* k = Doubles(matrix);
    std::swap(k[0], k[4]);
    // The old y becomes x, and y counts from the far edge: at width 640, (300, 200) becomes (200,
    // 339). This needs the unturned width, so the sizes are swapped only afterwards.
    k[2] = std::exchange(k[5], info->calibSize.w - 1.0 - k[2]);
  }
  for (ZolvicSize* size : {&info->mainSize, &info->auxSize, &info->calibSize}) {
    std::swap(size->w, size->h);
  }
  info->tStereo[0] = std::exchange(info->tStereo[1], -info->tStereo[0]);

  double ax = 0;
  double ay = 0;
  double az = 0;
  rotationToEuler(Doubles(info->rStereo), &ax, &ay, &az);
  // The x and y angles trade places with the same sign change as the translation, and z stays. If
  // an angle exceeds 1 radian, `rectAux` receives `rStereo` unturned.
  if (eulerToRotation(Doubles(info->rectAux), ay, -ax, az) != 0) {
    std::copy_n(Doubles(info->rStereo), 9, Doubles(info->rectAux));
  }
}

void rotationToEuler(const double* R, double* ax, double* ay, double* az) {
  const auto angle = [](double y, double x) { return static_cast<float>(std::atan2(y, x)); };
  const double cos_y = std::hypot(R[0], R[3]);
  // Near the lock the entries normally read for x and z are almost 0 and their angles meaningless,
  // so x takes the whole turn and z becomes 0.
  const bool locked = cos_y < 1e-6;  // The turns about x and z are then the same turn.
  *ax = locked ? angle(-R[5], R[4]) : angle(R[7], R[8]);
  *ay = angle(-R[6], cos_y);
  *az = locked ? 0 : angle(R[3], R[0]);
}

int eulerToRotation(double* R, float ax, float ay, float az) {
  // Written as a negation so that an angle that is not a number is refused too.
  if (!(std::abs(ax) <= 1 && std::abs(ay) <= 1 && std::abs(az) <= 1)) return 4;
  const auto turn = [](double angle) { return std::pair(std::cos(angle), std::sin(angle)); };
  const auto [cx, sx] = turn(ax);
  const auto [cy, sy] = turn(ay);
  const auto [cz, sz] = turn(az);
  const double rows[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                             {-sy, cy * sx, cy * cx}};
  std::memcpy(R, rows, sizeof rows);
  return 0;
}

// The caller owns the clones. Pointers already in `copies` are overwritten, not released.
void copyCameraMatrices(const stCalibRemapInfo* info, std::array<ZolvicImg*, 4>& copies) {
  copies = {ZolvicCloneImg(info->kMain), ZolvicCloneImg(info->kAux), ZolvicCloneImg(info->kMain2),
            ZolvicCloneImg(info->kAux2)};
}

void deleteMapImages(std::array<ZolvicImg*, 4>& images) {
  for (ZolvicImg*& image : images) ZolvicDeleteImg(&image);
}

void* memAllocate(uint32_t size) { return ZolvicAllocate(size); }

void memDeleteAllocate(void** block) {
  // The caller's pointer is cleared before the block is freed, so it does not keep the old
  // address.
  if (block) ZolvicFree(std::exchange(*block, nullptr));
}

void calibFormatVersion(char* dst) { std::copy_n("01.00.02", 8, dst); }

void calibDateTimeText(char* date, char* time) {
  // Eight characters and the terminator; both buffers need this room.
  constexpr size_t kTextSize = 9;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(date, kTextSize, "%Y%m%d", &utc);
  // The hour does not wrap or move the date: 20:00 UTC reads 28:00:00 on the same day. The
  // remainders hold each field to two digits, so the text fits.
  std::snprintf(time, kTextSize, "%02u:%02u:%02u", (utc.tm_hour + 8U) % 100, utc.tm_min % 100U,
                utc.tm_sec % 100U);
}

void time_usecase() {
  double start = 0;
  double end = 0;
  ZolvicGetTime(&start);
  ZolvicGetTime(&end);
  LOG_INFO("time_usecase", "%s use %.2fms\n", "test", end - start);
}

}  // namespace zolvic::rectify
