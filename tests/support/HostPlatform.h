// The platform services the host's main form reaches, as doubles installed
// for this object's life: event log, message boxes, debugger output, registry,
// special folders, the service's pipe transport and the machine-wide locks.
// The file system is the test's own (host tests inspect the disk in different
// ways) and is installed too. Declare it before anything that runs the form,
// so the form starts and ends inside the overrides; a test may still nest an
// override of its own for a narrower scope.
//
// Beside it, the doubles of the services only some host tests install: the
// windows and their message loop, and a file system that keeps whole files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Service.h"
#include "platform/WindowSystem.h"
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
  RecordingNotice notices;

 private:
  platform::ScopedOverride<platform::EventLog> eventsOverride_{events};
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride_{traces};
  platform::ScopedOverride<platform::Registry> registryOverride_{registry};
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride_{folders};
  platform::ScopedOverride<platform::PipeTransport> serviceOverride_{service};
  platform::ScopedOverride<platform::MachineLocks> locksOverride_{locks};
  platform::ScopedOverride<platform::Notice> noticesOverride_{notices};
  platform::ScopedOverride<platform::FileSystem> filesOverride_;
};

// Windows that only record what is done to them. RunMessageLoop delivers
// `queued` to the main form's window and returns.
class FakeWindowSystem : public platform::WindowSystem {
 public:
  struct FakeWindow : platform::Window {
    FakeWindowSystem* owner;
    std::wstring className;
    uint32_t exStyle;
    bool closed = false;
    bool hidden = false;
    bool registered = false;
    bool displayRegistered = false;
    std::map<uintptr_t, uint32_t> timers;  // running: id -> delay

    uint32_t GetExStyle() override { return exStyle; }
    void SetExStyle(uint32_t style) override { exStyle = style; }
    void SetWindowPosHidden() override { hidden = true; }
    void Hide() override { hidden = true; }
    bool IsVisible() override { return false; }
    void Close() override;
    platform::Status RegisterSuspendResumeNotification() override;
    void UnregisterSuspendResumeNotification() override;
    platform::Status RegisterDisplayStateNotification() override;
    void UnregisterDisplayStateNotification() override { displayRegistered = false; }
    platform::Status StartTimer(uintptr_t id, uint32_t delayMs) override;
    void StopTimer(uintptr_t id) override;
  };

  platform::ErrorOr<std::unique_ptr<platform::Window>> CreateTopLevelWindow(const platform::WindowOptions& options,
                                                                            platform::MessageHandler* handler) override;
  int RunMessageLoop() override;
  void QuitMessageLoop(int) override {}
  // No other instance's window is ever found.
  platform::Status SendToWindow(const wchar_t*, const wchar_t*, uint32_t, uintptr_t, intptr_t, uint32_t) override {
    return platform::kErrorFileNotFound;
  }

  struct Created {
    std::wstring className, caption;
    uint32_t exStyle;
  };
  std::vector<Created> created;
  std::map<std::wstring, FakeWindow*> windows;
  std::map<std::wstring, platform::MessageHandler*> handlers;
  std::vector<std::pair<uint32_t, uintptr_t>> queued;  // delivered by RunMessageLoop
  bool failCreation = false;                           // the main form's window cannot be made
  bool suspendResumeAvailable = true;                  // false: an older system, or the call fails
  std::vector<std::wstring> calls;                     // registrations, timers and closes, in order
  int loops = 0;
};

// Folders asked for, in order, and whole files as last committed.
class RecordingFileSystem : public platform::FileSystem {
 public:
  platform::Status CreateDirectoryA(const char* path) override;
  platform::Status CreateDirectoryW(const wchar_t* path) override;
  platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> BeginReplace(const wchar_t* path,
                                                                             platform::FileAccess access) override;

  std::vector<std::string> folders;  // wide names narrowed
  std::map<std::wstring, std::vector<uint8_t>> files;
};

}  // namespace railmind::testing
