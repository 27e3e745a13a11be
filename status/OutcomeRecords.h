// The status file's records of the power events' outcomes: what the file
// keeps of a start, a resume, a settle check and an unannounced sleep, in its own words.
#pragma once

#include <string>

#include "outcome/PowerOutcome.h"
#include "status/StatusModel.h"

namespace railmind::status {

StartFacts StartRecord(const StartOutcome& start, const std::wstring& programVersion);
ResumeRecord ResumeRecordOf(const ResumeOutcome& resume);
// The whole cycle per item as the resume found it: each entry the restore
// tried to write, then the mode entry's alternative that was only read back,
// each with the value read at the cycle's suspend.
CycleTable CycleOf(const ResumeOutcome& resume);
// What the settle check found of each item of `table` it looked at.
void AddSettleFindings(const SettleCheckResult& settle, CycleTable* table);
// The sleep itself; a carried sleep's restore is a resume record of its own.
SleepRecord SleepRecordOf(const SleepOutcome& sleep);
// "after N s: A held, B re-applied, C still differ".
std::wstring SettleText(const SettleCheckResult& settle);

}  // namespace railmind::status
