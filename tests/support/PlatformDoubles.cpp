/*
 * Stands in for the platform services with plain containers: calls are recorded in public lists,
 * and answers come from settings or maps that the test fills beforehand. Narrow text is widened
 * before it is recorded, so tests compare one kind of string. Registry and library handles refer
 * back into the double that issued them, so they mean nothing to another one. The lock double is
 * shared state: its hold object clears the held flag on destruction, and the lock-watching boxes
 * read that flag as each box is shown.
 */
#include "tests/support/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace railmind::testing {

std::wstring Widen(const std::string& text) {
  std::wstring out;
  // Going through unsigned char avoids sign extension: byte 0xE9 becomes character 0xE9, not a
  // negative value. Bytes are not decoded, so a multi-byte character becomes several wide ones.
  for (unsigned char c : text) out.push_back(static_cast<wchar_t>(c));
  return out;
}

void RecordingMessageBoxes::ShowA(const char* text, const char* caption) {
  // A null pointer is recorded as empty text, because a string cannot be built from null.
  shown.push_back({Widen(text ? text : ""), Widen(caption ? caption : ""), false});
}

void RecordingMessageBoxes::ShowW(const wchar_t* text, const wchar_t* caption) {
  shown.push_back({text ? text : L"", caption ? caption : L"", true});
}

void ModalMessageBoxes::ShowA(const char* text, const char* caption) {
  RecordingMessageBoxes::ShowA(text, caption);
  // Runs after the box is recorded, so the callback finds it last in `shown`, and boxes it opens
  // itself come later in the list.
  if (whileOpen) whileOpen();
}

void ModalMessageBoxes::ShowW(const wchar_t* text, const wchar_t* caption) {
  RecordingMessageBoxes::ShowW(text, caption);
  if (whileOpen) whileOpen();
}

// Copies the flag at this moment, so a later release does not change the record. The text must not
// be null.
void LockWatchingBoxes::ShowA(const char* text, const char*) { shown.push_back({Widen(text), locks_.held}); }

void LockWatchingBoxes::ShowW(const wchar_t* text, const wchar_t*) { shown.push_back({text, locks_.held}); }

platform::InstanceClaimResult FakeSingleInstance::Claim(const wchar_t* name) {
  names.push_back(name);
  // The answer depends on `result` alone: claiming the same name twice gives the same outcome both
  // times.
  return {result,
          result == platform::InstanceClaim::kAlreadyRunning ? platform::kErrorAlreadyExists : platform::kSuccess};
}

void RecordingDebugOutput::WriteA(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(Widen(text));
}

void RecordingDebugOutput::WriteW(const wchar_t* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(text);
}

std::vector<std::wstring> RecordingDebugOutput::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while other threads keep
  // writing.
  return lines_;
}

void RecordingDebugOutput::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

// Indexing creates the key without values; a key that already exists keeps its values.
void FakeRegistry::AddKey(const std::wstring& key) { keys_[key]; }

void FakeRegistry::SetValue(const std::wstring& key, const std::wstring& name, const std::vector<uint8_t>& bytes) {
  keys_[key][name] = bytes;
}

void FakeRegistry::SetString(const std::wstring& key, const std::wstring& name, const std::wstring& text,
                             bool terminated) {
  // Stored as the platform's wide characters, as the real back ends keep
  // string values (UTF-16LE on Windows, UTF-32LE on Linux).
  std::wstring stored = text;
  // The terminator counts in the stored size: "ab" takes 3 characters, 6 bytes where wchar_t has 2
  // bytes and 12 where it has 4. Without it, readers meet a string that does not end in zero.
  if (terminated) stored.push_back(L'\0');
  const auto* raw = reinterpret_cast<const uint8_t*>(stored.data());
  std::vector<uint8_t> bytes(raw, raw + stored.size() * sizeof(wchar_t));
  SetValue(key, name, bytes);
}

platform::ErrorOr<platform::RegistryKey> FakeRegistry::OpenLocalMachineKey(const wchar_t* subKey) {
  // Recorded before the look-up, so missing keys show here too.
  opened.push_back(subKey);
  if (keys_.find(subKey) == keys_.end()) return platform::kErrorFileNotFound;
  handles_.push_back(subKey);
  ++openKeys;
  // The handle is the position in handles_ plus one, which keeps 0 invalid. Entries are never
  // removed, so opening the same key twice gives two different handles.
  return platform::RegistryKey{handles_.size()};
}

platform::Status FakeRegistry::QueryValue(platform::RegistryKey key, const wchar_t* valueName, void* data,
                                          uint32_t* dataSize) {
  if (key == 0 || key > handles_.size()) return platform::kErrorInvalidHandle;
  const auto& values = keys_[handles_[key - 1]];
  auto it = values.find(valueName);
  if (it == values.end()) return platform::kErrorFileNotFound;
  const uint32_t size = static_cast<uint32_t>(it->second.size());
  // Read the capacity before it is overwritten with the value's size. A 6-byte value asked for
  // with capacity 4 sets *dataSize to 6, returns kErrorMoreData and leaves the buffer untouched,
  // so the caller can retry with enough room.
  const uint32_t capacity = *dataSize;
  *dataSize = size;
  if (size > capacity) return platform::kErrorMoreData;
  // An empty value skips the copy, as memcpy must not be given null pointers even for zero bytes.
  if (size > 0) std::memcpy(data, it->second.data(), size);
  return platform::kSuccess;
}

