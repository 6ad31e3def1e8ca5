// The calls of the ION allocator that the library uses. Failures are negative errno values.
#pragma once

#include <cstddef>

extern "C" {

int ion_open();
int ion_close(int device);
int ion_alloc_fd(int device, size_t length, size_t align, unsigned heap_mask, unsigned flags,
                 int* buffer);
}
