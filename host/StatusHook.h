// Hands each power event's outcome to the status file (status/), which is
// written after each of them. No firmware call is made here. A file that
// cannot be written is traced once and changes nothing else. Main thread
// only.
#pragma once

#include <cstdint>

#include "outcome/PowerOutcome.h"

namespace railmind {

namespace status {
class StatusModel;
}

// Before the start sequence (begun at `time`): the file says Railmind is
// starting, and where the install folder was looked up before it, so that a
// start held up by a box shows it.
void StatusBeforeStart(int64_t time, const InstallFolderFacts& installFolder);
void StatusAfterStart(const StartOutcome& start);
void StatusAfterSuspend(const SuspendOutcome& suspend);
void StatusAfterResume(const ResumeOutcome& resume);
// After a settle check of the last resume, once it is over.
void StatusAfterSettle(const SettleCheckOutcome& settle);

// After a sleep the system did not announce, and its restore when it was
// carried.
void StatusAfterUnannouncedSleep(const SleepOutcome& sleep);

// The model as written last; for tests.
const status::StatusModel& StatusForTesting();

}  // namespace railmind
