// The notice a person gets when a sleep did not go well (a setting, off by
// default): at most one per sleep cycle, naming up to kNoticeNamedItems
// items and how many more, and saying where the rest is shown. It is shown
// through platform::Notice, which never waits for the shell; a notice that
// cannot be shown is traced and changes nothing else. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace railmind::events {

inline constexpr size_t kNoticeNamedItems = 3;
// Names are cut so that three of them and the rest fit the notification area.
inline constexpr size_t kNoticeNameChars = 48;

enum class NoticeReason {
  kNotRestored,    // a resume did not bring every setting back (event 11)
  kChangedAgain,   // the settle check found a setting changed again (13)
  kNotAnnounced,   // the system resumed from a sleep it had not announced (14)
};

struct NoticeText {
  std::wstring Title;
  std::wstring Text;
};

// The notice for `reason` naming `items` (item names, in the event's order).
NoticeText MakeNoticeText(NoticeReason reason, const std::vector<std::wstring>& items);

class SleepNotice {
 public:
  explicit SleepNotice(bool on) : on_(on) {}

  bool IsOn() const { return on_; }
  // A new sleep cycle: at each suspend, and at a resume that no suspend
  // announced. One notice may be shown again.
  void BeginCycle() { toldThisCycle_ = false; }
  // Shows the notice unless it is off or this cycle has had one.
  void Tell(NoticeReason reason, const std::vector<std::wstring>& items);

 private:
  bool on_;
  bool toldThisCycle_ = false;
};

}  // namespace railmind::events
