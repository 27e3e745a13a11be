// Message boxes, debug output and events that go nowhere, so that a fuzz or benchmark
// run neither floods the terminal nor keeps every text it was shown.
#pragma once

#include "platform/DebugOutput.h"
#include "platform/EventLog.h"
#include "platform/MessageBoxes.h"

namespace railmind::fuzzing {

class NullMessageBoxes : public platform::MessageBoxes {
 public:
  void ShowA(const char*, const char*) override {}
  void ShowW(const wchar_t*, const wchar_t*) override {}
};

class NullDebugOutput : public platform::DebugOutput {
 public:
  void WriteA(const char*) override {}
  void WriteW(const wchar_t*) override {}
};

class NullEventLog : public platform::EventLog {
 public:
  platform::Status Report(platform::EventType, uint32_t, const std::vector<std::wstring>&,
                          const std::wstring&) override {
    return platform::kSuccess;
  }
};

// Installs all three for its lifetime.
class QuietServices {
 public:
  QuietServices() = default;

 private:
  NullMessageBoxes boxes_;
  NullDebugOutput output_;
  NullEventLog events_;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
  platform::ScopedOverride<platform::DebugOutput> outputOverride_{output_};
  platform::ScopedOverride<platform::EventLog> eventsOverride_{events_};
};

}  // namespace railmind::fuzzing
