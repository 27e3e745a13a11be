// The program's hidden top-level window, its message loop, and sending a
// message to the window of another running program.
//
// Windows: RegisterClassW + CreateWindowExW (an ordinary top-level window that
// is never shown, so it gets WM_POWERBROADCAST and FindWindowW finds it),
// GetMessageW / TranslateMessage / DispatchMessageW, FindWindowW +
// SendMessageTimeoutW.
// POSIX: a window is a Unix datagram socket "<runtime folder>/<class>.sock"
// (mode 0600). A datagram of exactly 20 bytes carries message (u32), wParam
// (u64) and lParam (i64), little-endian; anything else is ignored. After
// handling one, the loop acknowledges it with one byte to the sender's bound
// address. SIGTERM and SIGINT reach the main window as WM_USER with wParam 'U',
// exactly like the close request. The caption plays no part in finding a
// window there. Timers: the loop's poll wakes for the earliest one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmPowerBroadcast = 0x0218;  // 536
inline constexpr uint32_t kWmUser = 0x0400;            // 1024
// A change of the console display's state, wParam one of kDisplayOff,
// kDisplayOn, kDisplayDimmed (the program's own message, WM_APP + 1).
inline constexpr uint32_t kWmDisplayState = 0x8001;
inline constexpr uintptr_t kDisplayOff = 0;
inline constexpr uintptr_t kDisplayOn = 1;
inline constexpr uintptr_t kDisplayDimmed = 2;

inline constexpr uint32_t kWsExTopmost = 0x00000008;
inline constexpr uint32_t kWsExToolWindow = 0x00000080;
inline constexpr uint32_t kWsExAppWindow = 0x00040000;

// Receives the messages of one window, on the thread that runs the loop.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // False asks for the system's default handling of the message.
  virtual bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

struct WindowOptions {
  const wchar_t* ClassName = nullptr;
  const wchar_t* Caption = nullptr;
  uint32_t ExStyle = 0;
  // Destroying this window ends RunMessageLoop. On POSIX this window also
  // receives the close request made from SIGTERM / SIGINT.
  bool IsMainWindow = false;
};

// One window. Created, used and destroyed on the thread that runs the loop.
// Destroying the object destroys the window if it still exists.
class Window {
 public:
  virtual ~Window() = default;
  // GetWindowLongW / SetWindowLongW with GWL_EXSTYLE.
  virtual uint32_t GetExStyle() = 0;
  virtual void SetExStyle(uint32_t exStyle) = 0;
  // SetWindowPos(NULL, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE).
  virtual void SetWindowPosHidden() = 0;
  // ShowWindow(SW_HIDE).
  virtual void Hide() = 0;
  // IsWindowVisible; always false on POSIX.
  virtual bool IsVisible() = 0;
  // DestroyWindow. Closing the main window ends the message loop. Safe to
  // call from inside the window's own handler and more than once.
  virtual void Close() = 0;
  // Asks for the suspend and resume broadcasts on every kind of sleep,
  // Modern Standby included (Windows 8 and later:
  // RegisterSuspendResumeNotification, looked up at run time). They arrive as
  // the same WM_POWERBROADCAST messages. An error where the system has no
  // such registration (kErrorNotSupported), there is no window any more
  // (kErrorInvalidHandle) or the system refuses it: the window then gets
  // what the system broadcasts anyway. A second call while registered does
  // nothing and succeeds.
  virtual Status RegisterSuspendResumeNotification() = 0;
  // Undoes the registration; nothing when there is none. Destroying the
  // window undoes it as well.
  virtual void UnregisterSuspendResumeNotification() = 0;
  // Asks for the changes of the console display's state. Windows:
  // RegisterPowerSettingNotification for GUID_CONSOLE_DISPLAY_STATE (looked
  // up at run time); its WM_POWERBROADCAST / PBT_POWERSETTINGCHANGE
  // messages reach the handler as kWmDisplayState, the state as wParam, so
  // the handler never sees the system's structure. The system sends the
  // current state once right after the registration. Errors as for
  // RegisterSuspendResumeNotification. POSIX: kErrorNotSupported; the same
  // message comes from `railmind-ctl display`.
  virtual Status RegisterDisplayStateNotification() = 0;
  // Undoes it; nothing when there is none. Destroying the window undoes it
  // as well.
  virtual void UnregisterDisplayStateNotification() = 0;
  // A one-shot timer: after `delayMs` the window gets kWmTimer with wParam
  // `timerId` (not 0), once, from the message loop. Starting a timer that is
  // running starts it anew. Windows: SetTimer, killed when its first
  // WM_TIMER arrives. Nothing runs in between, so an idle program stays idle.
  virtual Status StartTimer(uintptr_t timerId, uint32_t delayMs) = 0;
  // Stops the timer; nothing when it is not running. A WM_TIMER of it that is
  // already queued is dropped. Destroying the window stops every timer.
  virtual void StopTimer(uintptr_t timerId) = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Fails when the window cannot be created (POSIX: also with
  // kErrorAlreadyExists when a live window of that class exists already).
  // `handler` must outlive the window.
  virtual ErrorOr<std::unique_ptr<Window>> CreateTopLevelWindow(const WindowOptions& options,
                                                                MessageHandler* handler) = 0;
  // Runs until the main window is destroyed or QuitMessageLoop is called.
  // Returns the exit code given to QuitMessageLoop (0 when the main window
  // was destroyed).
  virtual int RunMessageLoop() = 0;
  // Windows: PostQuitMessage, so call it on the loop's thread. POSIX: any thread.
  virtual void QuitMessageLoop(int exitCode) = 0;
  // Delivers one message to the window of class `className` (and caption
  // `caption`, Windows only) of a running program and waits up to `waitMs`
  // until it has been handled. kSuccess once handled, kErrorFileNotFound when
  // there is no such window, kErrorTimeout when it was not handled in time.
  virtual Status SendToWindow(const wchar_t* className, const wchar_t* caption, uint32_t message, uintptr_t wParam,
                              intptr_t lParam, uint32_t waitMs) = 0;
};

template <>
WindowSystem& SystemService<WindowSystem>();

}  // namespace railmind::platform
