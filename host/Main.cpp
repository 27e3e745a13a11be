#include "host/Main.h"

#include <string>

#include "events/Events.h"
#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/Application.h"
#include "host/EventReports.h"
#include "host/InstallDirLookup.h"
#include "host/StatusHook.h"
#include "platform/WindowSystem.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/SettleCheck.h"
#include "settings/SleepWatch.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind {

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(TApplication* owner) : TForm(owner) {
  ReadInstallDir();
  if (owner != nullptr && owner->Handle() != nullptr) {
    platform::Window* appWindow = owner->Handle();
    uint32_t exStyle = appWindow->GetExStyle();
    exStyle |= platform::kWsExToolWindow | platform::kWsExTopmost;
    exStyle &= ~platform::kWsExAppWindow;
    appWindow->SetExStyle(exStyle);
    appWindow->SetWindowPosHidden();
  }
  Suspended = false;
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.ExStyle |= platform::kWsExToolWindow | platform::kWsExTopmost;
  params.ExStyle &= ~platform::kWsExAppWindow;
}

void TMainForm::WindowCreated() {
  // Without it, machines with Modern Standby may sleep without telling us.
  // Where it is missing or refused the broadcasts come as they always have.
  Handle()->RegisterSuspendResumeNotification().IgnoreError();
  // Where the display's changes do not come, only the broadcasts tell of a sleep.
  Handle()->RegisterDisplayStateNotification().IgnoreError();
}

void TMainForm::WindowClosing() {
  Handle()->UnregisterSuspendResumeNotification();
  Handle()->UnregisterDisplayStateNotification();
}

void TMainForm::StartUp() {
  if (Owner != nullptr && Owner->Handle() != nullptr) Owner->Handle()->Hide();
  SetUpSettle();
  SetUpSleepWatch();
  const PowerEvent event(PowerEvent::Kind::kStart);
  StatusBeforeStart();
  {
    // The start-up reads and the default profiles' reads are one sequence.
    const FirmwareSequence sequence(L"start-up");
    PowerItems = std::make_unique<PowerItemManager>();
    RatioItems = std::make_unique<CPURatioManager>();
    WriteDefaultProfiles();
  }
  ReportStart(*PowerItems, *RatioItems);
  try {
    StatusAfterStart(*PowerItems, RatioActiveAtStart(*RatioItems), RatioAtStart(*RatioItems));
  } catch (...) {  // no memory for the text: the status file stays as it was
  }
  StartUpFinished = true;
  // A close request that came while a start-up box was open.
  if (CloseRequested) CloseOnRequest();
}

void TMainForm::CloseOnRequest() {
  if (MainForm == nullptr) return;
  CancelSettle();
  events::Report(events::EventId::kClosed);
  MainForm->Close();
}

void TMainForm::WriteDefaultProfiles() {
  CreateProfileFolder(kDefaultProfileFolder);
  PowerItems->Snapshot();
  ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), PowerItems.get());
  if (RatioItemUsable()) {
    ProfileManager::Instance()->SaveRatioProfile(DefaultRatioProfileName().c_str(), RatioItems.get());
  }
}

bool TMainForm::ServiceOwnsRatio() {
  uint32_t state = 0;
  uint32_t extra = 0;
  if (!SysCtrlPipeClient::Instance()->QueryState(state, extra)) return false;
  return state != 1 && state != 2;
}

bool TMainForm::RatioTakesPart(bool* serviceOwnsRatio) {
  const bool serviceOwns = ServiceOwnsRatio();
  if (serviceOwnsRatio != nullptr) *serviceOwnsRatio = serviceOwns;
  if (serviceOwns) return false;
  return RatioItemUsable();
}

void TMainForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case platform::kWmPowerBroadcast:
      WMPowerBroadcast(message);
      break;
    case platform::kWmUser:
      WMUser(message);
      break;
    case platform::kWmDisplayState:
      message.Handled = true;
      OnDisplayState(message.WParam);
      break;
    case platform::kWmTimer:
      if (message.WParam == kSettleTimerId) {
        message.Handled = true;
        RunSettleCheck();
      } else {
        TForm::Dispatch(message);
      }
      break;
    default:
      TForm::Dispatch(message);
      break;
  }
}

void TMainForm::WMPowerBroadcast(TMessage& message) {
  // Handled here whatever the event: nothing goes on to the default handling.
  message.Handled = true;
  // Until the start sequence has finished (a start-up box is open) the
  // managers may not exist yet, and the firmware probes must not be entered
  // again from inside their own box.
  if (!StartUpFinished) return;
  switch (message.WParam) {
    case kPbtApmResumeSuspend:
    case kPbtApmResumeCritical:
    case kPbtApmResumeAutomatic: {
      if (!Suspended) {
        WatchSleep(SleepMoment::kResumeNotSuspended);
        return;
      }
      WatchSleep(SleepMoment::kResume);
      RestoreAsResume();
      return;
    }
    case kPbtApmSuspend: {
      WatchSleep(SleepMoment::kSuspend);
      // The snapshot and the next restore take over from a pending check.
      CancelSettle();
      // A suspend/resume cycle begins: each event may be reported once in it.
      const PowerEvent event(PowerEvent::Kind::kSuspend);
      {
        const FirmwareSequence sequence(L"suspend, power items");
        PowerItems->Snapshot();
      }
      if (RatioTakesPart()) {
        const FirmwareSequence sequence(L"suspend, CPU ratio");
        RatioItems->Snapshot();
      }
      Suspended = true;
      StatusAfterSuspend();
      return;
    }
    default:
      WatchSleep(SleepMoment::kPowerBroadcast);
      return;
  }
}

void TMainForm::RestoreAsResume() {
  const PowerEvent event(PowerEvent::Kind::kResume);
  RestoreCounts counts;
  std::vector<RestoreIssue> issues;
  std::vector<WrittenEntry> written;
  {
    const FirmwareSequence sequence(L"resume, power items");
    counts = PowerItems->Restore(&issues, &written);
  }
  // The service is asked with the lock free: its answer may take seconds.
  RatioRestore ratio;
  ratio.TakesPart = RatioTakesPart(&ratio.ServiceOwns);
  if (ratio.TakesPart) {
    const FirmwareSequence sequence(L"resume, CPU ratio");
    ratio.Written = RatioItems->Restore();
  }
  ratio.Positions = RatioItems->GetCount();
  Suspended = false;
  ReportResume(counts, issues, ratio);
  try {
    bool ratioWhole = true;
    const std::wstring ratioText = RatioResumeText(ratio, &ratioWhole);
    StatusAfterResume(counts, issues, ratioText, issues.empty() && ratioWhole);
  } catch (...) {  // no memory for the text: the status file stays as it was
  }
  StartSettle(written);
}

void TMainForm::WMUser(TMessage& message) {
  if ((message.WParam & 0xFFu) == kCloseRequestCode) {
    message.Handled = true;
    // Closing under a start-up box would leave StartUp to go on with a
    // destroyed window; the request is kept until StartUp is done.
    if (!StartUpFinished) {
      CloseRequested = true;
      return;
    }
    CloseOnRequest();
    return;
  }
  TForm::Dispatch(message);
}

}  // namespace railmind
