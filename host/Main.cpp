#include "host/Main.h"

#include <string>

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareLock.h"
#include "firmware/FirmwareVocabulary.h"
#include "host/Application.h"
#include "host/InstallDirLookup.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowSystem.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind {

TMainForm* MainForm = nullptr;

namespace {

struct ItemProbe {
  bool Computed = false;
  bool Result = false;
};
ItemProbe gProbe257;
ItemProbe gProbe258;

bool ComputeItemUsable(uint32_t itemNumber) {
  InitAcpiLibrary();
  BiosItemTraverserW traverser;
  if (!traverser.Open(kPowerItemGroup)) return false;
  for (; !traverser.IsEnd(); traverser.Next()) {
    std::unique_ptr<BiosItemW> item = traverser.CreateItem();
    if (ItemNumber(item->GetId()) == itemNumber) return !LeaveAlone(item->GetAttributes());
  }
  return false;
}

bool ProbeItem(ItemProbe& probe, uint32_t itemNumber) {
  if (!probe.Computed) {
    probe.Result = ComputeItemUsable(itemNumber);
    probe.Computed = true;
  }
  return probe.Result;
}

// The CPU ratio part of the start event. The probes are asked in the order
// the start sequence asked them, so they answer from memory.
std::wstring RatioAtStart(const CPURatioManager& ratio) {
  if (!IsAcpiBound()) return L"not taking part, the firmware access library is not loaded";
  if (!(IsItem258Usable() || IsItem257Usable())) {
    return L"not taking part, neither item 257 nor item 258 of group 14 is usable";
  }
  switch (ratio.GetState()) {
    case RatioState::kNoGroup:
      return L"not taking part, the board has no group 3";
    case RatioState::kNoUsableItem:
      return L"not taking part, group 3 has no usable ratio item";
    case RatioState::kTooManyPositions:
      return L"not taking part, the ratio selector has more positions (" + std::to_wstring(GetRatioPositionCount()) +
             L") than Railmind can address";
    case RatioState::kActive:
      break;
  }
  if (ratio.GetCount() == 0) return L"not taking part, the ratio selector has no positions";
  return std::to_wstring(ratio.GetCount()) +
         L" positions, taking part unless the system-control service looks after CPU ratio (it is asked at each "
         L"suspend and resume)";
}

void ReportStart(const PowerItemManager& power, const CPURatioManager& ratio) {
  try {
    const size_t items = power.GetEarlyItems().size() + power.GetModeItems().size() + power.GetLateItems().size();
    events::Report(events::EventId::kStarted, {std::to_wstring(items), RatioAtStart(ratio)});
  } catch (...) {  // no memory for the text: nothing to report
  }
}

std::wstring IssueLine(const RestoreIssue& issue) {
  switch (issue.Outcome) {
    case ApplyOutcome::kDiffers:
      return FormatItemTrace(
          issue.Name, issue.Id,
          L": expected " + std::to_wstring(issue.Expected) + L", read back " + std::to_wstring(issue.ReadBack));
    case ApplyOutcome::kSkipped:
      return FormatItemTrace(issue.Name, issue.Id, L": never read, not written");
    case ApplyOutcome::kWritten:
    case ApplyOutcome::kFailed:
      break;
  }
  return FormatItemTrace(issue.Name, issue.Id, L": expected " + std::to_wstring(issue.Expected) + L", failed");
}

// What the CPU ratio came to at a resume.
struct RatioRestore {
  bool TakesPart = false;
  bool ServiceOwns = false;
  uint32_t Positions = 0;  // carried by the manager
  uint32_t Written = 0;
};

// Event 10 when every item and every ratio position came back, else 11 with
// one line per item that did not.
void ReportResume(const RestoreCounts& counts, const std::vector<RestoreIssue>& issues, const RatioRestore& ratio) {
  try {
    std::wstring ratioText;
    bool ratioWhole = true;
    if (ratio.ServiceOwns) {
      ratioText = L"not restored, the system-control service looks after it";
    } else if (!ratio.TakesPart || ratio.Positions == 0) {
      ratioText = L"not taking part";
    } else if (ratio.Written == ratio.Positions) {
      ratioText = std::to_wstring(ratio.Written) + L" positions written";
    } else {
      ratioText = std::to_wstring(ratio.Written) + L" of " + std::to_wstring(ratio.Positions) + L" positions written";
      ratioWhole = false;
    }
    std::vector<std::wstring> inserts = {std::to_wstring(counts.Written), std::to_wstring(counts.Differ),
                                         std::to_wstring(counts.Failed), std::to_wstring(counts.Skipped), ratioText};
    if (issues.empty() && ratioWhole) {
      events::Report(events::EventId::kRestored, inserts);
      return;
    }
    std::wstring lines;
    for (const RestoreIssue& issue : issues) {
      if (!lines.empty()) lines += L'\n';
      lines += IssueLine(issue);
    }
    if (lines.empty()) lines = L"Every power item came back as written.";
    inserts.push_back(lines);
    events::Report(events::EventId::kRestoreIncomplete, inserts);
  } catch (...) {  // no memory for the text: nothing to report
  }
}

}  // namespace

