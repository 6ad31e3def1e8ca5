// Lets a test watch the calls to the DSP and make them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

struct DspCall {
  using Bytes = std::vector<uint8_t>;

  // Of an operation: its name without the padding, and its parameter block.
  std::string Name() const;
  const Bytes& Params() const { return inputs.back(); }

  uint32_t scalars;
  std::vector<Bytes> inputs;  // Registered memory is not copied, and stays empty.
};

// While one lives, it keeps every call that is sent, from any thread. Captures nest.
class DspCapture {
 public:
  DspCapture();
  ~DspCapture();
  DspCapture(const DspCapture&) = delete;
  DspCapture& operator=(const DspCapture&) = delete;

  std::vector<DspCall> Calls() const;
  int Count(const std::string& name) const;

 private:
  std::vector<DspCall> calls_;
  std::vector<DspCall>* outer_;
};

// Makes `count` calls fail, from the nth from now on; 1 is the next one and 0 none.
void FailDspCall(int nth, int count = 1);

// Holds `count` calls for `milliseconds` each before they run, from the nth from now on; 1 is the
// next one and 0 none. A stalled call then runs as usual, or fails if FailDspCall says so.
void StallDspCall(int nth, int count, int milliseconds);

// Makes opening a library and session control fail until it is called with false.
void RefuseDsp(bool refuse);

// Makes opening a library succeed without giving a handle, until it is called with false.
void OpenDspWithoutHandle(bool without);

int OpenDspHandles();
int RegisteredDspBuffers();

// Whether the DSP can reach these bytes in place.
bool IsRegistered(const void* data, size_t bytes);

// A library's entry gets these two methods, without arguments, as a handle opens and closes.
inline constexpr int kDspOpenMethod = 0;
inline constexpr int kDspCloseMethod = 1;

}  // namespace stand_in
