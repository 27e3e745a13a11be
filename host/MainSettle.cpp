// The main form's side of the settle check: the setting, the window's
// one-shot timer, and the check as one firmware sequence under the lock.
#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/EventReports.h"
#include "host/Main.h"
#include "host/NoticeReports.h"
#include "host/StatusHook.h"
#include "platform/DebugOutput.h"
#include "settings/SettleCheck.h"
#include "settings/SettleSetting.h"

namespace railmind {

void TMainForm::SetUpSettle() { Settle = std::make_unique<SettleCheck>(ReadSettleSeconds()); }

void TMainForm::StartSettle(const std::vector<WrittenEntry>& written) {
  SettleLocks = LockNotes{};
  if (!Settle || !Settle->Begin(written)) return;
  platform::Window* window = Handle();
  const platform::Status started =
      window != nullptr ? window->StartTimer(kSettleTimerId, Settle->DelayMs()) : platform::kErrorInvalidHandle;
  if (started.ok()) return;
  Settle->Cancel();
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (L"Settle: no timer (error " + std::to_wstring(started.code()) + L"), the check is left out").c_str());
}

void TMainForm::RunSettleCheck() {
  if (!Settle || !Settle->IsPending()) return;
  // A sleep since the restore ends the check (OnUnannouncedSleep cancels
  // it): what it would re-apply was read before that sleep.
  if (WatchSleep(SleepMoment::kSettleCheck).Seen) return;
  bool again = false;
  {
    const PowerEvent event(PowerEvent::Kind::kSettleCheck);
    {
      const FirmwareSequence sequence(L"settle check");
      again = Settle->Check();
    }
    SettleLocks.Append(event.Locks());
  }
  // A display-off snapshot held since the restore read what the board held
  // before these re-applies.
  if (DisplayOffSnapshot) {
    for (const SettleCheck::OwnWrite& write : Settle->OwnWrites()) {
      DisplayOffSnapshot->Values.NoteOwnWrite(write.Id, write.Value, write.Text);
    }
  }
  if (!again) {
    try {
      SettleCheckOutcome settle;
      settle.Result = Settle->Result();
      settle.Locks = std::move(SettleLocks);
      ReportSettle(settle);
      NoticeAfterSettle(Notice, settle);
      StatusAfterSettle(settle);
    } catch (...) {  // no memory for the outcome: nothing is reported
    }
    SettleLocks = LockNotes{};
    return;
  }
  platform::Window* window = Handle();
  if (window == nullptr || !window->StartTimer(kSettleTimerId, Settle->DelayMs()).ok()) {
    // The items re-applied now were read back at once; the later check is lost.
    Settle->Cancel();
    platform::Service<platform::DebugOutput>::Get().WriteW(L"Settle: no timer, the check ends early");
  }
}

void TMainForm::CancelSettle() {
  if (!Settle || !Settle->IsPending()) return;
  Settle->Cancel();
  if (platform::Window* window = Handle()) window->StopTimer(kSettleTimerId);
}

}  // namespace railmind
