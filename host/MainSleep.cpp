// The main form's side of sleeps the system does not announce: the watch
// over the two clocks, asked at each broadcast and display change; with
// CarryUnannouncedSleep on, the display-off snapshot and the restore from it,
// the same restore an announced resume makes.
#include <string>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/EventReports.h"
#include "host/Main.h"
#include "host/NoticeReports.h"
#include "host/StatusHook.h"
#include "outcome/OutcomeText.h"
#include "platform/DebugOutput.h"
#include "platform/SleepClock.h"
#include "platform/WindowSystem.h"
#include "settings/CarrySetting.h"
#include "settings/SleepWatch.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

}  // namespace

void TMainForm::SetUpSleepWatch() {
  Sleeps = std::make_unique<SleepWatch>(platform::Service<platform::SleepClock>::Get(), ReadCarryUnannouncedSleep());
  Sleeps->Start();
}

void TMainForm::OnDisplayState(uintptr_t state) {
  if (!StartUpFinished) return;  // as a broadcast under a start-up box
  switch (state) {
    case platform::kDisplayOff:
      WatchSleep(SleepMoment::kDisplayOff);
      return;
    case platform::kDisplayOn:
      WatchSleep(SleepMoment::kDisplayOn);
      return;
    case platform::kDisplayDimmed:
      WatchSleep(SleepMoment::kDisplayDimmed);
      return;
    default:
      return;
  }
}

SleepStep TMainForm::WatchSleep(SleepMoment moment) {
  if (!Sleeps) return SleepStep{};
  const SleepStep step = Sleeps->At(moment, Suspended);
  if (step.Seen) OnUnannouncedSleep(moment, step);
  if (step.DropSnapshot) Trace(L"Sleep: the display came back on without a sleep, the display-off snapshot is dropped");
  // A snapshot the watch no longer holds is gone (a suspend takes it over
  // itself, after this).
  if (!Sleeps->HoldsSnapshot() && moment != SleepMoment::kSuspend) DisplayOffSnapshot.reset();
  if (step.TakeSnapshot) TakeDisplayOffSnapshot();
  return step;
}

void TMainForm::OnUnannouncedSleep(SleepMoment moment, const SleepStep& step) {
  // A sleep ends what was pending: a settle check would re-apply values read
  // before it.
  CancelSettle();
  // A cycle of its own: its event, and its restore's, are reported once in it.
  const PowerEvent event(PowerEvent::Kind::kUnannouncedSleep);
  Notice.BeginCycle();
  SleepOutcome sleep;
  sleep.Time = Now();
  sleep.Seconds = (step.SleptMs + 500) / 1000;
  sleep.SeenAt = moment;
  sleep.Carrying = Sleeps->Carries();
  sleep.Carried = step.Restore && DisplayOffSnapshot.has_value();
  sleep.KeptForResume = step.KeepSnapshot && DisplayOffSnapshot.has_value();
  sleep.BeganInSnapshot = step.BeganInSnapshot;
  try {
    Trace(L"Sleep: the computer slept for about " + std::to_wstring(sleep.Seconds) +
          L" s without announcing it (seen at " + SleepSeenAtText(moment) + L"); " + SleepCarryText(sleep));
  } catch (...) {  // no memory for the trace: the restore and the reports still go
  }
  std::vector<WrittenEntry> written;
  if (sleep.Carried) {
    // Exactly as a resume restores, from the display-off snapshot.
    const PowerEvent resume(PowerEvent::Kind::kResume);
    sleep.Resume = RestoreItems(resume, *DisplayOffSnapshot, &written);
    DisplayOffSnapshot.reset();
  }
  ReportUnannouncedSleep(sleep);
  NoticeAfterUnannouncedSleep(Notice, sleep);
  StatusAfterUnannouncedSleep(sleep);
  if (sleep.Carried) StartSettle(written);
}

void TMainForm::TakeDisplayOffSnapshot() {
  // Read as a suspend reads them, within a suspend's bounds (the system may
  // announce the sleep right after), without beginning a cycle: the system
  // may still announce the sleep.
  SuspendOutcome snapshot;
  {
    const PowerEvent event(PowerEvent::Kind::kDisplayOff);
    snapshot = ReadSnapshot(L"display off, power items", L"display off, CPU ratio", kDisplayOffServiceWaitMs);
    try {
      snapshot.Locks = event.Locks();
    } catch (...) {  // no memory: the restore from it goes without its lock outcomes
    }
  }
  // A sleep that began while it was read leaves it half before and half
  // after: it is dropped, and the sleep reported as not carried.
  const SleepStep ended = Sleeps->SnapshotEnded();
  if (ended.Seen) {
    DisplayOffSnapshot.reset();
    OnUnannouncedSleep(SleepMoment::kDisplayOff, ended);
    return;
  }
  DisplayOffSnapshot = std::move(snapshot);
  Trace(L"Sleep: the display turned off, the settings are read for a sleep that may not be announced");
}

}  // namespace railmind
