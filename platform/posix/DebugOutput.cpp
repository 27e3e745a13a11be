#include "platform/DebugOutput.h"

#include <string>

#include "platform/posix/StderrWriter.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// The debugger output is stderr, one line per output string: a string that
// does not end its line itself (the apply trace does not) gets a line feed,
// so that every string is one line of the log.
void WriteLine(std::string text) {
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  posix::WriteToStderr(text);
}

class PosixDebugOutput : public DebugOutput {
 public:
  void WriteA(const char* text) override {
    if (text != nullptr) WriteLine(text);
  }
  void WriteW(const wchar_t* text) override {
    if (text != nullptr) WriteLine(posix::WideToUtf8(text));
  }
};

}  // namespace

template <>
DebugOutput& SystemService<DebugOutput>() {
  static PosixDebugOutput output;
  return output;
}

}  // namespace railmind::platform
