#include "tests/support/ProcessState.h"

#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "host/Main.h"
#include "host/StatusHook.h"
#include "settings/CPURatioManager.h"
#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind::testing {

void ResetProcessState() {
  UnbindAcpiLibraryForTesting();
  ResetFirmwareLockForTesting();
  ResetRatioPositionCountForTesting();
  ResetItemProbesForTesting();
  ResetStatusForTesting();
  SysCtrlPipeClient::SetWaitMsForTesting(kSysCtrlWaitMs);
}

}  // namespace railmind::testing
