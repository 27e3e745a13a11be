/*
 * Resets process-wide state by calling each owner's own reset; FreshProcessTest runs it before and
 * after a test.
 */
#include "tests/support/ProcessState.h"

#include "events/LockEvents.h"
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
  events::TakeLockEvents().Kept.clear();  // forgets the lock outcomes noted so far
  // The wait is a process-wide setting, so a value set by one test would otherwise carry into the
  // next.
  SysCtrlPipeClient::SetWaitMsForTesting(kSysCtrlWaitMs);
}

}  // namespace railmind::testing
