#include "platform/Notice.h"

#include <atomic>
#include <cwchar>
#include <new>

#include "platform/win32/WindowsSupport.h"
// clang-format off: needs <windows.h> first
#include <shellapi.h>
// clang-format on

namespace railmind::platform {
namespace {

constexpr UINT kNoticeCallback = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr wchar_t kWindowClass[] = L"RailmindNotice";

// What the notice's thread shows; it owns this once started.
struct NoticeJob {
  wchar_t title[kNoticeTitleChars];
  wchar_t text[kNoticeTextChars];
};

// One notice at a time: the flag is set by Show and cleared by the thread.
std::atomic<bool> gShowing{false};

void CopyCut(wchar_t* to, size_t chars, const std::wstring& from) {
  const size_t length = from.size() < chars - 1 ? from.size() : chars - 1;
  std::wmemcpy(to, from.c_str(), length);
  to[length] = L'\0';
}

void RemoveIcon(HWND window) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kIconId;
  ::Shell_NotifyIconW(NIM_DELETE, &data);
}

LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The balloon went (NIN_BALLOON* arrive in the low word with the
  // version-0 callback), or the shell never said so: the icon goes too.
  const bool balloonGone = message == kNoticeCallback &&
                           (LOWORD(lParam) == NIN_BALLOONTIMEOUT || LOWORD(lParam) == NIN_BALLOONUSERCLICK ||
                            LOWORD(lParam) == NIN_BALLOONHIDE);
  if (balloonGone || (message == WM_TIMER && wParam == kTimeoutTimer)) {
    ::KillTimer(window, kTimeoutTimer);
    RemoveIcon(window);
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI NoticeThread(void* parameter) {
  NoticeJob* job = static_cast<NoticeJob*>(parameter);
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = NoticeWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassW(&windowClass);  // fails harmlessly when a former notice registered it
  // A message-only window: it receives the icon's callbacks and is never shown.
  HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (window != nullptr) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data.uCallbackMessage = kNoticeCallback;
    data.hIcon = ::LoadIconW(nullptr, IDI_WARNING);
    CopyCut(data.szTip, sizeof(data.szTip) / sizeof(data.szTip[0]), L"Railmind");
    CopyCut(data.szInfo, sizeof(data.szInfo) / sizeof(data.szInfo[0]), job->text);
    CopyCut(data.szInfoTitle, sizeof(data.szInfoTitle) / sizeof(data.szInfoTitle[0]), job->title);
    data.dwInfoFlags = NIIF_WARNING;
    if (::Shell_NotifyIconW(NIM_ADD, &data) != FALSE) {
      ::SetTimer(window, kTimeoutTimer, kNoticeIconMs, nullptr);
      MSG message;
      while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    } else {
      ::OutputDebugStringW(L"Notice: not shown, the notification area did not take it");
      ::DestroyWindow(window);
    }
  }
  delete job;
  gShowing.store(false);
  return 0;
}

class Win32Notice : public Notice {
 public:
  Status Show(const std::wstring& title, const std::wstring& text) override {
    // The taskbar holds the notification area; before the shell has made it
    // (early at logon) or without a shell, there is nowhere to show a notice.
    if (::FindWindowW(L"Shell_TrayWnd", nullptr) == nullptr) return kErrorNotFound;
    if (gShowing.exchange(true)) return kErrorBusy;
    NoticeJob* job = new (std::nothrow) NoticeJob;
    if (job == nullptr) {
      gShowing.store(false);
      return kErrorNotEnoughMemory;
    }
    CopyCut(job->title, kNoticeTitleChars, title);
    CopyCut(job->text, kNoticeTextChars, text);
    win32::UniqueHandle thread(::CreateThread(nullptr, 0, NoticeThread, job, 0, nullptr));
    if (!thread.IsValid()) {
      const Status status = win32::LastErrorStatus();
      delete job;
      gShowing.store(false);
      return status;
    }
    return kSuccess;
  }
};

}  // namespace

template <>
Notice& SystemService<Notice>() {
  static Win32Notice notice;
  return notice;
}

}  // namespace railmind::platform
