/*
 * Calls each layer's own reset in turn, then clears the two host pointers. The fixture runs it
 * before and after every test, so it meets state never set as well as state left behind.
 */
#include "tests/support/ProcessState.h"

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "firmware/GroupInfoTraverser.h"
#include "firmware/InstallDir.h"
#include "host/Application.h"
#include "host/Main.h"
#include "settings/CPURatioManager.h"
#include "settings/SettingReader.h"
#include "status/SessionStatus.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind::testing {

void ResetProcessState() {
  events::ResetEventsForTesting();
  UnbindAcpiLibraryForTesting();
  SetInstallDir(nullptr);
  ResetFirmwareLockForTesting();
  ResetGroupTracesForTesting();
  ResetBoardFactsForTesting();
  SysCtrlPipeClient::ResetForTesting();
  ForgetSettingsForTesting();
  status::ResetSessionStatusForTesting();
  // Clearing the pointer deletes nothing: whoever made the form still destroys it.
  MainForm = nullptr;
  Application = nullptr;
}

}  // namespace railmind::testing
