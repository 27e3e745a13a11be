#include "host/Main.h"

#include <string>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareLock.h"
#include "host/Application.h"
#include "host/InstallDir.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SpecialFolder.h"
#include "platform/Window.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind {

TMainForm* MainForm = nullptr;

namespace {

constexpr uint32_t kPowerGroup = 14;
constexpr uint32_t kUnusableAttribute = 0x40000000u;

struct ItemProbe {
  bool Computed = false;
  bool Result = false;
};
ItemProbe gProbe257;
ItemProbe gProbe258;

bool ComputeItemUsable(uint32_t itemNumber) {
  InitAcpiLibrary();
  BiosItemTraverserW traverser;
  if (!traverser.Open(kPowerGroup)) return false;
  for (; !traverser.IsEnd(); traverser.Next()) {
    std::unique_ptr<BiosItemW> item = traverser.CreateItem();
    if ((item->GetId() & 0xFFFFu) == itemNumber) return (item->GetAttributes() & kUnusableAttribute) == 0;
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
  Handle()->RegisterSuspendResumeNotification();
}

void TMainForm::WindowClosing() { Handle()->UnregisterSuspendResumeNotification(); }

void TMainForm::StartUp() {
  if (Owner != nullptr && Owner->Handle() != nullptr) Owner->Handle()->Hide();
  const FirmwareEvent event;
  // The start-up reads and the default profiles' reads are one sequence.
  const FirmwareLock firmware;
  PowerItems = std::make_unique<PowerItemManager>();
  RatioItems = std::make_unique<CPURatioManager>();
  WriteDefaultProfiles();
  StartUpFinished = true;
  // A close request that came while a start-up box was open.
  if (CloseRequested && MainForm != nullptr) MainForm->Close();
}

void TMainForm::WriteDefaultProfiles() {
  platform::FileSystem& files = platform::Service<platform::FileSystem>::Get();
  std::string path = GetSpecialFolderA(platform::kCsidlCommonAppData);
  path += "ORVEL Voltwise Profiles";
  path += platform::kPathSeparatorA;
  files.CreateDirectoryA(path.c_str());
  path += "Default";
  path += platform::kPathSeparatorA;
  files.CreateDirectoryA(path.c_str());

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

bool TMainForm::RatioTakesPart() {
  if (ServiceOwnsRatio()) return false;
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
    case kPbtApmResumeAutomatic:
      if (!Suspended) return;
      RunFirmwareSequence([this] { PowerItems->Restore(); });
      // The service is asked with the lock free: its answer may take seconds.
      if (RatioTakesPart()) RunFirmwareSequence([this] { RatioItems->Restore(); });
      Suspended = false;
      return;
    case kPbtApmSuspend:
      RunFirmwareSequence([this] { PowerItems->Snapshot(); });
      if (RatioTakesPart()) RunFirmwareSequence([this] { RatioItems->Snapshot(); });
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
    if (MainForm != nullptr) MainForm->Close();
    return;
  }
  TForm::Dispatch(message);
}

}  // namespace railmind
