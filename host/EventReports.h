// The texts of the start and resume events: what the start found and what a
// resume came to, in the words a user reads in the system's log.
#pragma once

#include <cstdint>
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

// Event 1: how many power items are carried, and whether (or why not) the
// CPU ratio takes part.
void ReportStart(const PowerItemManager& power, const CPURatioManager& ratio);

// Event 10 when every item and every ratio position came back, else 11 with
// one line per item that did not.
void ReportResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues, const RatioRestore& ratio);

}  // namespace railmind
