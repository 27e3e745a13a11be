#include "host/Main.h"

#include <chrono>
#include <string>

#include "events/Events.h"
#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "host/Application.h"
#include "host/EventReports.h"
#include "host/InstallDirLookup.h"
#include "host/NoticeReports.h"
#include "host/StatusHook.h"
#include "platform/DebugOutput.h"
#include "platform/WindowSystem.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/ItemValueText.h"
#include "settings/NotifySetting.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/RatioPart.h"
#include "settings/SettleCheck.h"
#include "settings/SleepWatch.h"
#include "sysctrl/ServiceAnswer.h"

namespace railmind {

TMainForm* MainForm = nullptr;

namespace {

void Trace(const wchar_t* text) { platform::Service<platform::DebugOutput>::Get().WriteW(text); }

// The carried items as the records read at start name them, with what the
// start read of each.
std::vector<CarriedItem> CarriedItems(const PowerItemManager& power, const std::vector<ItemRead>& reads) {
  std::vector<CarriedItem> items;
  const std::vector<const OcItem*> entries = power.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const OcItem& entry = *entries[i];
    const bool read = i < reads.size() && reads[i].Read && reads[i].Id == entry.GetId();
    items.push_back({entry.GetId(), entry.GetItem().GetName(), read, read ? reads[i].Value : 0,
                     read ? reads[i].Text : std::wstring()});
  }
  return items;
}

// Each entry as last read at start: the default profile's reading where it
// read the entry, else the manager's first reading.
std::vector<ItemRead> LastReadAtStart(std::vector<ItemRead> latest, const std::vector<ItemRead>& first) {
  for (size_t i = 0; i < latest.size() && i < first.size(); ++i) {
    if (!latest[i].Read && first[i].Read && first[i].Id == latest[i].Id) latest[i] = first[i];
  }
  return latest;
}

}  // namespace

int64_t TMainForm::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TMainForm::TMainForm(TApplication* owner) : TForm(owner) {
  const InstallDirLookup lookup = ReadInstallDir();
  try {
    InstallFolder = {InstallDir(), lookup.Key, lookup.Status};
  } catch (...) {  // no memory: the reports go without it
  }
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
  Notice = events::SleepNotice(ReadNotifySetting());
  const PowerEvent event(PowerEvent::Kind::kStart);
  StartOutcome start;
  start.Time = Now();
  StatusBeforeStart(start.Time, InstallFolder);
  std::vector<ItemRead> startReads;
  {
    // The start-up reads and the default profiles' reads are one sequence.
    const FirmwareSequence sequence(L"start-up");
    std::vector<ItemRead> first;
    PowerItems = std::make_unique<PowerItemManager>(&start.Library, &first);
    RatioItems = std::make_unique<CPURatioManager>();
    startReads = WriteDefaultProfiles(first);
  }
  start.Ratio = RatioPartAtStart(*RatioItems);
  try {
    start.InstallFolder = InstallFolder;
    start.Items = CarriedItems(*PowerItems, startReads);
    start.Locks = event.Locks();
    ReportStart(start);
    StatusAfterStart(start);
  } catch (...) {  // no memory for the outcome: nothing is reported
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

std::vector<ItemRead> TMainForm::WriteDefaultProfiles(const std::vector<ItemRead>& first) {
  CreateProfileFolder(kDefaultProfileFolder);
  const std::vector<ItemRead> reads = LastReadAtStart(PowerItems->Snapshot(), first);
  ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), reads);
  if (RatioItemUsable()) {
    ProfileManager::Instance()->SaveRatioProfile(DefaultRatioProfileName().c_str(), RatioItems.get());
  }
  return reads;
}

SuspendOutcome TMainForm::ReadSnapshot(const wchar_t* itemsSequence, const wchar_t* ratioSequence,
                                      uint32_t serviceWaitMs) {
  SuspendOutcome suspend;
  {
    const FirmwareSequence sequence(itemsSequence);
    suspend.Values.Items = PowerItems->Snapshot();
  }
  suspend.Service = AskService(serviceWaitMs);
  // Decided here, once: the restore of this snapshot writes the ratio only
  // if it was read now.
  suspend.Values.Ratio.Part = RatioPartAtEvent(suspend.Service.OwnsRatio);
  if (suspend.Values.Ratio.Part.TakesPart) {
    const FirmwareSequence sequence(ratioSequence);
    suspend.Values.Ratio.Positions = RatioItems->Snapshot();
  }
  suspend.Time = Now();
  return suspend;
}

