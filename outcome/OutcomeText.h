// The phrases that more than one report shows for the same fact (the event
// log's inserts and the status file's texts), worded once.
#pragma once

#include <string>

#include "outcome/PowerOutcome.h"

namespace railmind {

// The CPU ratio's part as the start found it: whether (or why not) it takes
// part.
std::wstring RatioStartText(const RatioPart& ratio);
// What the CPU ratio came to at a resume.
std::wstring RatioResumeText(const RatioRestore& ratio);

}  // namespace railmind
