#include "host/StatusHook.h"

#include <utility>

#include "settings/SettingReader.h"
#include "status/OutcomeRecords.h"
#include "status/SessionStatus.h"

namespace railmind {
namespace {

status::StatusModel& Model() { return status::SessionModel(); }

// The written file is for people; a failure is traced by the writer.
void Write() { status::SessionWriter().Write(Model().ToJson()).IgnoreError(); }

}  // namespace

void StatusBeforeStart(int64_t time, const InstallFolderFacts& installFolder) {
  try {
    Model().SetStarting(L"" RAILMIND_VERSION, time);
    Model().SetStartingInstallFolder(installFolder.Path, installFolder.Key, installFolder.Status);
    Write();
  } catch (...) {  // no memory: the file stays as it was
  }
}

void StatusAfterStart(const StartOutcome& start) {
  try {
    Model().SetStart(status::StartRecord(start, L"" RAILMIND_VERSION));
    std::vector<status::SettingState> settings;
    for (const SettingValue& read : SettingsAsRead()) {
      settings.push_back({read.Definition->Name, read.Value, SourceName(read.Source)});
    }
    Model().SetSettings(std::move(settings));
    Write();
  } catch (...) {
  }
}

void StatusAfterSuspend(const SuspendOutcome& suspend) {
  try {
    Model().SetSuspended(suspend.Time);
    Write();
  } catch (...) {
  }
}

void StatusAfterResume(const ResumeOutcome& resume) {
  try {
    Model().AddResume(status::ResumeRecordOf(resume));
    Model().SetLastCycle(status::CycleOf(resume));
    Write();
  } catch (...) {
  }
}

void StatusAfterUnannouncedSleep(const SleepOutcome& sleep) {
  try {
    Model().AddUnannouncedSleep(status::SleepRecordOf(sleep));
    if (sleep.Carried) {
      Model().AddResume(status::ResumeRecordOf(sleep.Resume));
      Model().SetLastCycle(status::CycleOf(sleep.Resume));
    }
    Write();
  } catch (...) {
  }
}

void StatusAfterSettle(const SettleCheckOutcome& settle) {
  try {
    Model().SetLastSettle(status::SettleText(settle.Result), settle.Locks);
    // The cycle's table as the resume left it, with what the check found.
    if (const status::CycleTable* last = Model().LastCycle()) {
      status::CycleTable table = *last;
      status::AddSettleFindings(settle.Result, &table);
      Model().SetLastCycle(std::move(table));
    }
    Write();
  } catch (...) {
  }
}

const status::StatusModel& StatusForTesting() { return Model(); }

}  // namespace railmind
