// Fuzz target: the system-control client's handling of the service's reply,
// any bytes of any length, delivered whole, cut at the reply area (more
// data) or after a failure. Checks the reply rules on every input: a state
// query succeeds only on a delivered reply of at least 12 bytes whose first
// word is 1, and then hands back words 1 and 2.
//
// The client's worker runs on the calling thread (the launcher seam of the
// worker), so every exchange has finished when the client returns and a run
// is deterministic. The threaded path is the client tests' business.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/QuietServices.h"
#include "platform/ErrorCodes.h"
#include "platform/NamedPipe.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "sysctrl/SysCtrlPipeClientThread.h"

namespace {

using namespace railmind;

uint32_t LoadWord(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Answers every transaction with the current reply; keeps nothing.
class ScriptedTransport : public platform::PipeTransport {
 public:
  std::vector<uint8_t> Reply;
  platform::Status Error = platform::kSuccess;  // a failure that delivers nothing

  platform::Status CallNamedPipe(const std::wstring&, const void*, uint32_t, void* out, uint32_t outSize,
                                 uint32_t* bytesRead, uint32_t) override {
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

bool RunInline(std::function<void()> body) {
  body();
  return true;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "ServiceReplyFuzzer: wrong answer: %s\n", what);
  std::abort();
}

struct Harness {
  fuzzing::QuietServices Quiet;
  ScriptedTransport Transport;
  platform::ScopedOverride<platform::PipeTransport> TransportOverride{Transport};

  Harness() { SysCtrlPipeClientThread::SetThreadLauncherForTesting(&RunInline); }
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
    const size_t once = transport.Reply.size();
    transport.Reply.resize(once * 8);
    for (size_t i = 1; i < 8; ++i) std::copy_n(data + 1, once, transport.Reply.begin() + i * once);
  }
  static const platform::Status kErrors[] = {platform::kErrorFileNotFound, platform::kErrorPipeBusy,
                                             platform::kErrorBrokenPipe};
  transport.Error = (mode & 7) >= 4 ? kErrors[(mode & 7) % 3] : platform::kSuccess;

  SysCtrlPipeClient& client = *SysCtrlPipeClient::Instance();
  const std::vector<uint8_t>& reply = transport.Reply;
  const bool delivered = transport.Error == platform::kSuccess;
  const size_t seen = reply.size() < kSysCtrlReplyBufferSize ? reply.size() : kSysCtrlReplyBufferSize;

  uint32_t state = 0xDEADBEEF, extra = 0xFEEDFACE;
  const bool ok = client.QueryState(state, extra);
  const bool expected = delivered && seen >= 12 && LoadWord(reply.data()) == kSysCtrlStatusSuccess;
  Require(ok == expected, "state query result");
  if (ok) {
    Require(state == LoadWord(reply.data() + 4), "state word");
    Require(extra == LoadWord(reply.data() + 8), "extra word");
  } else {
    Require(state == 0xDEADBEEF && extra == 0xFEEDFACE, "words written on failure");
  }
  Require(client.GetBytesReceived() == (delivered ? seen : 0), "bytes received");

  const uint8_t request[] = {1, 0, 0, 0x80};
  const bool called = client.CallSysCtrlService(request, sizeof request);
  Require(called == (delivered && seen >= 4 && LoadWord(reply.data()) == kSysCtrlStatusSuccess),
          "service call result");
  Require(client.GetBytesReceived() == (delivered ? seen : 0), "bytes received by the second call");
  return 0;
}
