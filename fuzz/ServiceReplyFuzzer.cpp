// Fuzz target: the system-control client's handling of the service's reply,
// any bytes of any length, delivered whole, cut at the reply area (more
// data) or after a failure. Checks the reply rules on every input: a state
// query succeeds only on a delivered reply of at least 12 bytes whose first
// word is 1, and then hands back words 1 and 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/QuietServices.h"
#include "platform/ErrorCodes.h"
#include "platform/NamedPipe.h"
#include "sysctrl/SysCtrlPipeClient.h"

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

  bool CallNamedPipe(const std::wstring&, const void*, uint32_t, void* out, uint32_t outSize, uint32_t* bytesRead,
                     uint32_t, platform::Status* lastError) override {
    if (Error != platform::kSuccess) {
      *bytesRead = 0;
      *lastError = Error;
      return false;
    }
    const size_t delivered = Reply.size() < outSize ? Reply.size() : outSize;
    if (delivered > 0) std::memcpy(out, Reply.data(), delivered);
    *bytesRead = static_cast<uint32_t>(delivered);
    if (Reply.size() > outSize) {
      *lastError = platform::kErrorMoreData;
      return false;
    }
    return true;
  }
  bool ClosePipe(platform::PipeHandle, platform::Status*) override { return true; }
};

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// Input: [mode u8] then the reply bytes. Mode 0-3 delivers the reply
// (repeated up to 8 times for mode 1, so that long replies are reached);
// other modes fail the transaction with "file not found", "pipe busy" or
// "broken pipe".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static fuzzing::QuietServices quiet;
  static ScriptedTransport transport;
  static platform::ScopedOverride<platform::PipeTransport> transportOverride(transport);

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
  uint32_t state = 0xDEADBEEF, extra = 0xFEEDFACE;
  const bool ok = client.QueryState(state, extra);

  const std::vector<uint8_t>& reply = transport.Reply;
  const bool delivered = transport.Error == platform::kSuccess;
  const size_t seen = reply.size() < kSysCtrlReplyBufferSize ? reply.size() : kSysCtrlReplyBufferSize;
  const bool expected = delivered && seen >= 12 && LoadWord(reply.data()) == kSysCtrlStatusSuccess;
  Require(ok == expected);
  if (ok) {
    Require(state == LoadWord(reply.data() + 4));
    Require(extra == LoadWord(reply.data() + 8));
  } else {
    Require(state == 0xDEADBEEF && extra == 0xFEEDFACE);
  }
  Require(client.GetBytesReceived() == (delivered ? seen : 0));

  const uint8_t request[] = {1, 0, 0, 0x80};
  const bool called = client.CallSysCtrlService(request, sizeof request);
  Require(called == (delivered && seen >= 4 && LoadWord(reply.data()) == kSysCtrlStatusSuccess));
  return 0;
}
