// The status file's records of the power events' outcomes: what the file
// keeps of a start, a resume and a settle check, in its own words.
#pragma once

#include <string>

#include "outcome/PowerOutcome.h"
#include "status/StatusModel.h"

namespace railmind::status {

StartFacts StartRecord(const StartOutcome& start, const std::wstring& programVersion);
ResumeRecord ResumeRecordOf(const ResumeOutcome& resume);
// "after N s: A held, B re-applied, C still differ".
std::wstring SettleText(const SettleCheckResult& settle);

}  // namespace railmind::status
