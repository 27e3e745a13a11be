/*
 * Translates the results of a start, a resume, a settle check and a sleep into the plain records
 * the status model keeps. A resume yields two views: ResumeRecordOf takes the counts and the
 * entries listed as issues, CycleOf makes a row for each entry. AddSettleFindings later fills the
 * settle check's findings into such a table. Texts and lists are passed on at full length;
 * StatusModel cuts them when it takes the records over.
 */
#include "status/OutcomeRecords.h"

#include <utility>
#include <vector>

#include "outcome/OutcomeText.h"

namespace railmind::status {
namespace {

// What the file calls each way a load can end.
constexpr struct {
  AcpiLoadOutcome Outcome;
  const wchar_t* Text;
} kLoadTexts[] = {
    {AcpiLoadOutcome::kLoaded, L"loaded"},
    {AcpiLoadOutcome::kNoInstallFolder, L"no install folder recorded"},
    {AcpiLoadOutcome::kRelativeInstallFolder, L"install folder not absolute"},
    {AcpiLoadOutcome::kNotLoadable, L"not loadable"},
    {AcpiLoadOutcome::kMissingFunctions, L"lacks functions"},
};

// An outcome without a row in the table, such as one added to the enum later, reads as "not
// tried".
const wchar_t* LoadOutcomeText(AcpiLoadOutcome outcome) {
  for (const auto& row : kLoadTexts) {
    if (row.Outcome == outcome) return row.Text;
  }
  return L"not tried";
}

// A restore's outcome as the file's issue kinds say it: anything but a
// difference or a skip failed.
IssueKind KindOf(ApplyOutcome outcome) {
  // kWritten would end up as kFailed too, so pass only entries that did not come back.
  if (outcome == ApplyOutcome::kDiffers) return IssueKind::kDiffers;
  if (outcome == ApplyOutcome::kSkipped) return IssueKind::kSkipped;
  return IssueKind::kFailed;
}

// Without a default label a compiler can warn when ApplyOutcome gains a value; until it is handled
// here, it counts as kFailed.
CycleOutcome CycleOutcomeOf(ApplyOutcome outcome) {
  switch (outcome) {
    case ApplyOutcome::kWritten:
      return CycleOutcome::kCameBack;
    case ApplyOutcome::kDiffers:
      return CycleOutcome::kDiffers;
    case ApplyOutcome::kSkipped:
      return CycleOutcome::kSkipped;
    case ApplyOutcome::kFailed:
      break;
  }
  return CycleOutcome::kFailed;
}

// A row of the cycle's table with the value its item read at the suspend.
CycleItem CycleRow(const ItemRestore& item, const std::vector<ItemRead>& suspend) {
  CycleItem row;
  row.Id = item.Id;
  row.Name = item.Name;
  // The first read with the item's id decides. If that read failed, or no read has the id,
  // HasSuspend is false and the file shows null, whatever value was copied.
  for (const ItemRead& read : suspend) {
    if (read.Id != item.Id) continue;
    row.HasSuspend = read.Read;
    row.Suspend = {read.Value, read.Text};
    break;
  }
  return row;
}

SettleFinding FindingOf(const SettleItemResult& item) {
  switch (item.Outcome) {
    case SettleOutcome::kPending:
      return SettleFinding::kNotChecked;
    case SettleOutcome::kUnreadable:
      return SettleFinding::kUnreadable;
    case SettleOutcome::kHeld:
      // An item that drifted but holds in the end is told apart from one that had not drifted.
      return item.Drifted ? SettleFinding::kReappliedHeld : SettleFinding::kHeld;
    case SettleOutcome::kStillDiffers:
      break;
  }
  // A changed alternative that its mode entry no longer selects (or whose
  // mode entry could not be read) was left as it was found.
  if (item.ModeSelectsOther || item.ModeUnreadable) return SettleFinding::kNotReapplied;
  return SettleFinding::kStillDiffers;
}

}  // namespace

StartFacts StartRecord(const StartOutcome& start, const std::wstring& programVersion) {
  StartFacts facts;
  facts.ProgramVersion = programVersion;
  facts.Time = start.Time;
  facts.InstallFolder = start.InstallFolder.Path;
  facts.InstallFolderKey = start.InstallFolder.Key;
  facts.InstallFolderStatus = start.InstallFolder.Status;
  facts.LibraryResult = LoadOutcomeText(start.Library.Outcome);
  facts.LibraryError = start.Library.Error;
  facts.LibraryPath = start.Library.Path;
  // The names come from the records read at start, not from the firmware.
  for (const CarriedItem& item : start.Items) {
    StatusItem listed(item.Id, item.Name);
    listed.HasStartValue = item.HasStartValue;
    listed.StartValue = {item.StartValue, item.StartValueText};
    facts.Items.push_back(std::move(listed));
  }
  facts.RatioTakesPart = start.Ratio.TakesPart;
  facts.RatioReason = RatioStartText(start.Ratio);
  facts.Locks = start.Locks;
  return facts;
}

ResumeRecord ResumeRecordOf(const ResumeOutcome& resume) {
  ResumeRecord record;
  record.Time = resume.Time;
  record.Written = resume.Counts.Written;
  record.Differ = resume.Counts.Differ;
  record.Failed = resume.Counts.Failed;
  record.Skipped = resume.Counts.Skipped;
  record.CpuRatio = RatioResumeText(resume.Ratio);
  record.Whole = resume.Whole();
  for (const ItemRestore* issue : resume.Issues()) {
    // Filled by position in StatusIssue's field order. The last two are both plain numbers, so
    // swapping them would still compile.
    record.Issues.push_back({issue->Name, issue->Id, KindOf(issue->Outcome), issue->Expected, issue->ReadBack});
  }
  record.Locks = resume.Locks;
  return record;
}

CycleTable CycleOf(const ResumeOutcome& resume) {
  CycleTable table;
  table.Time = resume.Time;
  for (const ItemRestore& item : resume.Items) {
    CycleItem row = CycleRow(item, resume.Suspend);
    row.Outcome = CycleOutcomeOf(item.Outcome);
    // A skipped entry was never read: nothing was written or read back.
    row.HasWritten = item.Outcome != ApplyOutcome::kSkipped;
    row.Written = {item.Expected, item.ExpectedText};
    // A kFailed entry has a value meant to be written but no read back to show: "written" is a
    // number, "readBack" is null.
    row.HasReadBack = item.Outcome == ApplyOutcome::kWritten || item.Outcome == ApplyOutcome::kDiffers;
    row.ReadBack = {item.ReadBack, item.ReadBackText};
    table.Items.push_back(std::move(row));
  }
  // These entries were not written, so HasWritten stays false; here kWritten only tells that the
  // read succeeded.
  for (const ItemRestore& item : resume.Reread) {
    CycleItem row = CycleRow(item, resume.Suspend);
    row.Outcome = CycleOutcome::kReread;
    row.HasReadBack = item.Outcome == ApplyOutcome::kWritten;
    row.ReadBack = {item.ReadBack, item.ReadBackText};
    table.Items.push_back(std::move(row));
  }
  return table;
}

void AddSettleFindings(const SettleCheckResult& settle, CycleTable* table) {
  for (const SettleItemResult& item : settle.Items) {
    for (CycleItem& row : table->Items) {
      // kReread rows are passed over, as they were not written at the resume. An item without a
      // row, such as one past the cap of a stored table, changes nothing.
      if (row.Id != item.Id || row.Outcome == CycleOutcome::kReread) continue;
      row.Settle = FindingOf(item);
      // The value its last read back found (none when that read failed).
      row.HasSettleFound = item.Outcome != SettleOutcome::kUnreadable && item.Outcome != SettleOutcome::kPending;
      row.SettleFound = {item.LastFound, item.LastFoundText};
      break;
    }
  }
}

SleepRecord SleepRecordOf(const SleepOutcome& sleep) {
  // Filled by position: SeenAt and Outcome are both strings, so swapping them would still compile.
  return {sleep.Time, sleep.Seconds, SleepSeenAtText(sleep.SeenAt), SleepCarryText(sleep)};
}

std::wstring SettleText(const SettleCheckResult& settle) {
  // For example "after 30 s: 5 held, 1 re-applied, 0 still differ". The text is never empty, which
  // matters because the file shows an empty Settle as null.
  return L"after " + std::to_wstring(settle.Seconds) + L" s: " + std::to_wstring(settle.Counts.Held) + L" held, " +
         std::to_wstring(settle.Counts.Reapplied) + L" re-applied, " + std::to_wstring(settle.Counts.StillDiffer) +
         L" still differ";
}

}  // namespace railmind::status
