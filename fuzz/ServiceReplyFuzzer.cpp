// Fuzz target: the system-control client's handling of the service's reply,
// any bytes of any length, delivered whole, cut at the reply area (more
// data) or after a failure. Checks the reply rules on every input: a state
// query succeeds only on a delivered reply of at least 12 bytes whose first
// word is 1, and then hands back words 1 and 2.
//
// The client waits for its worker for a bounded time only. On a loaded
// machine the worker may not be scheduled within that bound; the client then
// reports failure, as it must. Such an exchange is told apart from a wrong
// answer by the client's time-out trace together with the time it took (at
// least the bound); it is counted, on stderr, and the target waits for the
// worker to finish before the next input, then still checks what the worker
// delivered. A failure without both signs is judged as an answer.
//
// Environment (for the harness's own tests): RAILMIND_FUZZ_WAIT_MS sets the
// client's bound, RAILMIND_FUZZ_REPLY_DELAY_MS delays every reply.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/QuietServices.h"
#include "platform/ErrorCodes.h"
#include "platform/NamedPipe.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace {

using namespace railmind;
using Clock = std::chrono::steady_clock;

uint32_t LoadWord(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t EnvMs(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text == nullptr || *text == '\0' ? fallback : static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// Answers every transaction with the current reply; keeps nothing.
class ScriptedTransport : public platform::PipeTransport {
 public:
  std::vector<uint8_t> Reply;
  platform::Status Error = platform::kSuccess;  // a failure that delivers nothing
  uint32_t DelayMs = 0;

  platform::Status CallNamedPipe(const std::wstring&, const void*, uint32_t, void* out, uint32_t outSize,
                                 uint32_t* bytesRead, uint32_t) override {
    if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
    if (Error != platform::kSuccess) {
      *bytesRead = 0;
      return Error;
    }
    const size_t delivered = Reply.size() < outSize ? Reply.size() : outSize;
    if (delivered > 0) std::memcpy(out, Reply.data(), delivered);
    *bytesRead = static_cast<uint32_t>(delivered);
    return Reply.size() > outSize ? platform::kErrorMoreData : platform::kSuccess;
  }
  platform::Status ClosePipe(platform::PipeHandle) override { return platform::kSuccess; }
};

// Notes the client's time-out trace; drops every text.
class TimeOutWatch : public platform::DebugOutput {
 public:
  std::atomic<bool> Seen{false};
  void WriteA(const char* text) override {
    if (std::strstr(text, "Timeout") != nullptr) Seen = true;
  }
  void WriteW(const wchar_t* text) override {
    if (std::wcsstr(text, L"Timeout") != nullptr) Seen = true;
  }
};

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "ServiceReplyFuzzer: wrong answer: %s\n", what);
  std::abort();
}

struct Harness {
  fuzzing::QuietServices Quiet;
  TimeOutWatch Watch;
  platform::ScopedOverride<platform::DebugOutput> WatchOverride{Watch};
  ScriptedTransport Transport;
  platform::ScopedOverride<platform::PipeTransport> TransportOverride{Transport};
  uint32_t WaitMs = kSysCtrlWaitMs;
  uint64_t Exchanges = 0;
  uint64_t TimeOuts = 0;

  Harness() {
    WaitMs = EnvMs("RAILMIND_FUZZ_WAIT_MS", kSysCtrlWaitMs);
    SysCtrlPipeClient::SetWaitMsForTesting(WaitMs);
    Transport.DelayMs = EnvMs("RAILMIND_FUZZ_REPLY_DELAY_MS", 0);
  }
  ~Harness() {
    std::fprintf(stderr, "ServiceReplyFuzzer: %llu exchanges, %llu waited out the client's %u ms bound\n",
                 static_cast<unsigned long long>(Exchanges), static_cast<unsigned long long>(TimeOuts),
                 static_cast<unsigned>(WaitMs));
  }

  // Runs one exchange; true when the client waited out its bound. The
  // worker has finished when this returns either way.
  template <class Exchange>
  bool Run(Exchange exchange, bool* result) {
    ++Exchanges;
    Watch.Seen = false;
    const Clock::time_point start = Clock::now();
    *result = exchange();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const bool waitedOut = !*result && Watch.Seen && elapsed >= static_cast<long long>(WaitMs);
    if (!waitedOut) return false;
    ++TimeOuts;
    // The worker still owns the client and the transport until it reopens
    // the gate; the next input must not change the reply under it.
    while (RequestGate.load() != kGateIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto finished = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::fprintf(stderr, "ServiceReplyFuzzer: time-out %llu: no answer within %u ms; the worker finished after %lld ms\n",
                 static_cast<unsigned long long>(TimeOuts), static_cast<unsigned>(WaitMs),
                 static_cast<long long>(finished));
    return true;
  }
};

}  // namespace

// Input: [mode u8] then the reply bytes. Mode 0-3 delivers the reply
// (repeated up to 8 times for mode 1, so that long replies are reached);
// other modes fail the transaction with "file not found", "pipe busy" or
// "broken pipe".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Harness harness;
  ScriptedTransport& transport = harness.Transport;

  const uint8_t mode = data[0];
  transport.Reply.assign(data + 1, data + size);
  if ((mode & 7) == 1) {
    const std::vector<uint8_t> once = transport.Reply;
    for (int i = 0; i < 7; ++i) transport.Reply.insert(transport.Reply.end(), once.begin(), once.end());
  }
  static const platform::Status kErrors[] = {platform::kErrorFileNotFound, platform::kErrorPipeBusy,
                                             platform::kErrorBrokenPipe};
  transport.Error = (mode & 7) >= 4 ? kErrors[(mode & 7) % 3] : platform::kSuccess;

  SysCtrlPipeClient& client = *SysCtrlPipeClient::Instance();
  const std::vector<uint8_t>& reply = transport.Reply;
  const bool delivered = transport.Error == platform::kSuccess;
  const size_t seen = reply.size() < kSysCtrlReplyBufferSize ? reply.size() : kSysCtrlReplyBufferSize;

  uint32_t state = 0xDEADBEEF, extra = 0xFEEDFACE;
  bool ok = false;
  const bool queryWaitedOut = harness.Run([&] { return client.QueryState(state, extra); }, &ok);
  const bool expected = delivered && seen >= 12 && LoadWord(reply.data()) == kSysCtrlStatusSuccess;
  Require(ok == expected || queryWaitedOut, "state query result");
  if (ok) {
    Require(state == LoadWord(reply.data() + 4), "state word");
    Require(extra == LoadWord(reply.data() + 8), "extra word");
  } else {
    Require(state == 0xDEADBEEF && extra == 0xFEEDFACE, "words written on failure");
  }
  // What the worker delivered, whether or not the caller waited for it.
  Require(client.GetBytesReceived() == (delivered ? seen : 0), "bytes received");

  const uint8_t request[] = {1, 0, 0, 0x80};
  bool called = false;
  const bool callWaitedOut = harness.Run([&] { return client.CallSysCtrlService(request, sizeof request); }, &called);
  Require(called == (delivered && seen >= 4 && LoadWord(reply.data()) == kSysCtrlStatusSuccess) || callWaitedOut,
          "service call result");
  Require(client.GetBytesReceived() == (delivered ? seen : 0), "bytes received by the second call");
  return 0;
}
