// Hands the facts of the start, each suspend and each resume to the status
// file (status/), which is written after each of them. Only facts the
// caller has already worked out are taken: no firmware call is made here.
// A file that cannot be written is traced once and changes nothing else.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind {

class PowerItemManager;
struct RestoreCounts;
struct RestoreIssue;

namespace status {
class StatusModel;
}

// Before the start sequence: the file says Railmind is starting.
void StatusBeforeStart();
// After the start sequence: the items carried, and the CPU ratio's part as
// the start event tells it.
void StatusAfterStart(const PowerItemManager& power, bool ratioTakesPart, const std::wstring& ratioText);
void StatusAfterSuspend();
// After a restore: its counts and issues, the CPU ratio's outcome as the
// resume event tells it, and whether everything came back.
void StatusAfterResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues,
                       const std::wstring& ratioText, bool whole);
// After a settle check of the last resume, once there is one.
void StatusAfterSettle(const std::wstring& outcome);

// A sleep that the system did not announce: about how long, where it was
// seen, and what was done about it.
void StatusAfterUnannouncedSleep(uint64_t seconds, const std::wstring& seenAt, const std::wstring& outcome);

// The model as written last; for tests.
const status::StatusModel& StatusForTesting();

}  // namespace railmind
