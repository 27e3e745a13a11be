// Named pipes: the one transaction that CallNamedPipeW makes (connect, waiting
// for a free instance; message read mode; TransactNamedPipe; close), made
// here so that the connection tells the server it may identify this client
// but not act as it (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION).
// CallNamedPipeW opens with the default quality of service, which lets any
// process that owns the pipe name impersonate the caller.
//
// Wine 8.0 behaves as Windows here (checked by the service client's
// integration tests): an over-long reply fails with ERROR_MORE_DATA after
// filling the reply area and setting the count to its size; no server gives
// ERROR_FILE_NOT_FOUND at once; a busy only instance gives ERROR_SEM_TIMEOUT
// when the timeout ends; an empty reply message succeeds with a count of 0.
#include "platform/NamedPipe.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

namespace {

using win32::UniqueHandle;

// Opens the client end of the pipe for one request and its reply.
UniqueHandle OpenClientEnd(const std::wstring& fullName) {
  return UniqueHandle(::CreateFileW(fullName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
}

class Win32PipeTransport : public PipeTransport {
 public:
  Status CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                       uint32_t* bytesRead, uint32_t timeoutMs) override {
    // Every instance busy: wait for one up to the timeout (0 the server's
    // default, NMPWAIT_WAIT_FOREVER without limit) and try once more. Any
    // other failure, a missing pipe above all, ends the call at once.
    UniqueHandle pipe = OpenClientEnd(fullName);
    if (!pipe.IsValid() && ::GetLastError() == ERROR_PIPE_BUSY) {
      if (!::WaitNamedPipeW(fullName.c_str(), timeoutMs)) return win32::LastErrorStatus();
      pipe = OpenClientEnd(fullName);
    }
    if (!pipe.IsValid()) return win32::LastErrorStatus();

    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr)) return win32::LastErrorStatus();

    // Starts from the caller's count so that a count the call leaves alone
    // stays as it was; an over-long reply still sets it (ERROR_MORE_DATA).
    DWORD read = *bytesRead;
    const BOOL called = ::TransactNamedPipe(pipe.Get(), const_cast<void*>(in), inSize, out, outSize, &read, nullptr);
    // The error is taken before anything else runs.
    const Status error = called ? kSuccess : win32::LastErrorStatus();
    *bytesRead = read;
    return error;
  }

  Status ClosePipe(PipeHandle handle) override {
    if (::CloseHandle(reinterpret_cast<HANDLE>(handle))) return kSuccess;
    return win32::LastErrorStatus();
  }
};

}  // namespace

template <>
PipeTransport& SystemService<PipeTransport>() {
  static Win32PipeTransport transport;
  return transport;
}

}  // namespace railmind::platform
