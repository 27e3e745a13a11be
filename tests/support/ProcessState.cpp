#include "tests/support/ProcessState.h"

#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "settings/CPURatioManager.h"
#include "status/SessionStatus.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind::testing {

void ResetProcessState() {
  UnbindAcpiLibraryForTesting();
  ResetFirmwareLockForTesting();
  ResetBoardFactsForTesting();
  status::ResetSessionStatusForTesting();
  SysCtrlPipeClient::SetWaitMsForTesting(kSysCtrlWaitMs);
}

}  // namespace railmind::testing
