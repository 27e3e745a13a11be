#include "sysctrl/SysCtrlPipeClient.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "events/Events.h"
#include "mura/DebugTrace.h"
#include "platform/TestLimits.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClientThread.h"

namespace railmind {

std::atomic<int32_t> RequestGate{kGateIdle};

namespace {

uint32_t waitMs = platform::LimitMs(L"service", kSysCtrlWaitMs);

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

SysCtrlPipeClient::SysCtrlPipeClient() : ReplyBuffer(new uint8_t[kSysCtrlReplyBufferSize]()) {}

SysCtrlPipeClient* SysCtrlPipeClient::Instance() {
  // Lives until the process ends: a worker whose caller gave up may still
  // write into it.
  static SysCtrlPipeClient* const instance = new SysCtrlPipeClient();
  return instance;
}

bool SysCtrlPipeClient::CallSysCtrlService(const void* request, uint32_t requestSize, uint32_t maxWaitMs) {
  if (RequestGate.exchange(kGateInFlight) != kGateIdle) {
    mura::DebugTraceW(L"CallSysCtrlService Failed, the previous request is not completed yet.");
    events::ReportServiceStillBusy();
    return false;
  }
  // From here the gate is ours until a worker reopens it; every failure to
  // start one reopens it here, or no later request could ever be made.
  CallCompleted = false;
  BytesReceived = 0;

  std::shared_ptr<WorkerCompletion> completion;
  bool started = false;
  try {
    const auto* bytes = static_cast<const uint8_t*>(request);
    auto worker = std::make_unique<SysCtrlPipeClientThread>(this, std::vector<uint8_t>(bytes, bytes + requestSize),
                                                            ReplyBuffer.get(), kSysCtrlReplyBufferSize, &BytesReceived,
                                                            &RequestGate);
    completion = worker->Completion();
    started = SysCtrlPipeClientThread::Start(std::move(worker));
  } catch (const std::exception&) {  // no memory for the worker or its copy of the request
    started = false;
  }
  if (!started) {
    RequestGate.exchange(kGateIdle);
    return false;
  }

  const uint32_t wait = std::min(waitMs, maxWaitMs);
  if (!completion->WaitFor(wait)) {
    mura::DebugTraceW(L"CallSysCtrlService Failed, Waiting error or Timeout.");
    events::ReportServiceTimedOut(wait);
    return false;
  }
  // The completion orders every write of the worker before these reads.
  if (BytesReceived < 4) return false;
  return ReadLittleEndian32(ReplyBuffer.get()) == kSysCtrlStatusSuccess;
}

bool SysCtrlPipeClient::QueryState(uint32_t& state, uint32_t& extra, uint32_t maxWaitMs) {
  const uint8_t request[4] = {
      static_cast<uint8_t>(kSysCtrlRequestQueryState), static_cast<uint8_t>(kSysCtrlRequestQueryState >> 8),
      static_cast<uint8_t>(kSysCtrlRequestQueryState >> 16), static_cast<uint8_t>(kSysCtrlRequestQueryState >> 24)};
  if (!CallSysCtrlService(request, sizeof request, maxWaitMs)) return false;
  if (BytesReceived < 12) return false;
  state = ReadLittleEndian32(ReplyBuffer.get() + 4);
  extra = ReadLittleEndian32(ReplyBuffer.get() + 8);
  return true;
}

void SysCtrlPipeClient::ResetForTesting() {
  waitMs = platform::LimitMs(L"service", kSysCtrlWaitMs);
  SysCtrlPipeClientThread::SetThreadLauncherForTesting(nullptr);
  if (RequestGate.load() != kGateIdle) return;
  SysCtrlPipeClient* client = Instance();
  client->CallCompleted = false;
  client->BytesReceived = 0;
  std::fill(client->ReplyBuffer.get(), client->ReplyBuffer.get() + kSysCtrlReplyBufferSize, uint8_t{0});
}

uint32_t SysCtrlPipeClient::SetWaitMsForTesting(uint32_t newWaitMs) {
  const uint32_t previous = waitMs;
  waitMs = newWaitMs;
  return previous;
}

}  // namespace railmind
