// The client and the pipe wrapper against the real stand-in service over the
// real transport (Unix sockets natively, Windows named pipes under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mura/NamedPipe.h"
#include "platform/NamedPipe.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "sysctrl/tests/ServiceProcess.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

namespace railmind {
namespace {

using testing::ServiceProcess;

// Builds the whole expected trace line, CR LF included, because the tests compare complete lines:
// PipeTrace(2) ends in "returned 2\r\n".
std::wstring PipeTrace(int error) {
  return L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned " + std::to_wstring(error) + L"\r\n";
}
const std::wstring kBusyTrace = L"CallSysCtrlService Failed, the previous request is not completed yet.\r\n";
const std::wstring kTimeoutTrace = L"CallSysCtrlService Failed, Waiting error or Timeout.\r\n";

// Polls the gate every 5 ms. The gate is tested before the clock, so an idle gate gives true even
// when the limit has already run out.
bool WaitForIdleGate(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (RequestGate.load() != kGateIdle) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class SysCtrlServiceIntegrationTest : public testing::FreshProcessTest {
 protected:
  void SetUp() override {
    folder_ = testing::MakeTemporaryFolder();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    ASSERT_FALSE(folder_.empty());
#ifndef _WIN32
    // The pipe sockets live under the root prefix: a private one per test.
    ASSERT_EQ(setenv("RAILMIND_ROOT", folder_.c_str(), 1), 0);
#endif
    // A request still pending here would make the test's first call fail as busy, whatever that
    // test is about.
    ASSERT_EQ(RequestGate.load(), kGateIdle);
  }
  void TearDown() override {
    // The service has to stop before the wait: a worker stuck in a transaction with a hung service
    // ends once that service is gone, and only then does the gate reopen.
    service_.Stop();
    EXPECT_TRUE(WaitForIdleGate(std::chrono::seconds(30)));
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The assertion returns from this helper alone: a failed start marks the test as failed, but the
  // caller's next statement still runs.
  void StartService(const std::vector<std::string>& args) {
    std::string error;
    ASSERT_TRUE(service_.Start(args, &error)) << error;
  }

  std::string folder_;
  ServiceProcess service_{testing::MakeTemporaryFolder()};
  SysCtrlPipeClient& client_ = *SysCtrlPipeClient::Instance();
  testing::RecordingDebugOutput output_;
  // Declared after output_ because it is built from it. Members are destroyed in reverse order, so
  // the override ends while the recorder still exists.
  platform::ScopedOverride<platform::DebugOutput> outputOverride_{output_};
};

TEST_F(SysCtrlServiceIntegrationTest, QueryStateFollowsTheReplyRules) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // callResult is what the raw call returns and queryResult what QueryState makes of the same
    // reply. They differ for 8 bytes, which arrive well but are too few to fill state and extra.
    bool callResult;
    bool queryResult;
    uint32_t state, extra;
    uint32_t bytesReceived;
    std::vector<std::wstring> traces;
  };
  // 111 and 222 are the values the outputs hold before the call, so a row expecting them says that
  // a failed query leaves both alone. The 5000-byte reply is cut at 4096 bytes and traced with 234
  // (ERROR_MORE_DATA), yet both calls succeed. Status 0 fails both although all 12 bytes came.
  const std::vector<Row> rows = {
      {"12 bytes, state 2", {"--state", "2", "--extra", "0x1234"}, true, true, 2, 0x1234, 12, {}},
      {"8 bytes", {"--reply-size", "8"}, true, false, 111, 222, 8, {}},
      {"5000 bytes",
       {"--state", "3", "--extra", "4", "--reply-size", "5000"},
       true,
       true,
       3,
       4,
       4096,
       {PipeTrace(234)}},
      {"empty reply after the earlier ones", {"--reply-size", "0"}, false, false, 111, 222, 0, {}},
      {"status 0", {"--status", "0", "--state", "2"}, false, false, 111, 222, 12, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartService(row.args);
    output_.Clear();
    uint32_t state = 111, extra = 222;
    EXPECT_EQ(client_.QueryState(state, extra), row.queryResult);
    EXPECT_EQ(state, row.state);
    EXPECT_EQ(extra, row.extra);
    // The rows share one client, so the empty reply also shows that the count falls back to 0
    // instead of keeping an earlier row's 4096.
    EXPECT_EQ(client_.GetBytesReceived(), row.bytesReceived);
    EXPECT_EQ(output_.Lines(), row.traces);

    const uint8_t request[] = {0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(client_.CallSysCtrlService(request, sizeof request), row.callResult);
    // Stopping comes before reading the log, since the stop adds the third line after the two
    // requests.
    EXPECT_EQ(service_.Stop(), 0);
    const std::vector<std::string> log = service_.LogLines();
    ASSERT_EQ(log.size(), 3u);
    // The first line belongs to QueryState, so this checks the bytes the client built itself, not
    // the array sent above.
    EXPECT_EQ(log[0].rfind("request 01 00 00 80 (4 bytes)", 0), 0u) << log[0];
  }
}

// Error 2 is ERROR_FILE_NOT_FOUND. The 5 second bound shows that a missing pipe is not waited for.
TEST_F(SysCtrlServiceIntegrationTest, NoServiceFailsAtOnceWithOneTrace) {
  uint32_t state = 0, extra = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.QueryState(state, extra));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{PipeTrace(2)});
}

TEST_F(SysCtrlServiceIntegrationTest, TwoRequestsInARowAreBothAnswered) {
  StartService({"--state", "2"});
  uint32_t state = 0, extra = 0;
  EXPECT_TRUE(client_.QueryState(state, extra));
  // Had the first call returned with the gate still closed, this one would fail and leave the busy
  // trace.
  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_EQ(state, 2u);
  EXPECT_TRUE(output_.Lines().empty());
  EXPECT_EQ(service_.Stop(), 0);
  EXPECT_EQ(service_.LogLines().size(), 3u);  // two requests and the stop
}

TEST_F(SysCtrlServiceIntegrationTest, HungServiceBlocksRequestsUntilItsWorkerEnds) {
  // Shortens the client's wait to 300 ms, so that the hung request times out quickly.
  SysCtrlPipeClient::SetWaitMsForTesting(300);
  StartService({"--hang"});
  uint32_t state = 0, extra = 0;
  EXPECT_FALSE(client_.QueryState(state, extra));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{kTimeoutTrace});

