/*
 * Serves the calls that reach a DSP library. `Serve` counts sessions on open and close, and
 * otherwise times `RunOperation`, which turns the arguments into checked `Buffer` objects and
 * looks up the decoder by name. The decoders were registered by `Operations` constants while the
 * library loaded. Failures travel as exceptions up to `Serve`, which turns them into a status; a
 * success ends with the result record that `Answer` writes. `Scratch` blocks outlive calls in a
 * shared list that the last close empties.
 */
#include "skeleton.h"

#include <fastrpc/fastrpc_stand_in.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <new>

#include "basic/runtime/hexagon/cdsp_mat.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic::dsp {
namespace {

// A fixed figure for the result record, not a measurement.
constexpr uint32_t kClockMhz = 1000;

// Filled while the library loads.
auto& Decoders() {
  // Local, so that it exists by its first use: constants in other source files register themselves
  // in no fixed order.
  static std::map<std::string, std::function<void(const Call&)>> decoders;
  return decoders;
}

// The blocks that no call holds, and their sizes.
struct Spares {
  std::mutex mutex;
  // The size is kept beside the pointer because the array does not know its own length.
  std::vector<std::pair<std::unique_ptr<uint8_t[]>, size_t>> blocks;
};

Spares& TheSpares() {
  static Spares spares;
  return spares;
}

// The library has its own copy of the engine's services, which end with its last session.
int CountSession(int change) {
  static std::mutex mutex;
  static int sessions = 0;
  const std::lock_guard lock(mutex);
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
  sessions += change;
  if (sessions > 0) return 0;
  {
    Spares& spares = TheSpares();
    // Taken inside the session lock. `Scratch` takes only this one, so the two cannot deadlock.
    const std::lock_guard spares_lock(spares.mutex);
    spares.blocks.clear();
  }
  return UtilsMemUnit();
}

template <typename Record>
Record Read(const remote_arg& arg, size_t index, size_t count) {
  Record record;
  // The buffer must hold exactly `count` records, which also keeps any `index` below `count`
  // inside it.
  Expect(arg.buffer.bytes == count * sizeof record);
  std::memcpy(&record, static_cast<const char*>(arg.buffer.data) + index * sizeof record,
              sizeof record);
  return record;
}

// Takes a buffer of records, and the data buffers that follow it.
std::vector<Buffer> TakeBuffers(const remote_arg*& arg, size_t count) {
  Expect(count > 0);
  // `arg` is the caller's own pointer and moves past 1 + `count` arguments, so that the next call
  // starts at the next group.
  const remote_arg& records = *arg++;
  std::vector<Buffer> buffers;
  buffers.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    buffers.emplace_back(Read<CdspWireMat>(records, i, count), *arg++);
  }
  return buffers;
}

std::string ReadName(const remote_arg& arg, size_t field) {
  std::string name(static_cast<const char*>(arg.buffer.data), arg.buffer.bytes);
  // A bare name fills its buffer. A padded one must fill the whole field and is cut at the first
  // zero byte: "bokeh_bm" in 16 bytes loses its 8 bytes of padding.
  if (field == 0) return name;
  Expect(name.size() == field);
  return name.substr(0, name.find('\0'));
}

void RunOperation(Interface interface, uint32_t scalars, const remote_arg* arg) {
  const int inputs = RemoteInputs(scalars);
  // Even the output matrices arrive as input arguments; the one true output is the result record.
  Expect(inputs > 0 && scalars == REMOTE_SCALARS_MAKEX(0, interface.call_method, inputs, 1, 0, 0));
  const auto header = Read<CdspWireHeader>(*arg++, 0, 1);
  // Besides the matrices there are the header, two arrays of records, the name and the parameters.
  // The sum is made in 64 bits so that large counts cannot wrap.
  Expect(header.magic == kCdspMagic &&
         int64_t{header.in_count} + header.out_count + kCdspFixedBuffers == inputs);

  Call call;
  call.in = TakeBuffers(arg, header.in_count);
  call.out = TakeBuffers(arg, header.out_count);
  const remote_arg& name = *arg++;
  call.params = *arg;
  Expect(name.buffer.bytes == static_cast<size_t>(header.name_bytes) &&
         call.params.buffer.bytes == static_cast<size_t>(header.param_bytes));
  // `at` throws for an unknown name, which fails the call like any other refusal.
  Decoders().at(ReadName(name, interface.name_field))(call);
}

}  // namespace

