// The console display's state as the window procedure hands it on: a
// PBT_POWERSETTINGCHANGE for GUID_CONSOLE_DISPLAY_STATE becomes the program's
// own display message; any other power setting stays a power broadcast.
// Sent in-process, since no system sends it under Wine.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
}  // namespace railmind::platform
