#include "host/StatusHook.h"

#include <chrono>

#include "events/LockEvents.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/InstallDir.h"
#include "host/InstallDirLookup.h"
#include "settings/ItemValueText.h"
#include "settings/Poweritemmanager_common.h"
#include "status/SessionStatus.h"

namespace railmind {
namespace {

status::StatusModel& Model() { return status::SessionModel(); }
status::StatusFileWriter& Writer() { return status::SessionWriter(); }

// When the start sequence began: the process's start as the file tells it
// (set before the start sequence, so a fresh process state needs no reset).
int64_t gStartTime = 0;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The written file is for people; a failure is traced by the writer.
void Write() { Writer().Write(Model().ToJson()).IgnoreError(); }

status::LockNotes TakeLockNotes() {
  events::LockEvents taken = events::TakeLockEvents();
  status::LockNotes notes;
  notes.Total = taken.Total;
  for (events::LockEvent& event : taken.Kept) notes.Kept.push_back({std::move(event.Outcome), std::move(event.Sequence)});
  return notes;
}

const wchar_t* LoadOutcomeText(AcpiLoadOutcome outcome) {
  switch (outcome) {
    case AcpiLoadOutcome::kLoaded:
      return L"loaded";
    case AcpiLoadOutcome::kNoInstallFolder:
      return L"no install folder recorded";
    case AcpiLoadOutcome::kRelativeInstallFolder:
      return L"install folder not absolute";
    case AcpiLoadOutcome::kNotLoadable:
      return L"not loadable";
    case AcpiLoadOutcome::kMissingFunctions:
      return L"lacks functions";
    case AcpiLoadOutcome::kNotTried:
      break;
  }
  return L"not tried";
}

void AddItems(const OcItemList& list, std::vector<status::StatusItem>* items) {
  // The names and texts come from the records read at start, not from the firmware.
  for (const std::unique_ptr<OcItem>& entry : list) {
    status::StatusItem item(entry->GetId(), entry->GetItem().GetName());
    // The value the default profile holds, with the board's text for it.
    if (entry->HasBeenRead()) {
      item.HasStartValue = true;
      item.StartValue.Value = entry->GetSavedValue();
      item.StartValue.Text = ItemValueText(*entry, entry->GetSavedValue()).value_or(std::wstring());
    }
    items->push_back(std::move(item));
  }
}

status::IssueKind KindOf(ApplyOutcome outcome) {
  switch (outcome) {
    case ApplyOutcome::kDiffers:
      return status::IssueKind::kDiffers;
    case ApplyOutcome::kSkipped:
      return status::IssueKind::kSkipped;
    case ApplyOutcome::kWritten:
    case ApplyOutcome::kFailed:
      break;
  }
  return status::IssueKind::kFailed;
}

}  // namespace

void StatusBeforeStart() {
  try {
    gStartTime = Now();
    Model().SetStarting(L"" RAILMIND_VERSION, gStartTime);
    // Looked up before the start sequence, so known even while a box holds it.
    Model().SetStartingInstallFolder(InstallDir(), LastInstallDirLookup().Key, LastInstallDirLookup().Status);
    Write();
  } catch (...) {
  }
}

void StatusAfterStart(const PowerItemManager& power, bool ratioTakesPart, const std::wstring& ratioText) {
  try {
    status::StartFacts facts;
    facts.ProgramVersion = L"" RAILMIND_VERSION;
    facts.Time = gStartTime;
    facts.InstallFolder = InstallDir();
    facts.InstallFolderKey = LastInstallDirLookup().Key;
    facts.InstallFolderStatus = LastInstallDirLookup().Status;
    const AcpiLoadResult& load = LastAcpiLoadResult();
    facts.LibraryResult = LoadOutcomeText(load.Outcome);
    facts.LibraryError = load.Error;
    facts.LibraryPath = load.Path;
    AddItems(power.GetEarlyItems(), &facts.Items);
    AddItems(power.GetModeItems(), &facts.Items);
    AddItems(power.GetLateItems(), &facts.Items);
    facts.RatioTakesPart = ratioTakesPart;
    facts.RatioReason = ratioText;
    facts.Locks = TakeLockNotes();
    Model().SetStart(std::move(facts));
    Write();
  } catch (...) {  // no memory: the file stays as it was
  }
}

void StatusAfterSuspend() {
  try {
    Model().SetSuspended(Now());
    Write();
  } catch (...) {
  }
}

void StatusAfterResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues,
                       const std::wstring& ratioText, bool whole) {
  try {
    status::ResumeOutcome outcome;
    outcome.Time = Now();
    outcome.Written = counts.Written;
    outcome.Differ = counts.Differ;
    outcome.Failed = counts.Failed;
    outcome.Skipped = counts.Skipped;
    outcome.CpuRatio = ratioText;
    outcome.Whole = whole;
    for (const RestoreIssue& issue : issues) {
      outcome.Issues.push_back({issue.Name, issue.Id, KindOf(issue.Outcome), issue.Expected, issue.ReadBack});
    }
    // The cycle's lock events: its suspend's and its resume's.
    outcome.Locks = TakeLockNotes();
    Model().AddResume(std::move(outcome));
    Write();
  } catch (...) {
  }
}

void StatusAfterSettle(const std::wstring& outcome) {
  try {
    Model().SetLastSettle(outcome);
    Write();
  } catch (...) {
  }
}

const status::StatusModel& StatusForTesting() { return Model(); }


}  // namespace railmind
