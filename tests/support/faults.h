// Faults that a test injects through the stand-ins.
#pragma once

#include <string>

namespace zolvic {

// Arms faults, and disarms each one that it armed as it goes out of scope: whether the test
// passes, fails or leaves early, nothing stays armed for the cases that follow. Guards of
// different faults nest.
class FaultGuard {
 public:
  FaultGuard() = default;
  ~FaultGuard() { Disarm(); }
  FaultGuard(FaultGuard&) = delete;
  FaultGuard& operator=(FaultGuard&) = delete;

  // As the stand-ins' functions of the same names.
  void FailClCall(int nth, const std::string& function = "");
  void FailDspCall(int nth, int count = 1);
  void StallDspCall(int nth, int count, int milliseconds);
  void FailIonAllocation(int nth);
  void RefuseDsp();
  void RefuseIonDevice();

  void Disarm();

 private:
  enum Fault : unsigned {
    kClCall = 1,
    kDspCall = 2,
    kIonAllocation = 4,
    kDspRefusal = 8,
    kIonDeviceRefusal = 16,
    kDspStall = 32,
  };

  unsigned armed_ = 0;
};

}  // namespace zolvic
