// What the system-control service's answer means for the CPU ratio: the
// one place that reads the state word of its reply.
#pragma once

#include <cstdint>

namespace railmind {

struct ServiceAnswer {
  bool Answered = false;  // the exchange succeeded with a whole reply
  uint32_t State = 0;     // the reply's state word, when answered
  uint32_t Extra = 0;     // the reply's extra word, when answered
  // The service looks after CPU ratio itself: it answered with a state other
  // than 1 or 2. A service that does not answer leaves it to us.
  bool OwnsRatio = false;
};

// Whether a reply's state word says that the service looks after CPU ratio.
constexpr bool StateOwnsRatio(uint32_t state) { return state != 1 && state != 2; }

// Asks the service for its state (SysCtrlPipeClient::QueryState); may take as
// long as the client waits for its worker, or `maxWaitMs` when that is
// shorter. Main thread only.
ServiceAnswer AskService(uint32_t maxWaitMs = UINT32_MAX);

}  // namespace railmind
