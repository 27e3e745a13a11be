/*
 * Puts the outcome of the start and of a resume into words and reports them as events.
 * RatioAtStart and RatioResumeText tell the CPU ratio's part, and the main form hands the same
 * texts to the status file. ReportStart and ReportResume catch whatever is thrown while they build
 * or report a text, so a failed report does not stop the start or the resume.
 */
#include "host/EventReports.h"

#include <string>

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "settings/CPURatioManager.h"

namespace railmind {

std::wstring RatioAtStart(const CPURatioManager& ratio) {
  if (!IsAcpiBound()) return L"not taking part, the firmware access library is not loaded";
  if (!RatioItemUsable()) {
    return L"not taking part, neither item 257 nor item 258 of group 14 is usable";
  }
  switch (ratio.GetState()) {
    case RatioState::kNoGroup:
      return L"not taking part, the board has no group 3";
    case RatioState::kNoUsableItem:
      return L"not taking part, group 3 has no usable ratio item";
    case RatioState::kTooManyPositions:
      return L"not taking part, the ratio selector has more positions (" + std::to_wstring(GetRatioPositionCount()) +
             L") than Railmind can address";
    case RatioState::kActive:
      break;
  }
  // kActive alone is not enough: a selector with a count of 0 is still told as not taking part.
  if (ratio.GetCount() == 0) return L"not taking part, the ratio selector has no positions";
  return std::to_wstring(ratio.GetCount()) +
         L" positions, taking part unless the system-control service looks after CPU ratio (it is asked at each "
         L"suspend and resume)";
}

// Joins the conditions RatioAtStart checks one by one. A condition changed in one must change in
// the other, or the status file gets a flag and a text that disagree.
bool RatioActiveAtStart(const CPURatioManager& ratio) {
  return IsAcpiBound() && RatioItemUsable() && ratio.GetState() == RatioState::kActive && ratio.GetCount() > 0;
}

// ServiceOwns is tested first because TakesPart is false in that case too, and the reason would be
// lost. Not taking part counts as whole. With 12 positions and 10 written the text is "10 of 12
// positions written" and *whole becomes false.
std::wstring RatioResumeText(const RatioRestore& ratio, bool* whole) {
  *whole = true;
  if (ratio.ServiceOwns) return L"not restored, the system-control service looks after it";
  if (!ratio.TakesPart || ratio.Positions == 0) return L"not taking part";
  if (ratio.Written == ratio.Positions) return std::to_wstring(ratio.Written) + L" positions written";
  *whole = false;
  return std::to_wstring(ratio.Written) + L" of " + std::to_wstring(ratio.Positions) + L" positions written";
}

namespace {

std::wstring IssueLine(const RestoreIssue& issue) {
  switch (issue.Outcome) {
    case ApplyOutcome::kDiffers:
      return FormatItemTrace(
          issue.Name, issue.Id,
          L": expected " + std::to_wstring(issue.Expected) + L", read back " + std::to_wstring(issue.ReadBack));
    case ApplyOutcome::kSkipped:
      return FormatItemTrace(issue.Name, issue.Id, L": never read, not written");
    case ApplyOutcome::kWritten:
    case ApplyOutcome::kFailed:
      break;
  }
  return FormatItemTrace(issue.Name, issue.Id, L": expected " + std::to_wstring(issue.Expected) + L", failed");
}

}  // namespace

void ReportStart(const PowerItemManager& power, const CPURatioManager& ratio) {
  try {
    const size_t items = power.GetEarlyItems().size() + power.GetModeItems().size() + power.GetLateItems().size();
    events::Report(events::EventId::kStarted, {std::to_wstring(items), RatioAtStart(ratio)});
  } catch (...) {  // no memory for the text: nothing to report
  }
}

void ReportResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues, const RatioRestore& ratio) {
  try {
    bool ratioWhole = true;
    const std::wstring ratioText = RatioResumeText(ratio, &ratioWhole);
    // Both events get these five inserts in this order; kRestoreIncomplete gets the issue lines as
    // a sixth.
    std::vector<std::wstring> inserts = {std::to_wstring(counts.Written), std::to_wstring(counts.Differ),
                                         std::to_wstring(counts.Failed), std::to_wstring(counts.Skipped), ratioText};
    if (issues.empty() && ratioWhole) {
      events::Report(events::EventId::kRestored, inserts);
      return;
    }
    std::wstring lines;
    for (const RestoreIssue& issue : issues) {
      // The break goes before every line but the first, so the text does not end in an empty line.
      if (!lines.empty()) lines += L'\n';
      lines += IssueLine(issue);
    }
    // Reached when only the ratio fell short, so the sixth insert still says something.
    if (lines.empty()) lines = L"Every power item came back as written.";
    inserts.push_back(lines);
    events::Report(events::EventId::kRestoreIncomplete, inserts);
  } catch (...) {  // no memory for the text: nothing to report
  }
}

}  // namespace railmind
