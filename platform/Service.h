// Access to the operating-system services through one seam.
//
// Every OS service the program uses is a small interface declared in this
// folder. Exactly one back end (win32/ or posix/) is linked in and supplies
// the system implementation of each, as an explicit specialisation of
// SystemService<>. Tests swap in a double for a scope with ScopedOverride.
#pragma once

namespace railmind::platform {

// Defined once per interface by the back end the build selects.
template <class Interface>
Interface& SystemService();

template <class Interface>
class Service {
 public:
  static Interface& Get() { return override_ ? *override_ : SystemService<Interface>(); }

 private:
  template <class>
  friend class ScopedOverride;
  static inline Interface* override_ = nullptr;
};

// Replaces the service for the lifetime of this object. Overrides nest; they
// are installed before and removed after any thread that uses the service.
template <class Interface>
class ScopedOverride {
 public:
  explicit ScopedOverride(Interface& replacement) : previous_(Service<Interface>::override_) {
    Service<Interface>::override_ = &replacement;
  }
  ~ScopedOverride() { Service<Interface>::override_ = previous_; }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Interface* previous_;
};

}  // namespace railmind::platform
