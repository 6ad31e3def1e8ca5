// A session with the DSP library of an algorithm library. Calls may overlap.
#pragma once

#include <initializer_list>
#include <iterator>

#include "basic/runtime/hexagon/session.h"

namespace zolvic {

// The matrices of one side of a call, as a parameter: {&src, &mask}, or an array and its count.
class MatList {
 public:
  MatList(const ZolvicMat* const* mats, size_t count) : mats_(mats), count_(count) {}
  MatList(std::initializer_list<const ZolvicMat*> mats) : MatList(std::data(mats), mats.size()) {}

  const ZolvicMat* const* begin() const { return mats_; }
  const ZolvicMat* const* end() const { return mats_ + count_; }
  size_t size() const { return count_; }

 private:
  const ZolvicMat* const* mats_;
  size_t count_;
};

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
