#pragma once
// The state that Railmind keeps for the whole process, put back to how a
// fresh process starts, in one place: a test that needs a clean process
// derives its fixture from FreshProcessTest instead of knowing each reset.
//
// What ResetProcessState puts back, by layer:
// - events: the kinds reported in this period, and the sequence named for
//   the lock events;
// - firmware: the bound ACPI library (the loaded module stays loaded), the
//   install-folder text, the process's side of the machine-wide lock (its
//   hold, guards, boxes and the short state after a wait ran out), the open
//   power events, and the groups traced as having no first entry;
// - settings: the board's facts (the CPU ratio position count, whether items
//   257 and 258 are usable);
// - sysctrl: the service client's wait and worker threads, and its last
//   request's results (left to a worker still in flight, which owns the
//   request gate until it is done);
// - status: the session's status model and its writer's traced failure;
// - host: the MainForm and Application pointers (the objects are their
//   owners').
// What a fresh process has as well, so nothing is put back:
// - the profile manager's instance (it holds nothing), the test limits (read
//   from the environment at each use);
// - the platform services' overrides (each ScopedOverride puts its own back)
//   and the back ends' system services (they hold only what the system gave
//   them);
// - the replacement files' name counter: it only ever counts on, so no two
//   replacements of the process share a name.

#include <gtest/gtest.h>

namespace railmind::testing {

void ResetProcessState();

// Every test of the fixture starts with a fresh process state (before the
// fixture's members are made) and leaves one behind (after they are gone).
class FreshProcessTest : public ::testing::Test {
 protected:
  FreshProcessTest() { ResetProcessState(); }
  ~FreshProcessTest() override { ResetProcessState(); }
};

}  // namespace railmind::testing
