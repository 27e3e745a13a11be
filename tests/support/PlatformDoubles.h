// In-memory doubles of the simple platform services, for unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/LibraryLoader.h"
#include "platform/EventLog.h"
#include "platform/MachineLock.h"
#include "platform/MessageBoxes.h"
#include "platform/Notice.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"

namespace railmind::testing {

// Records every message box instead of showing it.
class RecordingMessageBoxes : public platform::MessageBoxes {
 public:
  struct Shown {
    std::wstring text;
    std::wstring caption;
    bool wide;
  };
  void ShowA(const char* text, const char* caption) override;
  void ShowW(const wchar_t* text, const wchar_t* caption) override;
  std::vector<Shown> shown;
};

// A message box that, like a real one, runs a message loop while it is open:
// `whileOpen` delivers messages from inside the box.
class ModalMessageBoxes : public RecordingMessageBoxes {
 public:
  void ShowA(const char* text, const char* caption) override;
  void ShowW(const wchar_t* text, const wchar_t* caption) override;
  std::function<void()> whileOpen;
};

// Records every debugger output string. Thread-safe (traces come from
// worker threads too).
class RecordingDebugOutput : public platform::DebugOutput {
 public:
  void WriteA(const char* text) override;
  void WriteW(const wchar_t* text) override;
  std::vector<std::wstring> Lines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> lines_;
};

// HKEY_LOCAL_MACHINE as a map of key name to value name to bytes.
class FakeRegistry : public platform::Registry {
 public:
  void AddKey(const std::wstring& key);
  void SetValue(const std::wstring& key, const std::wstring& name, const std::vector<uint8_t>& bytes);
  void SetString(const std::wstring& key, const std::wstring& name, const std::wstring& text, bool terminated = true);

  platform::ErrorOr<platform::RegistryKey> OpenLocalMachineKey(const wchar_t* subKey) override;
  platform::Status QueryValue(platform::RegistryKey key, const wchar_t* valueName, void* data,
                              uint32_t* dataSize) override;
  platform::Status CloseKey(platform::RegistryKey key) override;

  std::vector<std::wstring> opened;  // every key name asked for, in order
  int openKeys = 0;                  // opened and not yet closed

 private:
  std::map<std::wstring, std::map<std::wstring, std::vector<uint8_t>>> keys_;
  std::vector<std::wstring> handles_;
};

// Libraries as named symbol tables. Loading any other path fails with
// `missingError`.
class FakeLibraryLoader : public platform::LibraryLoader {
 public:
  void AddLibrary(const std::wstring& path, std::map<std::string, void*> symbols);
  platform::ErrorOr<platform::LibraryHandle> Load(const std::wstring& path) override;
  platform::ErrorOr<void*> FindSymbol(platform::LibraryHandle library, const char* name) override;

  platform::Status missingError = platform::kErrorModNotFound;
  std::vector<std::wstring> loadAttempts;
  std::vector<std::string> lookups;

 private:
  std::map<std::wstring, std::map<std::string, void*>> libraries_;
};

// Special folders from a fixed map; a missing entry fails the look-up.
class FakeSpecialFolders : public platform::SpecialFolders {
 public:
  std::map<int, std::wstring> folders;
  platform::ErrorOr<std::string> GetPathA(int csidl) override;
  platform::ErrorOr<std::wstring> GetPathW(int csidl) override;
};

// A machine-wide lock in memory: every wait gets `outcome`. Records each
// request and release and tells `onChange` (held or not) as they happen, so a
// test can see which calls ran under the lock. A request made while the
// lock is already held counts in `doubleTakes`.
class FakeMachineLocks : public platform::MachineLocks {
 public:
  platform::MachineLockResult Acquire(const wchar_t* name, uint32_t timeoutMs) override;

  platform::MachineLockWait outcome = platform::MachineLockWait::kAcquired;
  std::function<void(bool held)> onChange;
  std::vector<std::wstring> names;  // every lock asked for, in order
  std::vector<uint32_t> timeouts;   // and the bound of each wait
  bool held = false;
  int releases = 0;
  int doubleTakes = 0;
};

// Records every event reported instead of logging it; with `available`
// false it refuses them, as a log that cannot be opened.
class RecordingEventLog : public platform::EventLog {
 public:
  struct Event {
    platform::EventType type;
    uint32_t id;
    std::vector<std::wstring> inserts;
    std::wstring text;
  };
  platform::Status Report(platform::EventType type, uint32_t id, const std::vector<std::wstring>& inserts,
                          const std::wstring& text) override;
  std::vector<uint32_t> Ids() const;
  // The one event with `id`; fails the test when there is not exactly one.
  const Event* Find(uint32_t id) const;

  bool available = true;
  std::vector<Event> events;  // also those refused
  // Told of each event as it is reported, when set.
  std::function<void(uint32_t id)> onReport;
};

// Records every notice instead of showing it, answering `answer`.
class RecordingNotice : public platform::Notice {
 public:
  struct Shown {
    std::wstring Title;
    std::wstring Text;
  };
  platform::Status Show(const std::wstring& title, const std::wstring& text) override {
    shown.push_back({title, text});
    return answer;
  }

  std::vector<Shown> shown;
  platform::Status answer = platform::kSuccess;
};

// Shows nothing; notes whether the machine-wide lock was held at each box.
class LockWatchingBoxes : public platform::MessageBoxes {
 public:
  explicit LockWatchingBoxes(const FakeMachineLocks& locks) : locks_(locks) {}
  void ShowA(const char* text, const char*) override;
  void ShowW(const wchar_t* text, const wchar_t*) override;
  std::vector<std::pair<std::wstring, bool>> shown;  // text, lock held

 private:
  const FakeMachineLocks& locks_;
};

// The first claim of a name gets `result` (kAlreadyRunning: another instance
// holds it). Records every name claimed.
class FakeSingleInstance : public platform::SingleInstance {
 public:
  platform::InstanceClaimResult Claim(const wchar_t* name) override;

  platform::InstanceClaim result = platform::InstanceClaim::kFirst;
  std::vector<std::wstring> names;
};

std::wstring Widen(const std::string& text);

}  // namespace railmind::testing
