#pragma once
// The state that Railmind keeps for the whole process, put back to how a
// fresh process starts, in one place: a test that needs a clean process
// derives its fixture from FreshProcessTest instead of knowing each reset.

#include <gtest/gtest.h>

namespace railmind::testing {

// Unbinds the ACPI library; forgets the firmware lock's earlier outcome and
// the board's facts (the CPU ratio position count, whether items 257 and 258
// are usable); gives the service client its product wait again.
void ResetProcessState();

// Every test of the fixture starts with a fresh process state (before the
// fixture's members are made) and leaves one behind (after they are gone).
class FreshProcessTest : public ::testing::Test {
 protected:
  FreshProcessTest() { ResetProcessState(); }
  ~FreshProcessTest() override { ResetProcessState(); }
};

}  // namespace railmind::testing
