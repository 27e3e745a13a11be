#include "platform/EventLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// Whether stderr is the stream systemd connected to the journal: the
// JOURNAL_STREAM variable holds its "device:inode", which a redirected stderr
// no longer matches.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  uintmax_t device = 0;
  uintmax_t inode = 0;
  char end = 0;
  if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &end) != 2) return false;
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<uintmax_t>(st.st_dev) == device && static_cast<uintmax_t>(st.st_ino) == inode;
}

const char* JournalPrefix(EventType type) {
  switch (type) {
    case EventType::kError:
      return "<3>";
    case EventType::kWarning:
      return "<4>";
    case EventType::kInformation:
      break;
  }
  return "<6>";
}

const char* TypeName(EventType type) {
  switch (type) {
    case EventType::kError:
      return "error";
    case EventType::kWarning:
      return "warning";
    case EventType::kInformation:
      break;
  }
  return "information";
}

// Writes what stderr takes at once; the rest of a line that would have to
// wait is dropped. A journal stream is a socket, sent to without waiting and
// without SIGPIPE; anything else is written only when poll finds room.
// kErrorBusy when stderr would have made it wait.
Status WriteWithoutWaiting(const std::string& line) {
  struct stat st {};
  const bool socket = ::fstat(STDERR_FILENO, &st) == 0 && S_ISSOCK(st.st_mode);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = 0;
    if (socket) {
      n = ::send(STDERR_FILENO, line.data() + done, line.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      pollfd ready{STDERR_FILENO, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, 0);
      if (polled < 0) return posix::LastErrorStatus();
      if (polled == 0) return kErrorBusy;
      if ((ready.revents & POLLOUT) == 0) return kErrorBrokenPipe;  // hung up or in error
      n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return posix::LastErrorStatus();
    if (n == 0) return kErrorWriteFault;
    done += static_cast<size_t>(n);
  }
  return kSuccess;
}

class PosixEventLog : public EventLog {
 public:
  Status Report(EventType type, uint32_t id, const std::vector<std::wstring>&, const std::wstring& text) override {
    try {
      std::string line;
      if (StderrIsJournal()) {
        line = JournalPrefix(type);
        line += "event " + std::to_string(id) + ": ";
      } else {
        line = "event " + std::to_string(id) + " (" + TypeName(type) + "): ";
      }
      for (char c : posix::WideToUtf8(text)) {
        if (c == '\n') {
          line += "; ";
        } else if (c != '\r') {
          line += c;
        }
      }
      line += '\n';
      return WriteWithoutWaiting(line);
    } catch (...) {  // no memory for the line: the event is lost, nothing else
      return kErrorNotEnoughMemory;
    }
  }
};

}  // namespace

template <>
EventLog& SystemService<EventLog>() {
  static PosixEventLog log;
  return log;
}

}  // namespace railmind::platform
