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

}  // namespace railmind
