// The fixture of the manager tests: a fresh process, the fake library bound,
// message boxes and traces recorded.
#pragma once

#include "platform/DebugOutput.h"
#include "platform/MessageBoxes.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind::testing {

class ManagerTest : public FreshProcessTest {
 protected:
  FakeAcpi board;
  RecordingMessageBoxes boxes;
  RecordingDebugOutput traces;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride{boxes};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride{traces};
  ScopedFakeAcpiBinding binding{board};
};

}  // namespace railmind::testing