void TMainForm::TakeSnapshot() {
  SuspendOutcome suspend;
  {
    // A suspend/resume cycle begins: each event may be reported once in it.
    const PowerEvent event(PowerEvent::Kind::kSuspend);
    Notice.BeginCycle();
    suspend = ReadSnapshot(L"suspend, power items", L"suspend, CPU ratio", UINT32_MAX);
    try {
      suspend.Locks = event.Locks();
    } catch (...) {  // no memory: the cycle's reports go without the suspend's lock outcomes
    }
  }
  // Only now, so that nothing comes before the reads in the time a suspend
  // is given: a sleep nobody announced, seen here, and its reports.
  const SleepStep step = WatchSleep(SleepMoment::kSuspend);
  if (step.KeepSnapshot && DisplayOffSnapshot) {
    // The reads just taken came after that sleep; the display-off snapshot
    // was read before it.
    try {
      SuspendOutcome kept = *DisplayOffSnapshot;
      kept.Time = suspend.Time;
      kept.Locks.Append(suspend.Locks);
      suspend = std::move(kept);
      Trace(L"Sleep: the resume writes back the snapshot taken when the display turned off, read before that sleep");
    } catch (...) {  // no memory for the copy: the suspend's own reads stand
    }
  }
  DisplayOffSnapshot.reset();
  // The suspend's cycle begins after the sleep it found.
  if (step.Seen) Notice.BeginCycle();
  Suspended = true;
  LastSuspend = std::move(suspend);
  StatusAfterSuspend(LastSuspend);
}

ResumeOutcome TMainForm::RestoreItems(const PowerEvent& event, const SuspendOutcome& before,
                                      std::vector<WrittenEntry>* written) {
  ResumeOutcome resume;
  {
    const FirmwareSequence sequence(L"resume, power items");
    resume.Counts = PowerItems->Restore(before.Values, &resume.Items, written, &resume.Reread);
  }
  // The service is asked with the lock free: its answer may take seconds.
  resume.Ratio.Service = AskService();
  resume.Ratio.Part = RatioPartAtRestore(before.Values.Ratio.Part, resume.Ratio.Service.OwnsRatio);
  if (resume.Ratio.Part.TakesPart) {
    const FirmwareSequence sequence(L"resume, CPU ratio");
    resume.Ratio.Written = RatioItems->Restore(before.Values.Ratio.Positions);
  }
  resume.Ratio.Positions = RatioItems->GetCount();
  Suspended = false;
  resume.Time = Now();
  try {
    resume.Locks = before.Locks;
    resume.Locks.Append(event.Locks());
    resume.Suspend = before.Values.Items;
  } catch (...) {  // no memory: the reports go without the cycle's lock outcomes and suspend reads
  }
  return resume;
}

void TMainForm::RestoreSnapshot() {
  const PowerEvent event(PowerEvent::Kind::kResume);
  std::vector<WrittenEntry> written;
  const ResumeOutcome resume = RestoreItems(event, LastSuspend, &written);
  // Used up: nothing keeps the values past their restore.
  LastSuspend.Values = Snapshot{};
  ReportResume(resume);
  NoticeAfterResume(Notice, resume);
  StatusAfterResume(resume);
  StartSettle(written);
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
    case kPbtApmResumeAutomatic:
      if (!Suspended) {
        WatchSleep(SleepMoment::kResumeNotSuspended);
        return;
      }
      WatchSleep(SleepMoment::kResume);
      RestoreSnapshot();
      return;
    case kPbtApmSuspend:
      // The snapshot and the next restore take over from a pending check.
      CancelSettle();
      TakeSnapshot();
      return;
    default:
      WatchSleep(SleepMoment::kPowerBroadcast);
      return;
  }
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