Buffer::Buffer(const CdspWireMat& record, const remote_arg& data) {
  // The data must lie in registered memory, and the record must agree with the argument about its
  // length.
  Expect(record.data_bytes == data.buffer.bytes &&
         stand_in::IsRegistered(data.buffer.data, data.buffer.bytes));
  const bool planar = record.plane_type == ZOLVIC_CDSP_PLANE;
  Expect(planar || record.plane_type == ZOLVIC_CDSP_NONPLANE);
  mat_.flag = ZOLVIC_MAT_MARKER | (planar ? ZOLVIC_LAYOUT_CH_FIRST : ZOLVIC_LAYOUT_CH_LAST);
  mat_.shape = {{record.shape[0], record.shape[1], record.shape[2]}};
  mat_.pitch = record.pitch;
  mat_.c_step = static_cast<int32_t>(record.c_step);
  mat_.dims = 3;
  mat_.elem_type = record.elem_type;
  if (record.elem_type == kCdspNoElemType) mat_.elem_type = ZOLVIC_MAT_F32;
  mat_.data = static_cast<uint8_t*>(data.buffer.data);
  mat_.data_bytes = record.data_bytes;
}

ZolvicMat Buffer::Mat(int elem_type) const {
  Expect(type() == elem_type && !mat_.empty() && mat_.c_step >= 0);
  // For planar data the rows are those of the last plane: with three planes and a step of 4096
  // they start at 8192.
  ExpectRows(ElemBytes(elem_type), mat_.width(), mat_.height(), mat_.planar() ? 1 : mat_.channels(),
             mat_.pitch, int64_t{mat_.c_step} * (PlaneCount(mat_) - 1));
  return mat_;
}

void Buffer::ExpectRows(int elem_bytes, int width, int height, int channels, int pitch,
                        int64_t offset) const {
  Expect(elem_bytes > 0 && width > 0 && height > 0 && channels > 0);
  const int64_t row_length = int64_t{width} * channels;
  // Dividing the pitch keeps the product below from overflowing, and refuses a zero or negative
  // pitch.
  Expect(row_length <= pitch / elem_bytes);
  // The last row needs only its pixels, not a full pitch: 100x50 bytes at pitch 128 end at 128 *
  // 49 + 100 = 6372.
  const int64_t end = offset + int64_t{pitch} * (height - 1) + row_length * elem_bytes;
  Expect(end <= static_cast<int64_t>(mat_.data_bytes));
}

Scratch::Scratch(size_t bytes) {
  Spares& spares = TheSpares();
  {
    const std::lock_guard lock(spares.mutex);
    auto& blocks = spares.blocks;
    // The first that is large enough, else the largest, which a larger one replaces.
    auto taken = std::find_if(blocks.begin(), blocks.end(),
                              [&](const auto& block) { return block.second >= bytes; });
    if (taken == blocks.end()) {
      taken = std::max_element(blocks.begin(), blocks.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
    }
    if (taken != blocks.end()) {
      block_ = std::move(taken->first);
      bytes_ = taken->second;
      blocks.erase(taken);
    }
  }
  // Outside the lock, so that other calls need not wait for the allocation.
  if (bytes_ < bytes) {
    block_.reset();  // Before the larger one is made, so that the two are never held at once.
    block_.reset(new uint8_t[bytes]);
    bytes_ = bytes;
  }
}

Scratch::~Scratch() {
  Spares& spares = TheSpares();
  const std::lock_guard lock(spares.mutex);
  // An exception that left a destructor would end the process.
  try {
    spares.blocks.emplace_back(std::move(block_), bytes_);
  } catch (const std::bad_alloc&) {
    // The block goes now, with the list that could not take it.
  }
}

Operations::Operations(std::initializer_list<Operation> operations) {
  // A name registered twice keeps the later decoder.
  for (const Operation& operation : operations) Decoders()[operation.name] = operation.decode;
}

int Serve(Interface interface, uint32_t scalars, const remote_arg* args) {
  // Open and close come without arguments, so they must be handled before `args` is touched.
  if (RemoteMethod(scalars) == stand_in::kDspOpenMethod) return CountSession(1);
  if (RemoteMethod(scalars) == stand_in::kDspCloseMethod) return CountSession(-1);

  const auto start = std::chrono::steady_clock::now();
  try {
    RunOperation(interface, scalars, args);
  } catch (const std::exception&) {
    return kRemoteBadParameter;
  }
  const auto time = std::chrono::steady_clock::now() - start;
  // The output follows the inputs, so their count is its index; `RunOperation` has checked that it
  // is there.
  return Answer(args[RemoteInputs(scalars)], time / std::chrono::microseconds(1));
}

int Answer(const remote_arg& output, uint64_t time_us) {
  const ZolvicCdspCallResult result{time_us, 0, kClockMhz, 0};
  if (output.buffer.bytes != sizeof result) return kRemoteBadParameter;
  std::memcpy(output.buffer.data, &result, sizeof result);
  return 0;
}

}  // namespace zolvic::dsp
