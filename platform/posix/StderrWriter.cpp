/*
 * Writes a text to stderr, going on after a partial write from the first unwritten byte and
 * retrying after EINTR; any other failure drops the rest.
 */
#include "platform/posix/StderrWriter.h"

#include <unistd.h>

#include <cerrno>

namespace railmind::platform::posix {

void WriteToStderr(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a failed report
    done += static_cast<size_t>(n);
  }
}

}  // namespace railmind::platform::posix
