/*
 * Hands narrow or wide text unchanged to the Windows debug output and drops null. One stateless
 * object, built on first use, serves the whole process.
 */
#include "platform/DebugOutput.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

class Win32DebugOutput : public DebugOutput {
 public:
  void WriteA(const char* text) override {
    if (text != nullptr) ::OutputDebugStringA(text);
  }
  void WriteW(const wchar_t* text) override {
    if (text != nullptr) ::OutputDebugStringW(text);
  }
};

}  // namespace

template <>
DebugOutput& SystemService<DebugOutput>() {
  static Win32DebugOutput output;
  return output;
}

}  // namespace railmind::platform
