// The console display's state as the window procedure hands it on: a
// PBT_POWERSETTINGCHANGE for GUID_CONSOLE_DISPLAY_STATE becomes the program's
// own display message; any other power setting stays a power broadcast.
// Sent in-process, since no system sends it under Wine. Any process of the
// session may send one with any lParam: a setting that does not lie wholly
// in readable memory is never read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

struct Recorder : MessageHandler {
  bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
    if (message == kWmDisplayState || message == kWmPowerBroadcast) seen.push_back({message, wParam});
    return true;
  }
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
};

constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID kOtherSetting = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

LRESULT SendSetting(HWND window, const GUID& setting, const void* data, DWORD size) {
  std::vector<unsigned char> buffer(sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD));
  auto* broadcast = reinterpret_cast<POWERBROADCAST_SETTING*>(buffer.data());
  broadcast->PowerSetting = setting;
  broadcast->DataLength = size;
  if (size != 0) std::memcpy(broadcast->Data, data, size);
  return ::SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(broadcast));
}

TEST(DisplayStateTest, TheDisplayStateReachesTheHandlerAsItsOwnMessage) {
  Recorder recorder;
  WindowOptions options;
  options.ClassName = L"RailmindDisplayStateTest";
  options.Caption = L"display state";
  ErrorOr<std::unique_ptr<Window>> window = SystemService<WindowSystem>().CreateTopLevelWindow(options, &recorder);
  ASSERT_TRUE(window.ok());
  HWND hwnd = ::FindWindowW(options.ClassName, options.Caption);
  ASSERT_NE(hwnd, nullptr);

  // Where the system has the registration it is made once and undone;
  // either way the window goes on.
  const Status registered = (*window)->RegisterDisplayStateNotification();
  EXPECT_TRUE(registered.ok() || registered == kErrorNotSupported) << registered.code();
  if (registered.ok()) {
    EXPECT_TRUE((*window)->RegisterDisplayStateNotification().ok()) << "a second call succeeds";
  }
  recorder.seen.clear();  // the state the system sends at once, where it sends one

  struct Row {
    const GUID* setting;
    DWORD value;
    DWORD size;
    std::pair<uint32_t, uintptr_t> expected;
  };
  const Row rows[] = {
      {&kConsoleDisplayState, 0, 4, {kWmDisplayState, kDisplayOff}},
      {&kConsoleDisplayState, 1, 4, {kWmDisplayState, kDisplayOn}},
      {&kConsoleDisplayState, 2, 4, {kWmDisplayState, kDisplayDimmed}},
      {&kConsoleDisplayState, 1, 2, {kWmPowerBroadcast, PBT_POWERSETTINGCHANGE}},  // too short to hold a state
      {&kOtherSetting, 0, 4, {kWmPowerBroadcast, PBT_POWERSETTINGCHANGE}},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    recorder.seen.clear();
    SendSetting(hwnd, *rows[i].setting, &rows[i].value, rows[i].size);
    ASSERT_EQ(recorder.seen.size(), 1u) << "row " << i;
    EXPECT_EQ(recorder.seen[0], rows[i].expected) << "row " << i;
  }
  (*window)->UnregisterDisplayStateNotification();
  (*window)->UnregisterDisplayStateNotification();  // nothing the second time
  (*window)->Close();
}

