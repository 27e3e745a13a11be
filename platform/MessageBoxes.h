// Modal message boxes with no owner window and an OK button.
//
// Windows: MessageBoxA / MessageBoxW with MB_OK. POSIX: one line on stderr,
// "[caption] text", and the call returns at once.
#pragma once

#include "platform/Service.h"

namespace railmind::platform {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowA(const char* text, const char* caption) = 0;
  virtual void ShowW(const wchar_t* text, const wchar_t* caption) = 0;
};

template <>
MessageBoxes& SystemService<MessageBoxes>();

}  // namespace railmind::platform
