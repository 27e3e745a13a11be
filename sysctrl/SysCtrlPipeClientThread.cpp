#include "sysctrl/SysCtrlPipeClientThread.h"

#include <chrono>
#include <exception>
#include <thread>

#include "mura/NamedPipe.h"
#include "platform/NamedPipe.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind {

namespace {

bool LaunchDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::exception&) {  // std::system_error, or no memory for the thread's state
    return false;
  }
}

SysCtrlPipeClientThread::ThreadLauncher threadLauncher = &LaunchDetachedThread;

}  // namespace

void WorkerCompletion::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  signalled_.notify_all();
}

bool WorkerCompletion::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return signalled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
}

SysCtrlPipeClientThread::SysCtrlPipeClientThread(SysCtrlPipeClient* client, std::vector<uint8_t> request,
                                                 uint8_t* replyArea, uint32_t replySize, uint32_t* bytesReceived,
                                                 std::atomic<int32_t>* gate)
    : Client(client),
      Request(std::move(request)),
      RequestSize(static_cast<uint32_t>(Request.size())),
      ReplyArea(replyArea),
      ReplySize(replySize),
      BytesReceived(bytesReceived),
      Gate(gate),
      Completion_(std::make_shared<WorkerCompletion>()) {}

bool SysCtrlPipeClientThread::Start(std::unique_ptr<SysCtrlPipeClientThread> worker) {
  // The thread body owns the worker; if the body never runs, destroying the
  // unrun function frees it.
  std::shared_ptr<SysCtrlPipeClientThread> owned(std::move(worker));
  try {
    return threadLauncher([owned] { owned->Execute(); });
  } catch (const std::exception&) {  // no memory for the thread body
    return false;
  }
}

void SysCtrlPipeClientThread::Execute() {
  const bool completed = mura::NamedPipeW::Call(kSysCtrlServer, kSysCtrlPipeName, Request.data(), RequestSize,
                                                ReplyArea, ReplySize, BytesReceived, platform::kPipeWaitForever);
  Client->CallCompleted = completed;
  // Last access to the client: from here on a new request may use it.
  Gate->exchange(kGateIdle);
  // Holds its own share of the completion, which outlives a caller that gave up.
  std::shared_ptr<WorkerCompletion> completion = Completion_;
  completion->Signal();
}

SysCtrlPipeClientThread::ThreadLauncher SysCtrlPipeClientThread::SetThreadLauncherForTesting(ThreadLauncher launcher) {
  ThreadLauncher previous = threadLauncher;
  threadLauncher = launcher != nullptr ? launcher : &LaunchDetachedThread;
  return previous;
}

}  // namespace railmind
