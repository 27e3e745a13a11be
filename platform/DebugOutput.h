// The debugger output channel.
//
// Windows: OutputDebugStringA / OutputDebugStringW, the text as given. POSIX:
// one line on stderr per text, a line feed added when the text does not end
// with one. Safe on any thread.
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
