/*
 * Ignores SIGXFSZ and SIGPIPE, so a write past the file size limit or to a closed pipe fails with
 * EFBIG or EPIPE instead of ending the process.
 */
#include "platform/Process.h"

#include <csignal>

namespace railmind::platform {

void PrepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace railmind::platform
