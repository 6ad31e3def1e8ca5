// Lets a test count ION allocations and make them fail.
#pragma once

#include <functional>

namespace stand_in {

// Makes the nth allocation from now fail, once; 1 is the next one and 0 none.
void FailIonAllocation(int nth);

// Makes ion_open fail until it is called with false.
void RefuseIonDevice(bool refuse);

// The next ion_open runs `hold` before it opens the device; a test can keep it there.
void HoldNextIonOpen(std::function<void()> hold);

// Allocations asked for since the process began.
int IonAllocationCount();

// Descriptors that the allocator holds for buffers lent or kept for reuse; on the phone they are
// the kernel's, not the process's.
int IonPoolDescriptors();

}  // namespace stand_in
