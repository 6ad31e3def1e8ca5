// The host side of a DSP library's session, over stand-ins for its open, close and call.
#include <cstdint>
#include <cstring>
#include <string>

#include "algos/bokeh/bokeh_test.h"
#include "algos/comm/cdsp_host.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using CdspHostTest = EngineTest;

// What the stand-ins were given, and what they give back.
struct Remote {
  int open_status = 0;
  uint64_t handle = 7;
  int call_status = 0;
  std::string uri;
  uint64_t closed = 0;
  int calls = 0;
  std::string field;  // The name block of the last call, whole.
  int param_len = 0;
};
Remote remote;

// Writes the handle even when the status is an error, so that a test can pair a failed status with
// a handle that looks usable.
int Open(const char* uri, uint64_t* handle) {
  remote.uri = uri;
  *handle = remote.handle;
  return remote.open_status;
}

int Close(uint64_t handle) {
  remote.closed = handle;
  return 0;
}

int Invoke(uint64_t /*handle*/, const ZolvicCdspMat* /*in*/, int /*in_count*/,
           const ZolvicCdspMat* /*out*/, int /*out_count*/, const ZolvicCdspRpcParam* call,
           ZolvicCdspCallResult* /*result*/) {
  ++remote.calls;
  // Copied by length and not as a C string, so zeros in and after the name are kept and the
  // field's full size can be checked.
  remote.field.assign(reinterpret_cast<const char*>(call->in_ptr), call->in_len);
  remote.param_len = call->out_len;
  return remote.call_status;
}

TEST_F(CdspHostTest, OpensOnTheComputeDspAndRefusesAnOpenWithoutAHandle) {
  // Either sign alone makes an open fail: status 0 with handle 0, or status -7 with handle 9. The
  // status itself goes into the report, so the first row expects a report whose code is 0.
  const struct {
    int status;
    uint64_t handle;
  } refused[] = {{0, 0}, {-7, 9}};
  for (const auto& r : refused) {
    remote = {};
    remote.open_status = r.status;
    remote.handle = r.handle;
    const Reports reports;
    EXPECT_EQ(AlgoCdspHostInit("file:///x.so", Open, Close, Invoke), nullptr);
    ExpectReported(reports, {{r.status, "AlgoCdspHostInit", "open cdsp handle fail"}});
  }
  EXPECT_EQ(remote.uri, "file:///x.so&_dom=cdsp");
  {
    const Reports reports;
    EXPECT_EQ(AlgoCdspHostInit("file:///x.so", nullptr, Close, Invoke), nullptr);
    ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "AlgoCdspHostInit", "null ptr"}});
  }
  EXPECT_EQ(AlgoCdspHostUnit(nullptr), ZOLVIC_OK);
  // The last refused open left status -7 and handle 9 behind, so the state is reset before an open
  // that has to succeed.
  remote = {};
  AlgoCdspHost* host = AlgoCdspHostInit("file:///x.so", Open, Close, Invoke);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->remote_handle, 7U);
  EXPECT_EQ(AlgoCdspHostUnit(host), ZOLVIC_OK);
  EXPECT_EQ(remote.closed, 7U);
}

TEST_F(CdspHostTest, SendsTheNameInAFieldOf256BytesAndRefusesWhatItCannotSend) {
  remote = {};
  AlgoCdspHost* host = AlgoCdspHostInit("file:///x.so", Open, Close, Invoke);
  ASSERT_NE(host, nullptr);
  TestMat a({8, 2}, CV_8U), b({8, 2}, CV_8U);
  const ZolvicMat *in = a.get(), *out = b.get();
  int param[3] = {};
  const std::string long_name(300, 'n');
  const struct {
    const char* what;
    size_t outputs;  // Of a list that is not there, with SIZE_MAX.
    const char* name;
    int param_len, call_status, status;
    ExpectedReports reports;
  } cases[] = {
      {"sent", 1, long_name.c_str(), sizeof param, 0, ZOLVIC_OK, {}},
      {"no output",
       0,
       "bokeh_bm",
       sizeof param,
       0,
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_UNKNOWN, "AlgoCdspHostCall", "ZolvicMatList2HvxMatList fail"}}},
      {"no output list",
       SIZE_MAX,
       "bokeh_bm",
       sizeof param,
       0,
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "AlgoCdspHostCall", "null ptr"}}},
      {"no parameters",
       1,
       "bokeh_bm",
       0,
       0,
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "AlgoCdspHostCall", "null ptr"}}},
      {"failed call",
       1,
       "bokeh_bm",
       sizeof param,
       3,
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_NULL_PTR, "AlgoCdspHostCall", "zolvic_basic_cdsp_call fail"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    remote.calls = 0;
    remote.call_status = c.call_status;
    const Reports reports;
    // A null list with a count of 1 and a real list with a count of 0 fail differently: the first
    // ends in ZOLVIC_ERR_NULL_PTR, the second in ZOLVIC_ERR_UNKNOWN from the list's conversion.
    const MatList outputs = c.outputs == SIZE_MAX ? MatList(nullptr, 1) : MatList(&out, c.outputs);
    EXPECT_EQ(AlgoCdspHostCall(host, {in}, outputs, c.name, param, c.param_len), c.status);
    ExpectReported(reports, c.reports);
    EXPECT_EQ(remote.calls, c.status == ZOLVIC_OK || c.call_status ? 1 : 0);
    if (c.status != ZOLVIC_OK) continue;
    // The first 255 characters and zeros up to 256 bytes, then the parameter block.
    ASSERT_EQ(remote.field.size(), 256U);
    EXPECT_EQ(remote.field, std::string(255, 'n') + '\0');
    EXPECT_EQ(remote.param_len, static_cast<int>(sizeof param));
  }
  EXPECT_EQ(AlgoCdspHostUnit(host), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
