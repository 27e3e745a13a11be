// A pause after each item read and write, to widen the window in which two
// processes' call sequences can interleave (tests of callers that must keep
// their sequences whole). Set by the environment variable
// OVACPI_SIM_DELAY_MS (milliseconds, at most 1000; unset, empty or invalid:
// no pause), read once per process.
#pragma once

namespace railmind::ovacpi {

// Sleeps the configured time; called after the call's state lock is let go.
void PauseAfterItemCall();

}  // namespace railmind::ovacpi
