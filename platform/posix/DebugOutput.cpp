#include "platform/DebugOutput.h"

#include "platform/posix/StderrWriter.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// The debugger output is stderr; the text goes out unchanged.
class PosixDebugOutput : public DebugOutput {
 public:
  void WriteA(const char* text) override {
    if (text != nullptr) posix::WriteToStderr(text);
  }
  void WriteW(const wchar_t* text) override {
    if (text != nullptr) posix::WriteToStderr(posix::WideToUtf8(text));
  }
};

}  // namespace

template <>
DebugOutput& SystemService<DebugOutput>() {
  static PosixDebugOutput output;
  return output;
}

}  // namespace railmind::platform
