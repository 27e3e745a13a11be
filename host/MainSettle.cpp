// The main form's side of the settle check: the setting, the window's
// one-shot timer, and the check as one firmware sequence under the lock.
#include "events/Events.h"
#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/Main.h"
#include "host/StatusHook.h"
#include "platform/DebugOutput.h"
#include "settings/SettleCheck.h"
#include "settings/SettleSetting.h"

namespace railmind {

void TMainForm::SetUpSettle() { Settle = std::make_unique<SettleCheck>(ReadSettleSeconds()); }

void TMainForm::StartSettle(const std::vector<WrittenEntry>& written) {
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
  bool again = false;
  {
    const PowerEvent event(PowerEvent::Kind::kSettleCheck);
    const FirmwareSequence sequence(L"settle check");
    again = Settle->Check();
  }
  if (!again) {
    Settle->Report();
    try {
      const SettleCounts counts = Settle->Counts();
      StatusAfterSettle(L"after " + std::to_wstring(Settle->Seconds()) + L" s: " + std::to_wstring(counts.Held) +
                        L" held, " + std::to_wstring(counts.Reapplied) + L" re-applied, " +
                        std::to_wstring(counts.StillDiffer) + L" still differ");
    } catch (...) {  // no memory for the text: the status file stays as it was
    }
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
