// The debugger output channel.
//
// Windows: OutputDebugStringA / OutputDebugStringW. POSIX: the text written
// to stderr unchanged (callers end their lines themselves). Safe on any thread.
#pragma once

#include "platform/Service.h"

namespace railmind::platform {

class DebugOutput {
 public:
  virtual ~DebugOutput() = default;
  virtual void WriteA(const char* text) = 0;
  virtual void WriteW(const wchar_t* text) = 0;
};

template <>
DebugOutput& SystemService<DebugOutput>();

}  // namespace railmind::platform