// Pages of this process with the protection a row gives each; released
// with the object.
class Pages {
 public:
  explicit Pages(size_t count) : count_(count) {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    size_ = info.dwPageSize;
    base_ = static_cast<unsigned char*>(::VirtualAlloc(nullptr, size_ * count, MEM_RESERVE, PAGE_NOACCESS));
  }
  ~Pages() {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  bool Commit(size_t page, DWORD protection) {
    return base_ != nullptr && page < count_ &&
           ::VirtualAlloc(base_ + page * size_, size_, MEM_COMMIT, PAGE_READWRITE) != nullptr &&
           (protection == PAGE_READWRITE || Protect(page, protection));
  }
  bool Protect(size_t page, DWORD protection) {
    DWORD old = 0;
    return ::VirtualProtect(base_ + page * size_, size_, protection, &old) != 0;
  }
  // The address `back` bytes before the end of `page`.
  unsigned char* BeforeEndOf(size_t page, size_t back) { return base_ + (page + 1) * size_ - back; }
  unsigned char* Base() { return base_; }
  size_t Size() const { return size_; }

 private:
  size_t count_;
  size_t size_ = 0;
  unsigned char* base_ = nullptr;
};

constexpr size_t kHeader = offsetof(POWERBROADCAST_SETTING, Data);

// A console display setting with `value` written at `at` while its page is
// writable; the pages take their rows' protections after.
void WriteSetting(unsigned char* at, DWORD dataLength, DWORD value, size_t bytes) {
  unsigned char setting[kHeader + sizeof(DWORD)];
  std::memcpy(setting, &kConsoleDisplayState, sizeof(GUID));
  std::memcpy(setting + sizeof(GUID), &dataLength, sizeof dataLength);
  std::memcpy(setting + kHeader, &value, sizeof value);
  std::memcpy(at, setting, bytes);
}

TEST(DisplayStateTest, AForgedSettingOutsideReadableMemoryIsNeverRead) {
  Recorder recorder;
  WindowOptions options;
  options.ClassName = L"RailmindForgedSettingTest";
  options.Caption = L"forged setting";
  ErrorOr<std::unique_ptr<Window>> window = SystemService<WindowSystem>().CreateTopLevelWindow(options, &recorder);
  ASSERT_TRUE(window.ok());
  HWND hwnd = ::FindWindowW(options.ClassName, options.Caption);
  ASSERT_NE(hwnd, nullptr);

  struct Row {
    const char* what;
    // Lays out the memory in `pages` and gives the lParam; nullptr when the
    // layout could not be made.
    std::function<LPARAM(Pages&)> lay;
    std::pair<uint32_t, uintptr_t> expected;
  };
  const std::pair<uint32_t, uintptr_t> ignored{kWmPowerBroadcast, PBT_POWERSETTINGCHANGE};
  const auto at = [](const void* address) { return reinterpret_cast<LPARAM>(address); };
  const Row rows[] = {
      {"an address in the first page", [](Pages&) { return LPARAM{0x10}; }, ignored},
      {"the last bytes of the address space", [](Pages&) { return static_cast<LPARAM>(-8); }, ignored},
      {"a page released again",
       [](Pages&) {
         void* page = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
         ::VirtualFree(page, 0, MEM_RELEASE);
         return reinterpret_cast<LPARAM>(page);
       },
       ignored},
      {"a page reserved, never committed", [&](Pages& pages) { return at(pages.Base()); }, ignored},
      {"a committed page without access",
       [&](Pages& pages) { return pages.Commit(0, PAGE_NOACCESS) ? at(pages.Base()) : 0; }, ignored},
      {"a guard page",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE)) return LPARAM{0};
         WriteSetting(pages.Base(), sizeof(DWORD), 0, kHeader + sizeof(DWORD));
         return pages.Protect(0, PAGE_READWRITE | PAGE_GUARD) ? at(pages.Base()) : 0;
       },
       ignored},
      {"the header in a readable page, its DWORD in a page never committed",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE)) return LPARAM{0};
         unsigned char* setting = pages.BeforeEndOf(0, kHeader);
         WriteSetting(setting, sizeof(DWORD), 0, kHeader);
         return at(setting);
       },
       ignored},
      {"the header in a readable page, its DWORD in a page without access",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE) || !pages.Commit(1, PAGE_NOACCESS)) return LPARAM{0};
         unsigned char* setting = pages.BeforeEndOf(0, kHeader);
         WriteSetting(setting, sizeof(DWORD), 0, kHeader);
         return at(setting);
       },
       ignored},
      {"the header across the end of a readable page",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE)) return LPARAM{0};
         unsigned char* setting = pages.BeforeEndOf(0, 8);
         WriteSetting(setting, sizeof(DWORD), 0, 8);
         return at(setting);
       },
       ignored},
      {"a length that runs past the end of memory",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE)) return LPARAM{0};
         WriteSetting(pages.Base(), 0xFFFFFFFFu, 0, kHeader + sizeof(DWORD));
         return at(pages.Base());
       },
       ignored},
      // Readable over two regions (two protections): read as it is.
      {"a setting across two readable regions",
       [&](Pages& pages) {
         if (!pages.Commit(0, PAGE_READWRITE) || !pages.Commit(1, PAGE_READWRITE)) return LPARAM{0};
         unsigned char* setting = pages.BeforeEndOf(0, 8);
         WriteSetting(setting, sizeof(DWORD), 2, kHeader + sizeof(DWORD));
         return pages.Protect(1, PAGE_READONLY) ? at(setting) : 0;
       },
       {kWmDisplayState, kDisplayDimmed}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Pages pages(2);
    ASSERT_NE(pages.Base(), nullptr);
    const LPARAM lParam = row.lay(pages);
    ASSERT_NE(lParam, 0) << "the memory could not be laid out";
    recorder.seen.clear();
    ::SendMessageW(hwnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, lParam);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], row.expected);
  }
  (*window)->Close();
}

}  // namespace
}  // namespace railmind::platform
