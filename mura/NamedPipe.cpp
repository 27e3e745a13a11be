/*
 * Closes pipe handles and runs one-shot transactions through the PipeTransport service, turning
 * its Status into a bool and tracing a failure once. Close works on the owned handle, while Call
 * is static, touches no object's handle and gets its full name from MakeFullPipeName. The error
 * code itself reaches only the trace, not the caller.
 */
#include "mura/NamedPipe.h"

#include "mura/DebugTrace.h"

namespace railmind::mura {

template <class CharT>
bool BasicNamedPipe<CharT>::Close() {
  if (Handle == platform::kInvalidPipeHandle) return true;
  const platform::Status error = platform::Service<platform::PipeTransport>::Get().ClosePipe(Handle);
  // Cleared even when the close failed, so the destructor cannot try the same handle again.
  Handle = platform::kInvalidPipeHandle;
  if (!error.ok()) DebugTraceA("[BasicNamedPipe::Close] failed! GetLastError returned %d", static_cast<int>(error.code()));
  return error.ok();
}

template <class CharT>
bool BasicNamedPipe<CharT>::Call(const CharT* server, const CharT* pipeName, const void* inBuffer, uint32_t inSize,
                                 void* outBuffer, uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs) {
  const String fullName = MakeFullPipeName(server, pipeName);
  const platform::Status error = platform::Service<platform::PipeTransport>::Get().CallNamedPipe(
      fullName, inBuffer, inSize, outBuffer, outSize, bytesRead, timeoutMs);
  if (!error.ok()) DebugTraceA("[BasicNamedPipe<char_t>::Call] failed, GetLastError returned %d", static_cast<int>(error.code()));
  return error.ok();
}

template <class CharT>
typename BasicNamedPipe<CharT>::String BasicNamedPipe<CharT>::MakeFullPipeName(const CharT* server,
                                                                               const CharT* pipeName) {
  // Spelled as single characters because a string literal would fix the character type, while
  // these convert to whichever CharT is used.
  static constexpr CharT kServerPrefix[] = {'\\', '\\', '\0'};
  static constexpr CharT kPipeFolder[] = {'\\', 'P', 'I', 'P', 'E', '\\', '\0'};
  String fullName(kServerPrefix);
  fullName += server;
  fullName += kPipeFolder;
  fullName += pipeName;
  return fullName;
}

template class BasicNamedPipe<wchar_t>;

}  // namespace railmind::mura