platform::Status FakeRegistry::CloseKey(platform::RegistryKey key) {
  if (key == 0 || key > handles_.size()) return platform::kErrorInvalidHandle;
  --openKeys;
  return platform::kSuccess;
}

void FakeLibraryLoader::AddLibrary(const std::wstring& path, std::map<std::string, void*> symbols) {
  libraries_[path] = std::move(symbols);
}

platform::ErrorOr<platform::LibraryHandle> FakeLibraryLoader::Load(const std::wstring& path) {
  loadAttempts.push_back(path);
  auto it = libraries_.find(path);
  if (it == libraries_.end()) return missingError;
  // The handle is the address of the symbol table inside the map. Map elements do not move when
  // others are added, so it stays good as libraries are added later.
  return static_cast<platform::LibraryHandle>(&it->second);
}

platform::ErrorOr<void*> FakeLibraryLoader::FindSymbol(platform::LibraryHandle library, const char* name) {
  lookups.push_back(name);
  // The cast is unchecked: `library` must come from Load on this object.
  auto* symbols = static_cast<std::map<std::string, void*>*>(library);
  auto it = symbols->find(name);
  if (it == symbols->end()) return platform::kErrorProcNotFound;
  return it->second;
}

platform::ErrorOr<std::string> FakeSpecialFolders::GetPathA(int csidl) {
  auto it = folders.find(csidl);
  if (it == folders.end()) return platform::kErrorInvalidParameter;
  std::string path;
  // Keeps only the low byte of each character, so test paths read through this call should be
  // plain ASCII.
  for (wchar_t c : it->second) path.push_back(static_cast<char>(c));
  return path;
}

platform::ErrorOr<std::wstring> FakeSpecialFolders::GetPathW(int csidl) {
  auto it = folders.find(csidl);
  if (it == folders.end()) return platform::kErrorInvalidParameter;
  return it->second;
}

namespace {

// Owning this object is what holding the lock means here; the locks object must outlive it.
class FakeHold : public platform::MachineLockHold {
 public:
  explicit FakeHold(FakeMachineLocks* locks) : locks_(locks) {}
  ~FakeHold() override {
    // Cleared before the callback, so code run from onChange already sees the lock as free.
    locks_->held = false;
    ++locks_->releases;
    if (locks_->onChange) locks_->onChange(false);
  }

 private:
  FakeMachineLocks* locks_;
};

}  // namespace

platform::MachineLockResult FakeMachineLocks::Acquire(const wchar_t* name, uint32_t timeoutMs) {
  names.push_back(name != nullptr ? name : L"");
  timeouts.push_back(timeoutMs);
  // Counted before the outcome is chosen, so a nested request shows up even when it is then
  // refused.
  if (held) ++doubleTakes;
  // An abandoned lock is still obtained, so it comes with success and a hold. The other outcomes
  // carry an error and a null hold, and leave `held` as it was.
  const bool gets = outcome == platform::MachineLockWait::kAcquired || outcome == platform::MachineLockWait::kAbandoned;
  platform::MachineLockResult result{outcome,
                                     gets                                              ? platform::kSuccess
                                     : outcome == platform::MachineLockWait::kTimedOut ? platform::kErrorTimeout
                                                                                       : platform::kErrorAccessDenied,
                                     nullptr};
  if (gets) {
    // Set before onChange, which can therefore read the new state.
    held = true;
    result.hold = std::make_unique<FakeHold>(this);
    if (onChange) onChange(true);
  }
  return result;
}

platform::Status RecordingEventLog::Report(platform::EventType type, uint32_t id,
                                           const std::vector<std::wstring>& inserts, const std::wstring& text) {
  events.push_back({type, id, inserts, text});
  // The event is already stored, so the callback can look it up, even when the log is about to
  // refuse it.
  if (onReport) onReport(id);
  return available ? platform::kSuccess : platform::kErrorInvalidHandle;
}

std::vector<uint32_t> RecordingEventLog::Ids() const {
  std::vector<uint32_t> ids;
  for (const Event& event : events) ids.push_back(event.id);
  return ids;
}

const RecordingEventLog::Event* RecordingEventLog::Find(uint32_t id) const {
  const Event* found = nullptr;
  size_t count = 0;
  for (const Event& event : events) {
    if (event.id != id) continue;
    found = &event;
    ++count;
  }
  // A failed expectation does not stop the test, so callers must check for null. The returned
  // pointer refers into `events` and may dangle once another event is reported.
  EXPECT_EQ(count, 1u) << "events with id " << id;
  return count == 1 ? found : nullptr;
}

}  // namespace railmind::testing
