// Top-level windows that are never shown, and the thread's message loop.
#include "platform/WindowSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

struct WindowState {
  HWND Handle = nullptr;
  MessageHandler* Handler = nullptr;
  bool IsMain = false;
  void* SuspendResumeRegistration = nullptr;  // HPOWERNOTIFY
  void* DisplayStateRegistration = nullptr;   // HPOWERNOTIFY
  // An ID stays here from StartTimer until its first message, StopTimer or the end of the window.
  // A WM_TIMER whose ID is absent does not reach the handler.
  std::set<uintptr_t> Timers;                 // one-shot timers running
};

// A notification's registration and its undoing, looked up once in user32
// so that the program still starts on systems that lack them.
template <class RegisterFn>
struct NotificationFunctions {
  RegisterFn Register = nullptr;
  BOOL(WINAPI* Unregister)(void* registration) = nullptr;
};

template <class RegisterFn>
NotificationFunctions<RegisterFn> LookUp(const char* registerName, const char* unregisterName) {
  NotificationFunctions<RegisterFn> found;
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return found;
  void* registerAddress = reinterpret_cast<void*>(::GetProcAddress(user32, registerName));
  void* unregisterAddress = reinterpret_cast<void*>(::GetProcAddress(user32, unregisterName));
  // Both or neither: a registration that cannot be undone is not made.
  if (registerAddress == nullptr || unregisterAddress == nullptr) return found;
  found.Register = reinterpret_cast<RegisterFn>(registerAddress);
  found.Unregister = reinterpret_cast<decltype(found.Unregister)>(unregisterAddress);
  return found;
}

// RegisterSuspendResumeNotification exists from Windows 8 on.
using RegisterSuspendResumeFn = void*(WINAPI*)(HANDLE recipient, DWORD flags);
const NotificationFunctions<RegisterSuspendResumeFn>& SuspendResume() {
  static const auto functions =
      LookUp<RegisterSuspendResumeFn>("RegisterSuspendResumeNotification", "UnregisterSuspendResumeNotification");
  return functions;
}

using RegisterPowerSettingFn = void*(WINAPI*)(HANDLE recipient, const GUID* setting, DWORD flags);
const NotificationFunctions<RegisterPowerSettingFn>& PowerSetting() {
  static const auto functions =
      LookUp<RegisterPowerSettingFn>("RegisterPowerSettingNotification", "UnregisterPowerSettingNotification");
  return functions;
}

// GUID_CONSOLE_DISPLAY_STATE: its data is one DWORD, 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr WPARAM kPbtPowerSettingChange = 0x8013;  // PBT_POWERSETTINGCHANGE

// Says that the recipient is a window handle, so the notices arrive as WM_POWERBROADCAST.
constexpr DWORD kDeviceNotifyWindowHandle = 0;  // DEVICE_NOTIFY_WINDOW_HANDLE

// May be called repeatedly: the registration is cleared after its undoing. One that exists proves
// that Unregister was found, as the two are looked up as a pair.
void UndoSuspendResume(WindowState* state) {
  if (state->SuspendResumeRegistration == nullptr) return;
  SuspendResume().Unregister(state->SuspendResumeRegistration);
  state->SuspendResumeRegistration = nullptr;
}

void UndoDisplayState(WindowState* state) {
  if (state->DisplayStateRegistration == nullptr) return;
  PowerSetting().Unregister(state->DisplayStateRegistration);
  state->DisplayStateRegistration = nullptr;
}

// True when all of [address, address + size) is committed memory that this
// process may read, over as many regions as it spans.
bool IsReadable(uintptr_t address, size_t size) {
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  if (address + size < address) return false;  // wraps around
  const uintptr_t end = address + size;
  for (uintptr_t at = address; at < end;) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) != sizeof region) return false;
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
        (region.Protect & kReadable) == 0) {
      return false;
    }
    const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= at) return false;
    at = next;
  }
  return true;
}

