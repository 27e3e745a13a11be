/*
 * Records what the host does to windows and files, so a test can inspect it afterwards. A fake
 * window appends to the call list of the system that made it, which keeps the order of calls
 * across windows. The system keeps plain pointers to windows that its callers own, and its message
 * loop hands the queued messages to the main form's handler. Written bytes gather in a replacement
 * and reach the file map at commit.
 */
#include "tests/support/HostPlatform.h"

namespace railmind::testing {

// The overrides are declared after the doubles, so they are destroyed before the doubles they
// refer to.
HostPlatform::HostPlatform(platform::FileSystem& files) : filesOverride_(files) {}

void FakeWindowSystem::FakeWindow::Close() {
  closed = true;
  owner->calls.push_back(className + L" close");
}

platform::Status FakeWindowSystem::FakeWindow::RegisterSuspendResumeNotification() {
  owner->calls.push_back(className + L" register");
  // A refused registration also clears the flag left by an earlier successful one.
  registered = owner->suspendResumeAvailable;
  return registered ? platform::kSuccess : platform::kErrorNotSupported;
}

void FakeWindowSystem::FakeWindow::UnregisterSuspendResumeNotification() {
  owner->calls.push_back(className + L" unregister");
  registered = false;
}

platform::Status FakeWindowSystem::FakeWindow::StartTimer(uintptr_t id, uint32_t delayMs) {
  owner->calls.push_back(className + L" timer " + std::to_wstring(id) + L" " + std::to_wstring(delayMs));
  timers[id] = delayMs;
  return platform::kSuccess;
}

void FakeWindowSystem::FakeWindow::StopTimer(uintptr_t id) {
  owner->calls.push_back(className + L" stop timer " + std::to_wstring(id));
  timers.erase(id);
}

platform::ErrorOr<std::unique_ptr<platform::Window>> FakeWindowSystem::CreateTopLevelWindow(
    const platform::WindowOptions& options, platform::MessageHandler* handler) {
  created.push_back({options.ClassName, options.Caption, options.ExStyle});
  // The attempt is already in `created`, so a refused window shows there too.
  if (failCreation && std::wstring(options.ClassName) == L"TMainForm") return platform::kErrorAccessDenied;
  auto window = std::make_unique<FakeWindow>();
  window->owner = this;
  window->className = options.ClassName;
  window->exStyle = options.ExStyle;
  // Usable only while the caller keeps the window alive. A second window of the same class takes
  // over the entry.
  windows[window->className] = window.get();
  handlers[window->className] = handler;
  return std::unique_ptr<platform::Window>(std::move(window));
}

int FakeWindowSystem::RunMessageLoop() {
  ++loops;
  // Needs the main form's window to exist if anything is queued. The queue is not emptied, so a
  // second run delivers the same messages again, and a handler must not add to it during the walk.
  for (const auto& m : queued) handlers[L"TMainForm"]->OnMessage(m.first, m.second, 0);
  return 0;
}

namespace {

// One replacement: its bytes become the file's content only at Commit.
class RecordedFile : public platform::ReplacementFile {
 public:
  RecordedFile(RecordingFileSystem* fs, std::wstring path) : fs_(fs), path_(std::move(path)) {}
  platform::Status Write(const void* data, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    content_.insert(content_.end(), bytes, bytes + size);
    return platform::kSuccess;
  }
  platform::Status Commit() override {
    fs_->files[path_] = content_;
    return platform::kSuccess;
  }

 private:
  RecordingFileSystem* fs_;
  std::wstring path_;
  std::vector<uint8_t> content_;
};

}  // namespace

platform::Status RecordingFileSystem::CreateDirectoryA(const char* path) {
  folders.push_back(path);
  return platform::kSuccess;
}

platform::Status RecordingFileSystem::CreateDirectoryW(const wchar_t* path) {
  std::string narrow;
  // Keeps the low byte of each character, so names outside the narrow range do not survive.
  for (const wchar_t* p = path; *p; ++p) narrow.push_back(static_cast<char>(*p));
  return CreateDirectoryA(narrow.c_str());
}

platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> RecordingFileSystem::BeginReplace(const wchar_t* path,
                                                                                            platform::FileAccess) {
  return std::unique_ptr<platform::ReplacementFile>(std::make_unique<RecordedFile>(this, path));
}

}  // namespace railmind::testing
