#include "tests/support/ProcessState.h"

#include "events/LockEvents.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "settings/CPURatioManager.h"
#include "settings/SettingReader.h"
#include "status/SessionStatus.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind::testing {

void ResetProcessState() {
  UnbindAcpiLibraryForTesting();
  ResetFirmwareLockForTesting();
  ResetBoardFactsForTesting();
  ForgetSettingsForTesting();
  status::ResetSessionStatusForTesting();
  events::TakeLockEvents().Kept.clear();  // forgets the lock outcomes noted so far
  SysCtrlPipeClient::SetWaitMsForTesting(kSysCtrlWaitMs);
}

}  // namespace railmind::testing
