// The one door to the Windows headers. Nothing outside platform/win32/
// includes <windows.h>; besides that folder only code outside the layers that
// is built for Windows alone includes this (scripts/check-includes).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
// clang-format off: these need <windows.h> first
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

// Windows maps these names to their A/W forms by macro; they are also the names
// of operations of the platform interfaces, which must keep one spelling
// whatever was included first. The system functions are called by their
// explicit W names.
#undef CallNamedPipe

#include <memory>
#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::platform::win32 {

// Owns one kernel handle (file, mutex, ...) and closes it once.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  // Returns false when closing reported an error.
  bool Reset(HANDLE handle = nullptr) {
    bool ok = true;
    if (IsValid()) ok = ::CloseHandle(handle_) != FALSE;
    handle_ = handle;
    return ok;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Frees memory that the system allocated with LocalAlloc.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// Security attributes (not inherited) made from a security descriptor string;
// the descriptor lives as long as this object, moves included.
class SecurityAttributes {
 public:
  static ErrorOr<SecurityAttributes> FromString(const wchar_t* descriptorString);

  SECURITY_ATTRIBUTES* Get() { return &attributes_; }

 private:
  explicit SecurityAttributes(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE;
  }

  std::unique_ptr<void, LocalFreeDeleter> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

// The one place where the system's error codes become a Status: they pass
// through as they are (GetLastError values, and the codes that the registry
// functions return).
inline Status StatusFromError(DWORD error) { return Status(static_cast<uint32_t>(error)); }
inline Status LastErrorStatus() { return StatusFromError(::GetLastError()); }
// The shell's HRESULTs: a Windows error code inside one passes through; any
// other failure, and S_FALSE ("the folder does not exist"), has no code of its
// own.
inline Status StatusFromHresult(HRESULT result) {
  if (result == S_OK) return kSuccess;
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return StatusFromError(HRESULT_CODE(result));
  return result == S_FALSE ? kErrorFileNotFound : kErrorGenFailure;
}

inline ErrorOr<SecurityAttributes> SecurityAttributes::FromString(const wchar_t* descriptorString) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorString, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return LastErrorStatus();
  }
  return SecurityAttributes(descriptor);
}

// The text of a call that fills a wide buffer of a given size, as
// GetEnvironmentVariableW and GetShortPathNameW do: it returns the text's
// length without the terminator when the buffer held it, the size it needs
// with the terminator when not, and 0 on failure (an empty text leaves
// ERROR_SUCCESS).
template <class Call>
ErrorOr<std::wstring> TextOfCall(size_t initialSize, Call call) {
  try {
    std::wstring text(initialSize > 0 ? initialSize : 1, L'\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
      if (length == 0 && ::GetLastError() != ERROR_SUCCESS) return LastErrorStatus();
      if (length < text.size()) {
        text.resize(length);
        return text;
      }
      text.resize(length);  // the size it needs, terminator included
    }
  } catch (...) {  // no memory for the text
    return kErrorNotEnoughMemory;
  }
}

}  // namespace railmind::platform::win32
