// The receiving end that the stand-ins for both DSP libraries share. A library is a set of
// decoders: each knows only what is on the wire, and hands plane views to a portable core.
#pragma once

#include <fastrpc/fastrpc.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic/mat/core/mat.h"
#include "basic/runtime/hexagon/wire.h"

namespace zolvic::dsp {

// Ends the call with a failure unless `condition` holds. So does any other exception.
inline void Expect(bool condition) {
  if (!condition) throw std::invalid_argument("refused");
}

// For a core that returns a status.
inline void ExpectOk(int status) { Expect(status == ZOLVIC_OK); }

// One matrix of a call. Every view of it is checked against the length of its buffer.
class Buffer {
 public:
  Buffer(const CdspWireMat& record, const remote_arg& data);

  // With the geometry that a parameter block gives.
  template <typename T>
  PlaneView<T> Plane(int width, int height, int pitch, int channels = 1) const {
    ExpectRows(sizeof(T), width, height, channels, pitch, 0);
    return {reinterpret_cast<T*>(mat_.data), width, height, channels, pitch};
  }

  // With the geometry of its record.
  template <typename T>
  PlaneView<T> Plane() const {
    return PlaneOf<T>(Mat(kElemTypeOf<std::remove_const_t<T>>));
  }
  ZolvicMat Mat(int elem_type) const;

  // As sent, but F32 where the record has no type code.
  int type() const { return mat_.type(); }

 private:
  void ExpectRows(int elem_bytes, int width, int height, int channels, int pitch,
                  int64_t offset) const;

  ZolvicMat mat_{};
};

struct Call {
  // The parameter block, which must have the size of `Block`, in a call with these many matrices.
  template <typename Block>
  Block Params(size_t inputs, size_t outputs) const {
    Expect(in.size() == inputs && out.size() == outputs);
    return Params<Block>();
  }

  template <typename Block>
  Block Params() const {
    Block block;
    Expect(params.buffer.bytes == sizeof block);
    std::memcpy(&block, params.buffer.data, sizeof block);
    return block;
  }

  std::vector<Buffer> in;
  std::vector<Buffer> out;
  remote_arg params;
};

struct Operation {
  const char* name;
  std::function<void(const Call&)> decode;
};

// A constant of this type adds its operations to the library that it is linked into.
struct Operations {
  Operations(std::initializer_list<Operation> operations);
};

// Working memory that a library keeps from one call to the next: a call takes a block of its spares
// and gives it back when it ends, so that only a call that needs more than the spares hold, or one
// that runs beside another, allocates. The spares go with the library's last session. A block's
// content on entry is whatever the call before left.
class Scratch {
 public:
  explicit Scratch(size_t bytes);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  uint8_t* data() const { return block_.get(); }

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t bytes_ = 0;
};

struct Interface {
  int call_method;
  size_t name_field = 0;  // The size that names are padded to; 0 when they come bare.
};

// The body of a library's entry.
int Serve(Interface interface, uint32_t scalars, const remote_arg* args);

// Fills the result record, the output buffer of every method.
int Answer(const remote_arg& output, uint64_t time_us);

}  // namespace zolvic::dsp
