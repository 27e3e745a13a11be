/*
 * Turns message boxes into text on stderr, which nobody has to answer. Both entry points end in
 * Show, which builds the whole line first so that it goes out through one WriteToStderr call.
 */
#include "platform/MessageBoxes.h"
#include "platform/posix/StderrWriter.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// A message box becomes one "[caption] text" line on stderr.
class PosixMessageBoxes : public MessageBoxes {
 public:
  void ShowA(const char* text, const char* caption) override {
    // Null becomes "" here because a std::string must not be built from a null pointer; WideToUtf8
    // does the same for the wide variant.
    Show(caption != nullptr ? caption : "", text != nullptr ? text : "");
  }
  void ShowW(const wchar_t* text, const wchar_t* caption) override {
    Show(posix::WideToUtf8(caption), posix::WideToUtf8(text));
  }

 private:
  static void Show(const std::string& caption, const std::string& text) {
    posix::WriteToStderr("[" + caption + "] " + text + "\n");
  }
};

}  // namespace

template <>
MessageBoxes& SystemService<MessageBoxes>() {
  static PosixMessageBoxes boxes;
  return boxes;
}

}  // namespace railmind::platform
