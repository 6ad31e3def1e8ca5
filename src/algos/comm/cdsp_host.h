// A session with the DSP library of an algorithm library. Calls may overlap.
#pragma once

#include "basic/runtime/hexagon/session.h"

namespace zolvic {

// An operation's name travels padded with zeros to this size.
inline constexpr size_t kAlgoCdspNameBytes = 256;

struct AlgoCdspHost {
  uint64_t remote_handle;
  CdspOpen* open;
  CdspClose* close;
  CdspInvoke* invoke;
};

// Null when the library cannot be opened.
AlgoCdspHost* AlgoCdspHostInit(const char* uri, CdspOpen* open, CdspClose* close,
                               CdspInvoke* invoke);
int AlgoCdspHostUnit(AlgoCdspHost* host);

// Runs an operation on registered matrices and waits for it.
int AlgoCdspHostCall(AlgoCdspHost* host, MatList in, MatList out, const char* name, void* param,
                     int param_len);

}  // namespace zolvic
