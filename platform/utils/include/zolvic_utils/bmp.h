// The bitmap writers of the phone's utility library. Rows are tight, top row first.
#pragma once

#include <cstdint>

extern "C" {

// Both return 0, or -1 when the file cannot be written.
int SaveBmp(const char* path, const uint8_t* bgr, int width, int height);
int SaveBmp8BitDefPal(const char* path, const uint8_t* gray, int width, int height);
}
