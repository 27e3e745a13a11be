// The texts of the start and resume events: what the start found and what a
// resume came to, in the words a user reads in the system's log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/Poweritemmanager_common.h"

namespace railmind {

class CPURatioManager;

// What the CPU ratio came to at a resume.
struct RatioRestore {
  bool TakesPart = false;
  bool ServiceOwns = false;
  uint32_t Positions = 0;  // carried by the manager
  uint32_t Written = 0;
};

// The CPU ratio's part as the start found it: whether (or why not) it takes
// part. The start sequence has asked the board's facts already, so they
// answer from memory.
std::wstring RatioAtStart(const CPURatioManager& ratio);
// Whether CPU ratio takes part at all, the service aside.
bool RatioActiveAtStart(const CPURatioManager& ratio);
// What the CPU ratio came to at a resume, as the resume event and the status
// file tell it; *whole is false when a position was not written.
std::wstring RatioResumeText(const RatioRestore& ratio, bool* whole);

// Event 1: how many power items are carried, and whether (or why not) the
// CPU ratio takes part.
void ReportStart(const PowerItemManager& power, const CPURatioManager& ratio);

// Event 10 when every item and every ratio position came back, else 11 with
// one line per item that did not.
void ReportResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues, const RatioRestore& ratio);

}  // namespace railmind
