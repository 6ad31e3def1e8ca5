#include "support/faults.h"

#include <adreno/adreno_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>
#include <ion/ion_stand_in.h>

namespace zolvic {

void FaultGuard::FailClCall(int nth, const std::string& function) {
  armed_ |= kClCall;
  stand_in::FailClCall(nth, function);
}

void FaultGuard::FailDspCall(int nth, int count) {
  armed_ |= kDspCall;
  stand_in::FailDspCall(nth, count);
}

void FaultGuard::StallDspCall(int nth, int count, int milliseconds) {
  armed_ |= kDspStall;
  stand_in::StallDspCall(nth, count, milliseconds);
}

void FaultGuard::FailIonAllocation(int nth) {
  armed_ |= kIonAllocation;
  stand_in::FailIonAllocation(nth);
}

void FaultGuard::RefuseDsp() {
  armed_ |= kDspRefusal;
  stand_in::RefuseDsp(true);
}

void FaultGuard::RefuseIonDevice() {
  armed_ |= kIonDeviceRefusal;
  stand_in::RefuseIonDevice(true);
}

void FaultGuard::Disarm() {
  // An nth of 0 switches a counted fault off, while the refusals take false.
  if (armed_ & kClCall) stand_in::FailClCall(0);
  if (armed_ & kDspCall) stand_in::FailDspCall(0);
  if (armed_ & kIonAllocation) stand_in::FailIonAllocation(0);
  if (armed_ & kDspRefusal) stand_in::RefuseDsp(false);
  if (armed_ & kIonDeviceRefusal) stand_in::RefuseIonDevice(false);
  if (armed_ & kDspStall) stand_in::StallDspCall(0, 0, 0);
  // With the flags cleared, a second Disarm does nothing, and the guard can be armed again.
  armed_ = 0;
}

}  // namespace zolvic
