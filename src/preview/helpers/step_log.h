// For a step whose failure makes a frame worse, but does not end its job.
#pragma once

#include "basic/utils/log.h"
#include "zolvic/types.h"

// Calls `step` with the arguments, and logs its name and status unless that is ZOLVIC_OK.
#define LOGGED_STEP(tag, step, ...)                                            \
  do {                                                                         \
    if (const int step_status = step(__VA_ARGS__); step_status != ZOLVIC_OK) { \
      LOG_ERROR_HERE(tag, "Err: " #step "() err with (%d)!\n", step_status);   \
    }                                                                          \
  } while (false)
