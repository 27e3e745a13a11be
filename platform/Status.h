// The one error shape of the OS seam.
//
// Every interface in platform/ returns a Status, an ErrorOr<T>, or one of two
// structs that hold a Status and carry more (MachineLockResult, InstanceClaimResult).
// All are [[nodiscard]]: a caller whose contract ignores a failure says so at the call
// with IgnoreError(), so that every ignored result can be found by reading the call sites.
// The codes are the Windows system error codes that the program's contract speaks in;
// each back end translates its OS errors in one place (win32: GetLastError values pass
// through, posix: posix/ErrorTranslation.h).
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace railmind::platform {

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  // Explicit, as std::error_code and absl::Status: a bare integer is not an error.
  constexpr explicit Status(uint32_t code) : code_(code) {}

  constexpr bool ok() const { return code_ == 0; }
  constexpr uint32_t code() const { return code_; }
  // For a call whose failure the caller's contract lets pass.
  constexpr void IgnoreError() const {}

  friend constexpr bool operator==(Status a, Status b) { return a.code_ == b.code_; }
  friend constexpr bool operator!=(Status a, Status b) { return a.code_ != b.code_; }
  // Prints the code, for test failures and diagnostics in tools.
  template <class Stream>
  friend auto operator<<(Stream& out, Status status) -> decltype(out << uint32_t{}) {
    return out << status.code_;
  }

 private:
  uint32_t code_ = 0;
};

// A value, or the Status that explains why there is none (LLVM's ErrorOr).
template <class T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : status_(), hasValue_(true) { new (&storage_) T(std::move(value)); }  // NOLINT
  // An error without a value. A success status here is a programming error
  // (there is no value to hand out): debug builds stop on it, release builds
  // keep the result an error (kGenFailureCode) rather than a value nobody made.
  ErrorOr(Status error) : status_(error.ok() ? Status(kGenFailureCode) : error), hasValue_(false) {  // NOLINT
    assert(!error.ok() && "ErrorOr made from a success status without a value");
  }
  ErrorOr(ErrorOr&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : status_(other.status_), hasValue_(other.hasValue_) {
    if (hasValue_) new (&storage_) T(std::move(*other.get()));
  }
  ErrorOr& operator=(ErrorOr&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      Reset();
      status_ = other.status_;
      hasValue_ = other.hasValue_;
      if (hasValue_) new (&storage_) T(std::move(*other.get()));
    }
    return *this;
  }
  ErrorOr(const ErrorOr&) = delete;
  ErrorOr& operator=(const ErrorOr&) = delete;
  ~ErrorOr() { Reset(); }

  bool ok() const { return hasValue_; }
  // kSuccess when there is a value.
  Status status() const { return status_; }
  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  // Moves the value out; only when ok().
  T take() { return std::move(*get()); }
  constexpr void IgnoreError() const {}

 private:
  static constexpr uint32_t kGenFailureCode = 31;  // ERROR_GEN_FAILURE
  T* get() { return std::launder(reinterpret_cast<T*>(&storage_)); }
  const T* get() const { return std::launder(reinterpret_cast<const T*>(&storage_)); }
  void Reset() {
    if (hasValue_) get()->~T();
    hasValue_ = false;
  }

  Status status_;
  bool hasValue_;
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace railmind::platform
