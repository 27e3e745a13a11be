// The worker that makes one service transaction on a thread of its own, so
// that its caller can stop waiting while the transaction goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace railmind {

class SysCtrlPipeClient;

// Set by the worker after its last access to shared state; owned jointly by
// the caller and the worker, so either may go first.
class WorkerCompletion {
 public:
  void Signal();
  // True when the worker signalled within `timeoutMs`.
  bool WaitFor(uint32_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool done_ = false;
};

class SysCtrlPipeClientThread {
 public:
  // `request` is the worker's own copy: the worker may outlive the call that
  // started it.
  SysCtrlPipeClientThread(SysCtrlPipeClient* client, std::vector<uint8_t> request, uint8_t* replyArea,
                          uint32_t replySize, uint32_t* bytesReceived, std::atomic<int32_t>* gate);

  const std::shared_ptr<WorkerCompletion>& Completion() const { return Completion_; }

  // Runs Execute on a detached thread that frees the worker when it returns.
  // False when no thread could be started; the worker is then freed unrun.
  static bool Start(std::unique_ptr<SysCtrlPipeClientThread> worker);

  // One transaction; stores its result and byte count, reopens the gate, then
  // signals completion.
  void Execute();

  // Starts `body` on a new detached thread; false when none can be made.
  using ThreadLauncher = bool (*)(std::function<void()> body);
  // Test seam: replaces how threads are started (null: on detached threads,
  // as the product does); returns the previous one.
  static ThreadLauncher SetThreadLauncherForTesting(ThreadLauncher launcher);

 private:
  SysCtrlPipeClient* Client;
  std::vector<uint8_t> Request;
  uint32_t RequestSize;
  uint8_t* ReplyArea;
  uint32_t ReplySize;
  uint32_t* BytesReceived;
  std::atomic<int32_t>* Gate;
  std::shared_ptr<WorkerCompletion> Completion_;
};

}  // namespace railmind
