// The client of the system-control service: asks the service for its state
// over the "ORVEL SYSTEM CONTROL PIPE" pipe, one request at a time, each on a
// worker thread that the caller waits for at most 10000 ms.
#pragma once

#include <cstdint>
#include <memory>

namespace railmind {

inline constexpr uint32_t kSysCtrlRequestQueryState = 0x80000001u;
inline constexpr uint32_t kSysCtrlStatusSuccess = 1;
inline constexpr uint32_t kSysCtrlReplyBufferSize = 4096;
inline constexpr uint32_t kSysCtrlWaitMs = 10000;
inline constexpr const wchar_t* kSysCtrlServer = L".";
inline constexpr const wchar_t* kSysCtrlPipeName = L"ORVEL SYSTEM CONTROL PIPE";

class SysCtrlPipeClient {
 public:
  // The single client, created on first use and never destroyed. Called from
  // the main thread only.
  static SysCtrlPipeClient* Instance();

  // One exchange with the service. True when at least 4 reply bytes arrived
  // and the first word (the status) is 1, even when the transaction itself
  // failed after delivering part of an over-long reply.
  // `maxWaitMs` bounds the wait for the worker below the client's own.
  bool CallSysCtrlService(const void* request, uint32_t requestSize, uint32_t maxWaitMs = UINT32_MAX);

  // Asks for the service state. True, with the reply's state and extra
  // words written out, when the exchange succeeded with at least 12 bytes.
  bool QueryState(uint32_t& state, uint32_t& extra, uint32_t maxWaitMs = UINT32_MAX);

  // Test seam: how long the caller waits for its worker. The product waits
  // kSysCtrlWaitMs (shorter only where a test sets the limit "service",
  // platform/TestLimits.h). Returns the previous value.
  static uint32_t SetWaitMsForTesting(uint32_t waitMs);

  // Back to a fresh process's: the product's wait and worker threads, and no
  // last request's results. A worker still in flight owns the gate and
  // writes into the client, so while one is, both are left to it.
  static void ResetForTesting();

  // What the last finished request left behind; read only while no request
  // is in flight.
  bool GetCallCompleted() const { return CallCompleted; }
  uint32_t GetBytesReceived() const { return BytesReceived; }

  SysCtrlPipeClient(const SysCtrlPipeClient&) = delete;
  SysCtrlPipeClient& operator=(const SysCtrlPipeClient&) = delete;

 private:
  friend class SysCtrlPipeClientThread;
  SysCtrlPipeClient();

  // Written by the worker, read by the caller only after it has seen that
  // worker's completion.
  bool CallCompleted = false;
  std::unique_ptr<uint8_t[]> ReplyBuffer;
  uint32_t BytesReceived = 0;
};

}  // namespace railmind