// The display state of a PBT_POWERSETTINGCHANGE, or false when the message
// is about another setting or carries no state. Any process of the session
// can send the message with any lParam, so the setting is read only where
// it lies in readable memory, its header first and then its one DWORD.
bool DisplayStateOf(LPARAM lParam, uintptr_t* displayState) {
  const auto address = static_cast<uintptr_t>(lParam);
  constexpr size_t kHeader = offsetof(POWERBROADCAST_SETTING, Data);
  if (!IsReadable(address, kHeader)) return false;
  POWERBROADCAST_SETTING header{};
  std::memcpy(&header, reinterpret_cast<const void*>(address), kHeader);
  if (header.PowerSetting != kConsoleDisplayState || header.DataLength != sizeof(DWORD)) return false;
  if (!IsReadable(address + kHeader, sizeof(DWORD))) return false;
  DWORD value = 0;
  std::memcpy(&value, reinterpret_cast<const void*>(address + kHeader), sizeof value);
  *displayState = value;
  return true;
}

// Only turns messages into handler calls; unhandled ones get the default.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* state = static_cast<WindowState*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    state->Handle = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (state == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    UndoSuspendResume(state);
    UndoDisplayState(state);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    state->Handle = nullptr;
    state->Timers.clear();  // DestroyWindow has killed them
    if (state->IsMain) ::PostQuitMessage(0);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_TIMER) {
    // Windows timers repeat: a one-shot one is killed at its first message,
    // and one stopped meanwhile (its message was queued already) is dropped.
    if (state->Timers.erase(static_cast<uintptr_t>(wParam)) == 0) return 0;
    ::KillTimer(hwnd, wParam);
  }
  uintptr_t displayState = 0;
  if (message == WM_POWERBROADCAST && wParam == kPbtPowerSettingChange && DisplayStateOf(lParam, &displayState)) {
    state->Handler->OnMessage(kWmDisplayState, displayState, 0);
    return TRUE;
  }
  if (state->Handler->OnMessage(message, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam))) return 0;
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

class Win32Window : public Window {
 public:
  explicit Win32Window(std::unique_ptr<WindowState> state) : state_(std::move(state)) {}
  // Closes while state_ still exists, because WM_NCDESTROY writes to it during DestroyWindow.
  ~Win32Window() override { Close(); }

