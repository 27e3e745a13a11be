// A thin owner of a named-pipe handle with the one-shot pipe transaction.
#pragma once

#include <cstdint>
#include <string>

#include "platform/NamedPipe.h"

namespace railmind::mura {

template <class CharT>
class BasicNamedPipe {
 public:
  using String = std::basic_string<CharT>;

  BasicNamedPipe() = default;
  // Takes ownership of an open pipe handle.
  explicit BasicNamedPipe(platform::PipeHandle handle) : Handle(handle) {}
  BasicNamedPipe(BasicNamedPipe&& other) noexcept : Handle(other.Handle) {
    other.Handle = platform::kInvalidPipeHandle;
  }
  BasicNamedPipe& operator=(BasicNamedPipe&& other) noexcept {
    if (this != &other) {
      Close();
      Handle = other.Handle;
      other.Handle = platform::kInvalidPipeHandle;
    }
    return *this;
  }
  BasicNamedPipe(const BasicNamedPipe&) = delete;
  BasicNamedPipe& operator=(const BasicNamedPipe&) = delete;
  ~BasicNamedPipe() { Close(); }

  // Closes the handle once; true when there was nothing to close or the close
  // succeeded. The object holds no handle afterwards either way.
  bool Close();
  bool IsOpen() const { return Handle != platform::kInvalidPipeHandle; }

  // One transaction on \\server\PIPE\pipeName: connect (waiting up to
  // timeoutMs for a free instance), send the request, read one reply
  // message, disconnect. *bytesRead is left as the transport set it, also
  // on failure (an over-long reply delivers its first outSize bytes).
  static bool Call(const CharT* server, const CharT* pipeName, const void* inBuffer, uint32_t inSize, void* outBuffer,
                   uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs);

  // "\\" + server + "\PIPE\" + pipeName, nothing added or removed.
  static String MakeFullPipeName(const CharT* server, const CharT* pipeName);

 private:
  platform::PipeHandle Handle = platform::kInvalidPipeHandle;
};

// The transport speaks wide names, so only the wide form is built.
extern template class BasicNamedPipe<wchar_t>;
using NamedPipeW = BasicNamedPipe<wchar_t>;

}  // namespace railmind::mura
