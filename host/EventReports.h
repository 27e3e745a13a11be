// The texts of Railmind's power-event reports in the system's log: what the
// start found (event 1), what a resume came to (10 or 11) and what the settle
// check after it found (12 or 13), each rendered from its event's outcome
// alone, in the words a user reads in the system's log.
#pragma once

#include "outcome/PowerOutcome.h"

namespace railmind {

// Event 1: how many power items are carried, and whether (or why not) the
// CPU ratio takes part.
void ReportStart(const StartOutcome& start);

// Event 10 when every item and every ratio position came back, else 11 with
// one line per item that did not.
void ReportResume(const ResumeOutcome& resume);

// Event 12 when every item held at the first check, else 13 with one line per
// item that did not simply hold. Nothing for a check that had no items.
void ReportSettle(const SettleCheckOutcome& settle);

}  // namespace railmind
