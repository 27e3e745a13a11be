// The main form's side of sleeps the system does not announce: the watch
// over the two clocks, asked at each broadcast and display change; with
// CarryUnannouncedSleep on, the display-off snapshot and the restore from it,
// the same restore an announced resume makes.
#include <string>

#include "events/Events.h"
#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/Main.h"
#include "host/StatusHook.h"
#include "platform/DebugOutput.h"
#include "platform/SleepClock.h"
#include "platform/WindowSystem.h"
#include "settings/CPURatioManager.h"
#include "settings/CarrySetting.h"
#include "settings/Poweritemmanager_common.h"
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

void TMainForm::WatchSleep(SleepMoment moment) {
  if (!Sleeps) return;
  const SleepStep step = Sleeps->At(moment, Suspended);
  if (step.Seen) OnUnannouncedSleep(moment, step);
  if (step.DropSnapshot) Trace(L"Sleep: the display came back on without a sleep, the display-off snapshot is dropped");
  if (step.TakeSnapshot) TakeDisplayOffSnapshot();
}

void TMainForm::OnUnannouncedSleep(SleepMoment moment, const SleepStep& step) {
  // A cycle of its own: its event, and its restore's, are reported once in it.
  const PowerEvent event(PowerEvent::Kind::kUnannouncedSleep);
  const uint64_t seconds = (step.SleptMs + 500) / 1000;
  const wchar_t* outcome = L"the settings were not carried across this sleep";
  if (step.Restore) {
    outcome = L"the settings were restored from the snapshot taken when the display turned off";
  } else if (Sleeps->Carries()) {
    outcome = moment == SleepMoment::kSuspend
                  ? L"the settings were not carried across this sleep: it was seen only at the next suspend"
                  : L"the settings were not carried across this sleep: no snapshot was taken when the display "
                    L"turned off";
  }
  try {
    const std::wstring length = std::to_wstring(seconds);
    Trace(L"Sleep: the computer slept for about " + length + L" s without announcing it (seen at " +
          SleepMomentText(moment) + L"); " + outcome);
    events::Report(events::EventId::kUnannouncedSleep, {length, outcome});
    StatusAfterUnannouncedSleep(seconds, SleepMomentText(moment), outcome);
  } catch (...) {  // no memory for the text: the restore below still runs
  }
  if (step.Restore) RestoreAsResume();
}

void TMainForm::TakeDisplayOffSnapshot() {
  // Read as a suspend reads them. The service is asked first, with the lock
  // free; then one sequence.
  const bool ratio = RatioTakesPart();
  {
    const PowerEvent event(PowerEvent::Kind::kDisplayOff);
    const FirmwareSequence sequence(L"display off");
    PowerItems->Snapshot();
    if (ratio) RatioItems->Snapshot();
  }
  Sleeps->SnapshotTaken();
  Trace(L"Sleep: the display turned off, the settings are read for a sleep that may not be announced");
}

}  // namespace railmind