  uint32_t GetExStyle() override {
    return state_->Handle != nullptr ? static_cast<uint32_t>(::GetWindowLongW(state_->Handle, GWL_EXSTYLE)) : 0;
  }
  void SetExStyle(uint32_t exStyle) override {
    if (state_->Handle != nullptr) ::SetWindowLongW(state_->Handle, GWL_EXSTYLE, static_cast<LONG>(exStyle));
  }
  void SetWindowPosHidden() override {
    if (state_->Handle != nullptr) {
      ::SetWindowPos(state_->Handle, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
  }
  void Hide() override {
    if (state_->Handle != nullptr) ::ShowWindow(state_->Handle, SW_HIDE);
  }
  bool IsVisible() override { return state_->Handle != nullptr && ::IsWindowVisible(state_->Handle); }
  void Close() override {
    if (state_->Handle != nullptr) ::DestroyWindow(state_->Handle);  // WM_NCDESTROY clears the handle
  }
  Status RegisterSuspendResumeNotification() override {
    if (state_->SuspendResumeRegistration != nullptr) return kSuccess;
    if (state_->Handle == nullptr) return kErrorInvalidHandle;
    if (SuspendResume().Register == nullptr) return kErrorNotSupported;
    state_->SuspendResumeRegistration = SuspendResume().Register(state_->Handle, kDeviceNotifyWindowHandle);
    if (state_->SuspendResumeRegistration != nullptr) return kSuccess;
    const Status error = win32::LastErrorStatus();
    return error.ok() ? kErrorGenFailure : error;
  }
  void UnregisterSuspendResumeNotification() override { UndoSuspendResume(state_.get()); }
  Status RegisterDisplayStateNotification() override {
    if (state_->DisplayStateRegistration != nullptr) return kSuccess;
    if (state_->Handle == nullptr) return kErrorInvalidHandle;
    if (PowerSetting().Register == nullptr) return kErrorNotSupported;
    state_->DisplayStateRegistration =
        PowerSetting().Register(state_->Handle, &kConsoleDisplayState, kDeviceNotifyWindowHandle);
    if (state_->DisplayStateRegistration != nullptr) return kSuccess;
    const Status error = win32::LastErrorStatus();
    return error.ok() ? kErrorGenFailure : error;
  }
  void UnregisterDisplayStateNotification() override { UndoDisplayState(state_.get()); }
  Status StartTimer(uintptr_t timerId, uint32_t delayMs) override {
    if (timerId == 0) return kErrorInvalidParameter;
    if (state_->Handle == nullptr) return kErrorInvalidHandle;
    if (::SetTimer(state_->Handle, static_cast<UINT_PTR>(timerId), delayMs, nullptr) == 0) {
      const Status error = win32::LastErrorStatus();
      return error.ok() ? kErrorGenFailure : error;
    }
    state_->Timers.insert(timerId);
    return kSuccess;
  }
  void StopTimer(uintptr_t timerId) override {
    if (state_->Timers.erase(timerId) == 0 || state_->Handle == nullptr) return;
    ::KillTimer(state_->Handle, static_cast<UINT_PTR>(timerId));
  }

 private:
  std::unique_ptr<WindowState> state_;
};

class Win32WindowSystem : public WindowSystem {
 public:
  ErrorOr<std::unique_ptr<Window>> CreateTopLevelWindow(const WindowOptions& options,
                                                        MessageHandler* handler) override {
    if (options.ClassName == nullptr || *options.ClassName == L'\0' || handler == nullptr) {
      return kErrorInvalidParameter;
    }
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is given as its index plus one, so that index 0 differs from a null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = options.ClassName;
    // A second window of the same class finds it registered and goes on. That works because the
    // class holds nothing of a single window; the handler travels in the state.
    if (!::RegisterClassW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return win32::LastErrorStatus();
    }
    auto state = std::make_unique<WindowState>();
    state->Handler = handler;
    state->IsMain = options.IsMainWindow;
    // An ordinary top-level window, never shown: only such windows receive
    // WM_POWERBROADCAST and are found by FindWindowW.
    HWND hwnd =
        ::CreateWindowExW(options.ExStyle, options.ClassName, options.Caption != nullptr ? options.Caption : L"",
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 347, 243, nullptr, nullptr,
                          instance, state.get());
    if (hwnd == nullptr) {
      return win32::LastErrorStatus();
    }
    return std::unique_ptr<Window>(std::make_unique<Win32Window>(std::move(state)));
  }

  int RunMessageLoop() override {
    MSG message{};
    BOOL result;
    // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for an error, anything else for a message
    // to dispatch. Testing it as a plain BOOL would take -1 for a message.
    while ((result = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
      if (result == -1) return -1;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // WM_QUIT carries the code given to PostQuitMessage: after QuitMessageLoop(3) this returns 3.
    return static_cast<int>(message.wParam);
  }

  // Posts to the calling thread's queue, so it ends the loop only when called on the loop's own
  // thread.
  void QuitMessageLoop(int exitCode) override { ::PostQuitMessage(exitCode); }

  Status SendToWindow(const wchar_t* className, const wchar_t* caption, uint32_t message, uintptr_t wParam,
                      intptr_t lParam, uint32_t waitMs) override {
    // A null class name or caption matches any.
    HWND hwnd = ::FindWindowW(className, caption);
    if (hwnd == nullptr) return kErrorFileNotFound;
    DWORD_PTR result = 0;
    // Non-zero means that the window handled the message; its answer in `result` is not passed on.
    // SMTO_ABORTIFHUNG gives up on a hung window without using the whole of waitMs.
    if (::SendMessageTimeoutW(hwnd, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam), SMTO_ABORTIFHUNG,
                              waitMs, &result) != 0) {
      return kSuccess;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_WINDOW_HANDLE) return kErrorFileNotFound;  // gone meanwhile
    // A failed send may leave ERROR_SUCCESS behind; it counts as a timeout, so the caller still
    // sees a failure.
    return error == ERROR_TIMEOUT || error == ERROR_SUCCESS ? kErrorTimeout : win32::StatusFromError(error);
  }
};

}  // namespace

template <>
WindowSystem& SystemService<WindowSystem>() {
  static Win32WindowSystem system;
  return system;
}

}  // namespace railmind::platform