bool IsItem257Usable() { return ProbeItem(gProbe257, 257); }
bool IsItem258Usable() { return ProbeItem(gProbe258, 258); }

void ResetItemProbesForTesting() {
  gProbe257 = ItemProbe();
  gProbe258 = ItemProbe();
}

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
}

void TMainForm::WindowClosing() { Handle()->UnregisterSuspendResumeNotification(); }

void TMainForm::StartUp() {
  if (Owner != nullptr && Owner->Handle() != nullptr) Owner->Handle()->Hide();
  const FirmwareEvent event;
  events::BeginPeriod();
  {
    // The start-up reads and the default profiles' reads are one sequence.
    const events::SequenceName sequence(L"start-up");
    const FirmwareLock firmware;
    PowerItems = std::make_unique<PowerItemManager>();
    RatioItems = std::make_unique<CPURatioManager>();
    WriteDefaultProfiles();
  }
  ReportStart(*PowerItems, *RatioItems);
  StartUpFinished = true;
  // A close request that came while a start-up box was open.
  if (CloseRequested) CloseOnRequest();
}

void TMainForm::CloseOnRequest() {
  if (MainForm == nullptr) return;
  events::Report(events::EventId::kClosed);
  MainForm->Close();
}

void TMainForm::WriteDefaultProfiles() {
  platform::FileSystem& files = platform::Service<platform::FileSystem>::Get();
  std::string path = GetSpecialFolderA(platform::kCsidlCommonAppData);
  path += "ORVEL Voltwise Profiles";
  path += platform::kPathSeparatorA;
  // Usually there already; a folder that cannot be made shows when the
  // profiles are written into it.
  files.CreateDirectoryA(path.c_str()).IgnoreError();
  path += "Default";
  path += platform::kPathSeparatorA;
  files.CreateDirectoryA(path.c_str()).IgnoreError();

  const FirmwareLock firmware;
  PowerItems->Snapshot();
  ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), PowerItems.get());
  if (IsItem258Usable() || IsItem257Usable()) {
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
  return IsItem258Usable() || IsItem257Usable();
}

void TMainForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case platform::kWmPowerBroadcast:
      WMPowerBroadcast(message);
      break;
    case platform::kWmUser:
      WMUser(message);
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
  // A peer that holds the firmware lock is traced once per event.
  const FirmwareEvent event;
  switch (message.WParam) {
    case kPbtApmResumeSuspend:
    case kPbtApmResumeCritical:
    case kPbtApmResumeAutomatic: {
      if (!Suspended) return;
      RestoreCounts counts;
      std::vector<RestoreIssue> issues;
      {
        const events::SequenceName sequence(L"resume, power items");
        RunFirmwareSequence([this, &counts, &issues] { counts = PowerItems->Restore(&issues); });
      }
      // The service is asked with the lock free: its answer may take seconds.
      RatioRestore ratio;
      ratio.TakesPart = RatioTakesPart(&ratio.ServiceOwns);
      if (ratio.TakesPart) {
        const events::SequenceName sequence(L"resume, CPU ratio");
        RunFirmwareSequence([this, &ratio] { ratio.Written = RatioItems->Restore(); });
      }
      ratio.Positions = RatioItems->GetCount();
      Suspended = false;
      ReportResume(counts, issues, ratio);
      return;
    }
    case kPbtApmSuspend:
      // A suspend/resume cycle begins: each event may be reported once in it.
      events::BeginPeriod();
      {
        const events::SequenceName sequence(L"suspend, power items");
        RunFirmwareSequence([this] { PowerItems->Snapshot(); });
      }
      if (RatioTakesPart()) {
        const events::SequenceName sequence(L"suspend, CPU ratio");
        RunFirmwareSequence([this] { RatioItems->Snapshot(); });
      }
      Suspended = true;
      return;
    default:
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
