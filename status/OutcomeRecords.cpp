#include "status/OutcomeRecords.h"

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

const wchar_t* LoadOutcomeText(AcpiLoadOutcome outcome) {
  for (const auto& row : kLoadTexts) {
    if (row.Outcome == outcome) return row.Text;
  }
  return L"not tried";
}

// A restore's outcome as the file's issue kinds say it: anything but a
// difference or a skip failed.
IssueKind KindOf(ApplyOutcome outcome) {
  if (outcome == ApplyOutcome::kDiffers) return IssueKind::kDiffers;
  if (outcome == ApplyOutcome::kSkipped) return IssueKind::kSkipped;
  return IssueKind::kFailed;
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
  for (const CarriedItem& item : start.Items) facts.Items.push_back({item.Id, item.Name});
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
    record.Issues.push_back({issue->Name, issue->Id, KindOf(issue->Outcome), issue->Expected, issue->ReadBack});
  }
  record.Locks = resume.Locks;
  return record;
}

SleepRecord SleepRecordOf(const SleepOutcome& sleep) {
  return {sleep.Time, sleep.Seconds, SleepSeenAtText(sleep.SeenAt), SleepCarryText(sleep)};
}

std::wstring SettleText(const SettleCheckResult& settle) {
  return L"after " + std::to_wstring(settle.Seconds) + L" s: " + std::to_wstring(settle.Counts.Held) + L" held, " +
         std::to_wstring(settle.Counts.Reapplied) + L" re-applied, " + std::to_wstring(settle.Counts.StillDiffer) +
         L" still differ";
}

}  // namespace railmind::status