  output_.Clear();
  // The first request's worker still holds the gate, so this call is turned away with the busy
  // trace and not with a second timeout.
  EXPECT_FALSE(client_.QueryState(state, extra));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{kBusyTrace});

  // The service goes away: the hung transaction fails, its worker reopens
  // the gate, and the next request reaches a new service.
  EXPECT_EQ(service_.Stop(), 0);
  ASSERT_TRUE(WaitForIdleGate(std::chrono::seconds(30)));
  const std::vector<std::wstring> traces = output_.Lines();
  // The busy trace comes first, as the output was cleared after the timeout. The second is from
  // the worker whose transaction broke off; its error number is left open.
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[1].rfind(L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned ", 0), 0u);

  StartService({"--state", "7"});
  output_.Clear();
  EXPECT_TRUE(client_.QueryState(state, extra));
  EXPECT_EQ(state, 7u);
  EXPECT_TRUE(output_.Lines().empty());
}

TEST_F(SysCtrlServiceIntegrationTest, CallWaitsForABusyInstanceOnlyUntilTheTimeout) {
  StartService({"--busy"});
  const uint8_t request[] = {0x01, 0x00, 0x00, 0x80};
  uint8_t reply[16] = {};
  uint32_t bytesRead = 0;
  // Goes straight to the pipe wrapper, past the client and its gate, with a limit of 200 ms.
  EXPECT_FALSE(mura::NamedPipeW::Call(kSysCtrlServer, kSysCtrlPipeName, request, sizeof request, reply, sizeof reply,
                                      &bytesRead, 200));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{PipeTrace(121)});  // ERROR_SEM_TIMEOUT
}

TEST_F(SysCtrlServiceIntegrationTest, CallReportsAnOverlongReplyWithItsFirstBytes) {
  StartService({"--state", "0x04030201", "--extra", "0x08070605"});
  const uint8_t request[] = {0x01, 0x00, 0x00, 0x80};
  uint8_t reply[6] = {};
  uint32_t bytesRead = 0;
  EXPECT_FALSE(mura::NamedPipeW::Call(kSysCtrlServer, kSysCtrlPipeName, request, sizeof request, reply, sizeof reply,
                                      &bytesRead, platform::kPipeWaitForever));
  EXPECT_EQ(bytesRead, 6u);
  // The 12-byte reply meets a 6-byte buffer. Four bytes hold the status 1, low byte first, and the
  // next two are the low bytes of 0x04030201, so 1 and 2. Nothing of extra fits.
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 6), (std::vector<uint8_t>{1, 0, 0, 0, 1, 2}));
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{PipeTrace(234)});
}

TEST_F(SysCtrlServiceIntegrationTest, UnknownRequestsAreNotAnsweredWithStatusOne) {
  StartService({});
  const uint8_t request[] = {0x02, 0x00, 0x00, 0x80};
  EXPECT_FALSE(client_.CallSysCtrlService(request, sizeof request));
  // A full reply and no trace show that the transport worked, so the false result comes from the
  // status in the reply.
  EXPECT_EQ(client_.GetBytesReceived(), 12u);
  EXPECT_TRUE(output_.Lines().empty());
}

TEST_F(SysCtrlServiceIntegrationTest, PipeNamesDoNotTellLetterCaseApart) {
  StartService({"--pipe", "Mixed Case Pipe", "--raw", "0A0B"});
  const uint8_t request[] = {0x01, 0x00, 0x00, 0x80};
  uint8_t reply[16] = {};
  uint32_t bytesRead = 0;
  EXPECT_TRUE(
      mura::NamedPipeW::Call(L".", L"mixed CASE pipe", request, sizeof request, reply, sizeof reply, &bytesRead, 1000));
  // "0A0B" is sent as the two bytes 0x0A and 0x0B, without the usual 12-byte reply around them.
  EXPECT_EQ(bytesRead, 2u);
  EXPECT_EQ(reply[1], 0x0B);
}

#ifndef _WIN32
TEST_F(SysCtrlServiceIntegrationTest, ServiceStopsCleanlyOnTerminationSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    StartService({});
    const platform::ErrorOr<std::string> path = platform::PipeSocketPath(L"\\\\.\\PIPE\\ORVEL SYSTEM CONTROL PIPE");
    ASSERT_TRUE(path.ok()) << path.status();
    const std::string& socketPath = *path;
    struct stat info {};
    // Checked while the service runs: if the path were wrong, the later check that the file is
    // gone would pass without proving anything.
    EXPECT_EQ(stat(socketPath.c_str(), &info), 0);
    EXPECT_EQ(service_.StopWithSignal(signal), 0);
    EXPECT_NE(stat(socketPath.c_str(), &info), 0) << "the socket file is left behind";
  }
}
#endif

}  // namespace
}  // namespace railmind
