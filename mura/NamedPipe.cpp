#include "mura/NamedPipe.h"

#include "mura/DebugTrace.h"

namespace railmind::mura {

template <class CharT>
bool BasicNamedPipe<CharT>::Close() {
  if (Handle == platform::kInvalidPipeHandle) return true;
  platform::Status error = platform::kSuccess;
  const bool closed = platform::Service<platform::PipeTransport>::Get().ClosePipe(Handle, &error);
  Handle = platform::kInvalidPipeHandle;
  if (!closed) DebugTraceA("[BasicNamedPipe::Close] failed! GetLastError returned %d", static_cast<int>(error.code()));
  return closed;
}

template <class CharT>
bool BasicNamedPipe<CharT>::Call(const CharT* server, const CharT* pipeName, const void* inBuffer, uint32_t inSize,
                                 void* outBuffer, uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs) {
  const String fullName = MakeFullPipeName(server, pipeName);
  platform::Status error = platform::kSuccess;
  const bool called = platform::Service<platform::PipeTransport>::Get().CallNamedPipe(
      fullName, inBuffer, inSize, outBuffer, outSize, bytesRead, timeoutMs, &error);
  if (!called) DebugTraceA("[BasicNamedPipe<char_t>::Call] failed, GetLastError returned %d", static_cast<int>(error.code()));
  return called;
}

template <class CharT>
typename BasicNamedPipe<CharT>::String BasicNamedPipe<CharT>::MakeFullPipeName(const CharT* server,
                                                                               const CharT* pipeName) {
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
