/*
 * Sleeps for a time taken from the environment at the first call and kept in a static, so later
 * changes to the variable have no effect.
 */
#include "sim/ovacpi/lib/CallDelay.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace railmind::ovacpi {
namespace {

constexpr long kMaxDelayMs = 1000;

long ConfiguredDelayMs() {
  const char* text = std::getenv("OVACPI_SIM_DELAY_MS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // Trailing characters void the whole text: "50ms" gives 0, not 50.
  if (*end != '\0' || ms <= 0 || ms > kMaxDelayMs) return 0;
  return ms;
}

}  // namespace

void PauseAfterItemCall() {
  static const long delayMs = ConfiguredDelayMs();
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

}  // namespace railmind::ovacpi
