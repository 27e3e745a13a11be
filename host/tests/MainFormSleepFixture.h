// The fixture of the main form's tests of sleeps the system does not
// announce: two clocks that a test moves, the display's changes, and
// CarryUnannouncedSleep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Main.h"
#include "host/StatusHook.h"
#include "host/tests/MainFormFixture.h"
#include "platform/Service.h"
#include "platform/SleepClock.h"
#include "platform/WindowSystem.h"
#include "status/StatusModel.h"
#include "tests/support/HostPlatform.h"
#include "tools/JsonReader.h"

namespace railmind {

class MainFormSleepTest : public MainFormWindowTest {
 protected:
  class Clocks : public platform::SleepClock {
   public:
    platform::Status Read(platform::ClockPair* now) override {
      ++reads;
      if (reads == sleepAtRead) pair.WithSleepMs += sleepMs;
      *now = pair;
      return platform::kSuccess;
    }
    platform::ClockPair pair{500000, 400000};
    int reads = 0;
    // The machine sleeps `sleepMs` just before reading number `sleepAtRead`.
    int sleepAtRead = 0;
    uint64_t sleepMs = 0;
  };

  void CarryOn() { host_.registry.SetValue(L"Software\\Railmind", L"CarryUnannouncedSleep", {1, 0, 0, 0}); }
  void Nap(uint64_t ms) { clocks_.pair.WithSleepMs += ms; }
  void Display(uintptr_t state) { Send(platform::kWmDisplayState, state); }
  std::vector<const testing::RecordingEventLog::Event*> Events14() const {
    std::vector<const testing::RecordingEventLog::Event*> found;
    for (const auto& event : host_.events.events)
      if (event.id == 14) found.push_back(&event);
    return found;
  }
  // The status file's "unannouncedSleeps" as written last.
  tools::JsonValue StatusSleeps() const {
    tools::JsonValue root;
    std::string error;
    EXPECT_TRUE(tools::ParseJson(StatusForTesting().ToJson(), &root, &error)) << error;
    const tools::JsonValue* sleeps = root.Find("unannouncedSleeps");
    return sleeps != nullptr ? *sleeps : tools::JsonValue{};
  }

  Clocks clocks_;
  platform::ScopedOverride<platform::SleepClock> clocksOverride_{clocks_};
};

}  // namespace railmind
