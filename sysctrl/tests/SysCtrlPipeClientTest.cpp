/*
 * Tests the pipe client against a fake transport and a recording debug output, while the worker
 * threads, the gate and the completion stay real. A test sets the fake's reply, error or hold,
 * sends a request through the process-wide client, then checks the outputs, the recorded
 * transactions, the traces and the gate. Because client and gate are shared by all fixture tests,
 * each one must start and end with the gate idle. Tests that hold a transaction shorten the
 * caller's wait first, so that the caller gives up while the worker lives on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "sysctrl/SysCtrlPipeClientThread.h"
#include "tests/support/FakePipeTransport.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::FakePipeTransport;
using testing::LittleEndianWords;

// The client passes its messages without a line end; the recorded output carries "\r\n", so the
// expected texts do too.
const std::wstring kPipeTrace234 = L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 234\r\n";
const std::wstring kPipeTrace2 = L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 2\r\n";
const std::wstring kBusyTrace = L"CallSysCtrlService Failed, the previous request is not completed yet.\r\n";
const std::wstring kTimeoutTrace = L"CallSysCtrlService Failed, Waiting error or Timeout.\r\n";

// The filler is 0xEE rather than zero, so padding cannot pass for a valid status, state or extra
// word.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size, 0xEE);
  return bytes;
}

// Polls with load, not exchange, so that waiting never claims the gate. Once idle is seen, the
// worker's writes to the client are visible and its use of the transport is over.
bool WaitForIdleGate(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (RequestGate.load() != kGateIdle) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SysCtrlPipeClientTest : public testing::FreshProcessTest {
 protected:
  void SetUp() override { ASSERT_EQ(RequestGate.load(), kGateIdle) << "an earlier test left a request in flight"; }
  void TearDown() override {
    // No worker may outlive the doubles it uses.
    transport_.ReleaseHeld();
    // An idle gate is enough here: after reopening it the worker touches only the completion,
    // which it owns jointly with its caller.
    EXPECT_TRUE(WaitForIdleGate(5000));
  }

  SysCtrlPipeClient& client_ = *SysCtrlPipeClient::Instance();
  FakePipeTransport transport_;
  testing::RecordingDebugOutput output_;
  // Declared after the doubles, so the overrides are destroyed first and never refer to a
  // destroyed double.
  platform::ScopedOverride<platform::PipeTransport> transportOverride_{transport_};
  platform::ScopedOverride<platform::DebugOutput> outputOverride_{output_};
};

TEST_F(SysCtrlPipeClientTest, InstanceIsOneObjectForTheProcess) {
  EXPECT_EQ(SysCtrlPipeClient::Instance(), SysCtrlPipeClient::Instance());
}

// The request code 0x80000001 goes out low byte first, as 01 00 00 80. The transaction itself may
// wait without limit, because the time limit lies in the caller's wait for its worker.
TEST_F(SysCtrlPipeClientTest, QueryStateSendsTheStateRequestToTheLocalServicePipe) {
  transport_.ReplyWith(LittleEndianWords({1, 2, 3}));
  uint32_t state = 0, extra = 0;
  EXPECT_TRUE(client_.QueryState(state, extra));
  const auto calls = transport_.Transactions();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fullName, L"\\\\.\\PIPE\\ORVEL SYSTEM CONTROL PIPE");
  EXPECT_EQ(calls[0].request, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x80}));
  EXPECT_EQ(calls[0].outSize, 4096u);
  EXPECT_EQ(calls[0].timeoutMs, platform::kPipeWaitForever);
}

// The reply rules, each row starting from a reply area that an earlier
// 12-byte reply (status 1, state 7, extra 8) has filled.
TEST_F(SysCtrlPipeClientTest, ReplyRules) {
  // callResult and queryResult are separate because a call needs 4 bytes and status 1, while a
  // query also needs 12 bytes. The values 111 and 222 in `state` and `extra` mean that QueryState
  // must leave its outputs untouched.
  struct Row {
    const char* name;
    std::vector<uint8_t> reply;
    platform::Status error;  // kSuccess: the reply is delivered
    bool callResult;
    bool queryResult;
    uint32_t state, extra;  // expected outputs of QueryState
    uint32_t bytesReceived;
    bool callCompleted;
    std::vector<std::wstring> traces;  // of the QueryState call
  };
  // The short rows depend on what the earlier reply left behind. After the 3 bytes 1, 0, 0 the
  // fourth byte is still 0 from the old status, so the word would read as 1 if the byte count were
  // not checked; after 8 bytes, the old extra word 8 is likewise still in place. The 5000-byte
  // rows show that success follows the status word and not CallCompleted, which is false there.
  const std::vector<Row> rows = {
      {"12 bytes, state 2", LittleEndianWords({1, 2, 0x55}), platform::kSuccess, true, true, 2, 0x55, 12, true, {}},
      {"more than 12 bytes: the rest is ignored",
       LittleEndianWords({1, 4, 5, 6, 7}),
       platform::kSuccess,
       true,
       true,
       4,
       5,
       20,
       true,
       {}},
      {"8 bytes: the call succeeds, the query does not",
       LittleEndianWords({1, 2}),
       platform::kSuccess,
       true,
       false,
       111,
       222,
       8,
       true,
       {}},
      {"5000 bytes: the first 4096 decide",
       Padded(LittleEndianWords({1, 3, 9}), 5000),
       platform::kSuccess,
       true,
       true,
       3,
       9,
       4096,
       false,
       {kPipeTrace234}},
      {"5000 bytes with status 0",
       Padded(LittleEndianWords({0, 3, 9}), 5000),
       platform::kSuccess,
       false,
       false,
       111,
       222,
       4096,
       false,
       {kPipeTrace234}},
      {"empty reply after a full one", {}, platform::kSuccess, false, false, 111, 222, 0, true, {}},
      {"3 bytes", {1, 0, 0}, platform::kSuccess, false, false, 111, 222, 3, true, {}},
      {"status 0, no trace", LittleEndianWords({0, 2, 3}), platform::kSuccess, false, false, 111, 222, 12, true, {}},
      {"status 2", LittleEndianWords({2, 2, 3}), platform::kSuccess, false, false, 111, 222, 12, true, {}},
      {"no service", {}, platform::kErrorFileNotFound, false, false, 111, 222, 0, false, {kPipeTrace2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    transport_.ReplyWith(LittleEndianWords({1, 7, 8}));
    uint32_t state = 0, extra = 0;
    ASSERT_TRUE(client_.QueryState(state, extra));

    if (row.error == platform::kSuccess) {
      transport_.ReplyWith(row.reply);
    } else {
      transport_.FailWith(row.error);
    }
    // Drops whatever the priming query traced, so that only the row's own query is compared.
    output_.Clear();
    state = 111;
    extra = 222;
    EXPECT_EQ(client_.QueryState(state, extra), row.queryResult);
    EXPECT_EQ(state, row.state);
    EXPECT_EQ(extra, row.extra);
    EXPECT_EQ(client_.GetBytesReceived(), row.bytesReceived);
    EXPECT_EQ(client_.GetCallCompleted(), row.callCompleted);
    EXPECT_EQ(output_.Lines(), row.traces);

    // The same four bytes that QueryState sends, now without its 12-byte rule: the 8-byte row must
    // succeed here although its query failed. It comes after the trace check because it may add a
    // trace of its own.
    const uint8_t request[] = {1, 0, 0, 0x80};
    EXPECT_EQ(client_.CallSysCtrlService(request, sizeof request), row.callResult);
  }
}

TEST_F(SysCtrlPipeClientTest, NoServiceFailsAtOnceWithOnePipeTrace) {
  transport_.FailWith(platform::kErrorFileNotFound);
  uint32_t state = 0, extra = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.QueryState(state, extra));
  // The bound lies well under the 10000 ms wait, so passing it shows that the worker's completion
  // ended the call and not a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{kPipeTrace2});
  // Can be checked without waiting, since the worker reopens the gate before it signals
  // completion.
  EXPECT_EQ(RequestGate.load(), kGateIdle);
}

// The second query follows with no pause. It would be refused now and then if the worker signalled
// its completion before reopening the gate.
TEST_F(SysCtrlPipeClientTest, TwoRequestsInARowAreBothAdmitted) {
  transport_.ReplyWith(LittleEndianWords({1, 2, 3}));
  uint32_t state = 0, extra = 0;
  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_EQ(transport_.Transactions().size(), 2u);
  EXPECT_TRUE(output_.Lines().empty());
}

// Follows one abandoned worker through its life: the caller times out after 50 ms, the next
// request is refused while the gate is held, and a third succeeds once the worker has ended.
TEST_F(SysCtrlPipeClientTest, HungServiceTimesOutThenBlocksLaterRequestsUntilTheWorkerEnds) {
  SysCtrlPipeClient::SetWaitMsForTesting(50);
  transport_.ReplyWith(LittleEndianWords({1, 2, 3}));
  transport_.HoldTransactions();
  uint32_t state = 0, extra = 0;

  EXPECT_FALSE(client_.QueryState(state, extra));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{kTimeoutTrace});
  EXPECT_EQ(RequestGate.load(), kGateInFlight);  // kept by the worker that lives on

  output_.Clear();
  EXPECT_FALSE(client_.QueryState(state, extra));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{kBusyTrace});
  // The worker's thread may reach the transport later than the caller gives up, so its arrival is
  // awaited before checking that no second one follows.
  ASSERT_TRUE(transport_.WaitForEntered(1, 5000));
  EXPECT_FALSE(transport_.WaitForEntered(2, 20)) << "a refused request must not reach the pipe";

  // The abandoned worker finishes: it stores its reply and reopens the gate.
  transport_.ReleaseHeld();
  ASSERT_TRUE(WaitForIdleGate(5000));
  EXPECT_EQ(client_.GetBytesReceived(), 12u);

  output_.Clear();
  // Words other than the 2 and 3 of the abandoned reply, so stale data could not satisfy the
  // checks below.
  transport_.ReplyWith(LittleEndianWords({1, 5, 6}));
  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_EQ(state, 5u);
  EXPECT_EQ(extra, 6u);
  EXPECT_TRUE(output_.Lines().empty());
}

// The held transaction keeps the worker from finishing, so the call returns false by timeout after
// 20 ms with the request still unsent.
TEST_F(SysCtrlPipeClientTest, WorkerSendsItsOwnCopyOfTheRequest) {
  SysCtrlPipeClient::SetWaitMsForTesting(20);
  transport_.HoldTransactions();
  std::vector<uint8_t> request = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  EXPECT_FALSE(client_.CallSysCtrlService(request.data(), static_cast<uint32_t>(request.size())));
  // The caller has given up; its buffer is reused and freed before the
  // transaction reads the request.
  std::memset(request.data(), 0, request.size());
  request.clear();
  request.shrink_to_fit();
  transport_.ReleaseHeld();
  ASSERT_TRUE(WaitForIdleGate(5000));
  const auto calls = transport_.Transactions();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
}

// The replaced launcher drops the thread body unrun, which frees the worker. No worker is then
// left to reopen the gate, so CallSysCtrlService has to do it.
TEST_F(SysCtrlPipeClientTest, WorkerThatCannotStartReopensTheGate) {
  const auto previous =
      SysCtrlPipeClientThread::SetThreadLauncherForTesting([](std::function<void()>) { return false; });
  transport_.ReplyWith(LittleEndianWords({1, 2, 3}));
  uint32_t state = 0, extra = 0;
  EXPECT_FALSE(client_.QueryState(state, extra));
  // Restored before the checks, as the second query below needs a real thread.
  SysCtrlPipeClientThread::SetThreadLauncherForTesting(previous);
  EXPECT_EQ(RequestGate.load(), kGateIdle);
  EXPECT_TRUE(transport_.Transactions().empty());

  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_EQ(state, 2u);
}

TEST(SysCtrlPipeClientConstantsTest, TheProductWaitsTenSeconds) {
  EXPECT_EQ(kSysCtrlWaitMs, 10000u);
  // The setter returns the previous value, which is how the current wait is read; passing the same
  // constant leaves a correct value unchanged.
  const uint32_t current = SysCtrlPipeClient::SetWaitMsForTesting(kSysCtrlWaitMs);
  EXPECT_EQ(current, kSysCtrlWaitMs);
}

}  // namespace
}  // namespace railmind
