// A notice for the signed-in user: a short warning from the notification
// area that needs nothing of them and goes by itself.
//
// Windows: Shell_NotifyIconW adds an icon with a balloon (NIIF_WARNING) for
// the notice and deletes it when the balloon has gone (timed out, clicked or
// closed) or at the latest after kNoticeIconMs. The shell is spoken to only
// from a thread of the notice's own, so the caller never waits for it; a
// second notice while one is still up replaces nothing and is refused
// (kErrorBusy). No notification area (no shell yet at logon): kErrorNotFound.
// POSIX: kErrorNotSupported; the event line in the journal is the notice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

// The longest a notice's icon stays, should the shell never say the balloon went.
inline constexpr uint32_t kNoticeIconMs = 60000;
// What the notification area takes of a title and a text (terminator included).
inline constexpr size_t kNoticeTitleChars = 64;
inline constexpr size_t kNoticeTextChars = 256;

class Notice {
 public:
  virtual ~Notice() = default;
  // Shows `title` and `text` (cut to what the area takes) and returns at once.
  [[nodiscard]] virtual Status Show(const std::wstring& title, const std::wstring& text) = 0;
};

template <>
Notice& SystemService<Notice>();

}  // namespace railmind::platform
