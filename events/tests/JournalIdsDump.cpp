// Prints each event's id, type and journal MESSAGE_ID, one tab-separated line
// per event, for the message catalog's test.
#include <cstdio>

#include "events/Events.h"
#include "platform/JournalMessageId.h"

int main() {
  for (const railmind::events::EventDefinition& event : railmind::events::AllEvents()) {
    const auto id = static_cast<uint32_t>(event.Id);
    const char* type = event.Type == railmind::platform::EventType::kError     ? "error"
                       : event.Type == railmind::platform::EventType::kWarning ? "warning"
                                                                                : "information";
    std::printf("%u\t%s\t%s\n", static_cast<unsigned>(id), type, railmind::platform::JournalMessageId(id).c_str());
  }
  return 0;
}
