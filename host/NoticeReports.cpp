#include "host/NoticeReports.h"

#include <string>
#include <vector>

namespace railmind {

void NoticeAfterResume(events::SleepNotice& notice, const ResumeOutcome& resume) {
  if (!notice.IsOn() || resume.Whole()) return;
  try {
    std::vector<std::wstring> names;
    for (const ItemRestore* issue : resume.Issues()) names.push_back(issue->Name);
    notice.Tell(events::NoticeReason::kNotRestored, names);
  } catch (...) {  // no memory for the names: no notice
  }
}

void NoticeAfterSettle(events::SleepNotice& notice, const SettleCheckOutcome& settle) {
  if (!notice.IsOn() || !settle.Changed()) return;
  try {
    std::vector<std::wstring> names;
    for (const SettleItemResult* item : settle.NotHeld()) names.push_back(item->Name);
    notice.Tell(events::NoticeReason::kChangedAgain, names);
  } catch (...) {  // no memory for the names: no notice
  }
}

void NoticeAfterUnannouncedSleep(events::SleepNotice& notice, const SleepOutcome& sleep) {
  if (sleep.Carried) {
    NoticeAfterResume(notice, sleep.Resume);
    return;
  }
  // Its resume writes back what was read before it, and tells as a resume does.
  if (sleep.KeptForResume) return;
  if (!notice.IsOn()) return;
  try {
    notice.Tell(events::NoticeReason::kNotAnnounced, {});
  } catch (...) {  // no memory: no notice
  }
}

}  // namespace railmind
