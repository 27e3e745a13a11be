/*
 * Shows a text and caption in an ownerless system box with an OK button, in ANSI or wide form; the
 * call returns only once the box has closed.
 */
#include "platform/MessageBoxes.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

class Win32MessageBoxes : public MessageBoxes {
 public:
  void ShowA(const char* text, const char* caption) override { ::MessageBoxA(nullptr, text, caption, MB_OK); }
  void ShowW(const wchar_t* text, const wchar_t* caption) override { ::MessageBoxW(nullptr, text, caption, MB_OK); }
};

}  // namespace

template <>
MessageBoxes& SystemService<MessageBoxes>() {
  static Win32MessageBoxes boxes;
  return boxes;
}

}  // namespace railmind::platform
