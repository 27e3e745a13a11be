// The notice of a sleep that did not go well (events/SleepNotice.h), told
// from the same outcomes as the event log's reports: a resume that comes to
// event 11, a settle check that comes to 13 and a sleep nobody announced
// (14) that was not carried each tell it, naming the
// items their event lines name. The notice itself keeps to one per cycle and
// stays quiet when it is off. Main thread only.
#pragma once

#include "events/SleepNotice.h"
#include "outcome/PowerOutcome.h"

namespace railmind {

void NoticeAfterResume(events::SleepNotice& notice, const ResumeOutcome& resume);
void NoticeAfterSettle(events::SleepNotice& notice, const SettleCheckOutcome& settle);
// A sleep that no suspend announced (event 14): not carried, it tells that
// the sleep was not announced; carried, its restore tells as a resume does.
void NoticeAfterUnannouncedSleep(events::SleepNotice& notice, const SleepOutcome& sleep);

}  // namespace railmind
