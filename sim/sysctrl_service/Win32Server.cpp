// The stand-in service on Windows: one message-type instance of
// \\.\PIPE\<name>, served with overlapped I/O so that the stop file and
// Ctrl-C are noticed while a client is awaited.
#include <cstdio>
#include <string>
#include <vector>

// A stand-in for an outside program: it talks to the pipe API directly.
#include "platform/win32/WindowsSupport.h"
#include "sim/sysctrl_service/ServiceHost.h"

namespace railmind::sim {

namespace {

using platform::win32::UniqueHandle;

HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
  SetEvent(stopEvent);
  return TRUE;
}

bool ShouldStop(const ServiceOptions& options) {
  return WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0 || StopFileExists(options);
}

// Waits for an overlapped operation on `pipe`; false when the service is to
// stop first (the operation is then cancelled).
bool AwaitOverlapped(HANDLE pipe, OVERLAPPED* overlapped, DWORD* transferred, DWORD* error,
                     const ServiceOptions& options) {
  for (;;) {
    if (ShouldStop(options)) {
      CancelIoEx(pipe, overlapped);
      GetOverlappedResult(pipe, overlapped, transferred, TRUE);
      return false;
    }
    const HANDLE events[] = {overlapped->hEvent, stopEvent};
    const DWORD waited = WaitForMultipleObjects(2, events, FALSE, kStopPollMs);
    if (waited == WAIT_OBJECT_0) {
      *error = GetOverlappedResult(pipe, overlapped, transferred, FALSE) ? ERROR_SUCCESS : GetLastError();
      return true;
    }
  }
}

// Starts an overlapped operation and waits for it. `started` is the
// operation's own result.
bool Finish(BOOL started, HANDLE pipe, OVERLAPPED* overlapped, DWORD* transferred, DWORD* error,
            const ServiceOptions& options) {
  if (started) {
    *error = GetOverlappedResult(pipe, overlapped, transferred, FALSE) ? ERROR_SUCCESS : GetLastError();
    return true;
  }
  const DWORD startError = GetLastError();
  if (startError != ERROR_IO_PENDING) {
    *transferred = 0;
    *error = startError;
    return true;
  }
  return AwaitOverlapped(pipe, overlapped, transferred, error, options);
}

void WaitForStop(const ServiceOptions& options) {
  while (!ShouldStop(options)) WaitForSingleObject(stopEvent, kStopPollMs);
}

}  // namespace

int Serve(const ServiceOptions& options, ServiceLog& log) {
  UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  stopEvent = stop.Get();
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);

  const std::wstring fullName = L"\\\\.\\PIPE\\" + options.PipeName;
  UniqueHandle pipe(
      CreateNamedPipeW(fullName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr));
  if (pipe.Get() == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "sysctrl-service: cannot serve the pipe (error %lu)\n", GetLastError());
    return 1;
  }
  UniqueHandle ioEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));

  const bool busy = options.Mode == ServiceMode::kBusy;
  UniqueHandle occupant;
  if (busy) {
    // Our own client takes the only instance, so every other client waits.
    occupant = UniqueHandle(
        CreateFileW(fullName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (occupant.Get() == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "sysctrl-service: cannot take the pipe instance (error %lu)\n", GetLastError());
      return 1;
    }
  }
  if (!AnnounceReady(options)) {
    std::fprintf(stderr, "sysctrl-service: cannot write the ready file %s\n", options.ReadyPath.c_str());
  }

  std::vector<uint8_t> request(65536);
  while (!busy && !ShouldStop(options)) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = ioEvent.Get();
    ResetEvent(ioEvent.Get());
    DWORD transferred = 0, error = ERROR_SUCCESS;
    if (!Finish(ConnectNamedPipe(pipe.Get(), &overlapped), pipe.Get(), &overlapped, &transferred, &error, options)) {
      break;
    }
    if (error != ERROR_SUCCESS && error != ERROR_PIPE_CONNECTED) {
      DisconnectNamedPipe(pipe.Get());
      continue;
    }

    // The request: one message; the part beyond the buffer is read and dropped.
    size_t size = 0;
    bool stopped = false;
    for (bool more = true; more;) {
      overlapped = OVERLAPPED{};
      overlapped.hEvent = ioEvent.Get();
      ResetEvent(ioEvent.Get());
      uint8_t* target = size < request.size() ? request.data() + size : request.data();
      const DWORD room = static_cast<DWORD>(size < request.size() ? request.size() - size : request.size());
      if (!Finish(ReadFile(pipe.Get(), target, room, nullptr, &overlapped), pipe.Get(), &overlapped, &transferred,
                  &error, options)) {
        stopped = true;
        break;
      }
      size += transferred;
      more = error == ERROR_MORE_DATA;
      if (error != ERROR_SUCCESS && !more) break;
    }
    if (stopped) break;
    if (error != ERROR_SUCCESS) {
      DisconnectNamedPipe(pipe.Get());
      continue;
    }
    const size_t kept = size < request.size() ? size : request.size();
    if (options.Mode == ServiceMode::kHang) {
      log.Line(DescribeRequest(request.data(), kept) + " -> no reply");
      WaitForStop(options);
      break;
    }

    const std::vector<uint8_t> reply = ReplyTo(options, request.data(), kept);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = ioEvent.Get();
    ResetEvent(ioEvent.Get());
    if (!Finish(WriteFile(pipe.Get(), reply.data(), static_cast<DWORD>(reply.size()), nullptr, &overlapped), pipe.Get(),
                &overlapped, &transferred, &error, options)) {
      break;
    }
    log.Line(DescribeRequest(request.data(), kept) + " -> reply of " + std::to_string(reply.size()) + " bytes" +
             (error != ERROR_SUCCESS ? " (not delivered)" : ""));
    // Disconnecting drops what the client has not read yet: wait (bounded)
    // for the client to close its end first.
    uint8_t sink[1];
    overlapped = OVERLAPPED{};
    overlapped.hEvent = ioEvent.Get();
    ResetEvent(ioEvent.Get());
    const BOOL readStarted = ReadFile(pipe.Get(), sink, sizeof sink, nullptr, &overlapped);
    const DWORD readError = readStarted ? 0 : GetLastError();
    if (!readStarted && readError == ERROR_IO_PENDING && WaitForSingleObject(ioEvent.Get(), 5000) != WAIT_OBJECT_0) {
      CancelIoEx(pipe.Get(), &overlapped);
    }
    // A read that failed at once (the client is gone) has nothing to wait for.
    if (readStarted || readError == ERROR_IO_PENDING) {
      GetOverlappedResult(pipe.Get(), &overlapped, &transferred, TRUE);
    }
    DisconnectNamedPipe(pipe.Get());
  }
  if (busy) WaitForStop(options);
  occupant.Reset();
  pipe.Reset();
  WithdrawReady(options);
  log.Line("stopped");
  return 0;
}

}  // namespace railmind::sim
