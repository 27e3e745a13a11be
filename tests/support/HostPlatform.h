// The platform services the host's main form reaches, as doubles installed
// for this object's life: event log, message boxes, debugger output, registry,
// special folders, the service's pipe transport and the machine-wide locks.
// The file system is the test's own (host tests inspect the disk in different
// ways) and is installed too. Declare it before anything that runs the form,
// so the form starts and ends inside the overrides; a test may still nest an
// override of its own for a narrower scope.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Service.h"
#include "tests/support/FakePipeTransport.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind::testing {

struct HostPlatform {
  explicit HostPlatform(platform::FileSystem& files);
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  RecordingEventLog events;
  RecordingMessageBoxes boxes;
  RecordingDebugOutput traces;
  FakeRegistry registry;
  FakeSpecialFolders folders;
  FakePipeTransport service;
  FakeMachineLocks locks;

 private:
  platform::ScopedOverride<platform::EventLog> eventsOverride_{events};
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride_{traces};
  platform::ScopedOverride<platform::Registry> registryOverride_{registry};
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride_{folders};
  platform::ScopedOverride<platform::PipeTransport> serviceOverride_{service};
  platform::ScopedOverride<platform::MachineLocks> locksOverride_{locks};
  platform::ScopedOverride<platform::FileSystem> filesOverride_;
};

}  // namespace railmind::testing
