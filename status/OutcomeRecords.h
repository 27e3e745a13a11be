// The status file's records of the power events' outcomes: what the file
// keeps of a start, a resume, a settle check and an unannounced sleep, in its own words.
#pragma once

#include <string>

#include "outcome/PowerOutcome.h"
#include "status/StatusModel.h"

namespace railmind::status {

StartFacts StartRecord(const StartOutcome& start, const std::wstring& programVersion);
ResumeRecord ResumeRecordOf(const ResumeOutcome& resume);
// The sleep itself; a carried sleep's restore is a resume record of its own.
SleepRecord SleepRecordOf(const SleepOutcome& sleep);
// "after N s: A held, B re-applied, C still differ".
std::wstring SettleText(const SettleCheckResult& settle);

}  // namespace railmind::status
