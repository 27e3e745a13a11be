/*
 * Turns the outcomes of a start, a resume, an unannounced sleep and a settle check into events for
 * the system's log. Each report function picks the event from its outcome, builds the inserts as
 * text and hands them to events::Report; where items need naming, IssueLine or SettleLine words
 * one line per item, and both finish in ItemLine. No state is kept between calls. An exception
 * raised while the texts are built or sent is dropped, so that event is lost but the caller
 * carries on.
 */
#include "host/EventReports.h"

#include <string>

#include "events/Events.h"
#include "outcome/OutcomeText.h"
#include "settings/ItemValueText.h"

namespace railmind {
namespace {

// An item as an event line names it, "NAME(ID)" and what came of it, no
// longer than the item's own trace lines.
std::wstring ItemLine(const std::wstring& name, uint32_t id, const std::wstring& tail) {
  // The id is printed as signed, so 0xFFFFFFFF shows as -1. The cut below takes characters off the
  // end, so a long line loses its tail before its name.
  std::wstring line = name + L'(' + std::to_wstring(static_cast<int32_t>(id)) + L')' + tail;
  return line.substr(0, kTraceChars);
}

std::wstring IssueLine(const ItemRestore& issue) {
  const std::wstring expected = L": expected " + ValueWithText(issue.Expected, issue.ExpectedText);
  switch (issue.Outcome) {
    case ApplyOutcome::kDiffers:
      return ItemLine(issue.Name, issue.Id, expected + L", read back " + ValueWithText(issue.ReadBack, issue.ReadBackText));
    case ApplyOutcome::kSkipped:
      return ItemLine(issue.Name, issue.Id, L": not read before the sleep, not written");
    case ApplyOutcome::kWritten:
    case ApplyOutcome::kFailed:
      // Both leave the switch for the "failed" line, which has no read-back value to show.
      break;
  }
  return ItemLine(issue.Name, issue.Id, expected + L", failed");
}

// Any count but 1 reads as "twice", so allowing more re-applies needs new words here.
const wchar_t* TimesText(uint32_t reapplies) { return reapplies == 1 ? L"once" : L"twice"; }

// One line of event 13 for an item that did not simply hold.
std::wstring SettleLine(const SettleItemResult& item) {
  const std::wstring written = L": written " + ValueWithText(item.Written, item.WrittenText);
  const std::wstring found = written + L", found " + ValueWithText(item.FirstFound, item.FirstFoundText);
  std::wstring tail;
  // The order of the tests matters: an unreadable item has no found value to print, and the two
  // mode cases must come before the outcome, since their items were not re-applied and a count of
  // 0 would read as "twice".
  if (item.Outcome == SettleOutcome::kUnreadable) {
    tail = written + L", could not be read back";
  } else if (item.ModeSelectsOther) {
    tail = found + L", not re-applied: the mode entry selects the other alternative now";
  } else if (item.ModeUnreadable) {
    tail = found + L", not re-applied: the mode entry could not be read";
  } else if (item.Outcome == SettleOutcome::kHeld) {
    tail = found + L", re-applied " + TimesText(item.Reapplies) + L", held";
  } else {
    tail = found + L", re-applied " + TimesText(item.Reapplies) + L", still differs (read back " +
           ValueWithText(item.LastFound, item.LastFoundText) + L")";
  }
  return ItemLine(item.Name, item.Id, tail);
}

}  // namespace

void ReportStart(const StartOutcome& start) {
  try {
    events::Report(events::EventId::kStarted, {std::to_wstring(start.Items.size()), RatioStartText(start.Ratio)});
  } catch (...) {  // no memory for the text: nothing to report
  }
}

void ReportResume(const ResumeOutcome& resume) {
  try {
    const RestoreCounts& counts = resume.Counts;
    // Both events share these five inserts in this order; event 11 adds the item lines as a sixth.
    std::vector<std::wstring> inserts = {std::to_wstring(counts.Written), std::to_wstring(counts.Differ),
                                         std::to_wstring(counts.Failed), std::to_wstring(counts.Skipped),
                                         RatioResumeText(resume.Ratio)};
    if (resume.Whole()) {
      events::Report(events::EventId::kRestored, inserts);
      return;
    }
    std::wstring lines;
    for (const ItemRestore* issue : resume.Issues()) {
      if (!lines.empty()) lines += L'\n';
      lines += IssueLine(*issue);
    }
    // Reached when the resume is not whole yet no item is at fault, as when only the ratio did not
    // come back.
    if (lines.empty()) lines = L"Every power item came back as written.";
    inserts.push_back(lines);
    events::Report(events::EventId::kRestoreIncomplete, inserts);
  } catch (...) {  // no memory for the text: nothing to report
  }
}

void ReportUnannouncedSleep(const SleepOutcome& sleep) {
  try {
    events::Report(events::EventId::kUnannouncedSleep, {std::to_wstring(sleep.Seconds), SleepCarryText(sleep)});
  } catch (...) {  // no memory for the text: the restore's own event still goes
  }
  // Comes second, so the log shows the sleep before what its restore came to.
  if (sleep.Carried) ReportResume(sleep.Resume);
}

void ReportSettle(const SettleCheckOutcome& settle) {
  const SettleCheckResult& result = settle.Result;
  if (result.Items.empty()) return;
  try {
    const SettleCounts& counts = result.Counts;
    const std::wstring seconds = std::to_wstring(result.Seconds);
    if (!settle.Changed()) {
      events::Report(events::EventId::kSettleHeld, {seconds, std::to_wstring(counts.Held)});
      return;
    }
    std::wstring lines;
    for (const SettleItemResult* item : settle.NotHeld()) {
      // The break goes before each line but the first, so two items give one break and none
      // trails.
      if (!lines.empty()) lines += L'\n';
      lines += SettleLine(*item);
    }
    events::Report(events::EventId::kSettleChanged,
                   {seconds, std::to_wstring(counts.Held), std::to_wstring(counts.Reapplied),
                    std::to_wstring(counts.StillDiffer), lines});
  } catch (...) {  // no memory for the text: nothing to report
  }
}

}  // namespace railmind
