// Named pipes through CallNamedPipeW on message-type pipes.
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

class Win32PipeTransport : public PipeTransport {
 public:
  bool CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesRead, uint32_t timeoutMs, Status* lastError) override {
    // Starts from the caller's count so that a count the call leaves alone
    // stays as it was.
    DWORD read = *bytesRead;
    const BOOL called =
        ::CallNamedPipeW(fullName.c_str(), const_cast<void*>(in), inSize, out, outSize, &read, timeoutMs);
    const DWORD error = called ? ERROR_SUCCESS : ::GetLastError();
    *bytesRead = read;
    if (!called) {
      *lastError = error;
      return false;
    }
    return true;
  }

  bool ClosePipe(PipeHandle handle, Status* lastError) override {
    if (::CloseHandle(reinterpret_cast<HANDLE>(handle))) return true;
    *lastError = ::GetLastError();
    return false;
  }
};

}  // namespace

template <>
PipeTransport& SystemService<PipeTransport>() {
  static Win32PipeTransport transport;
  return transport;
}

}  // namespace railmind::platform
