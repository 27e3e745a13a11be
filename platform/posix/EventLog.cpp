#include "platform/EventLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "platform/JournalMessageId.h"
#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Journal.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// The journal's priority of the event type (syslog's levels): the PRIORITY
// field of an entry, and the "<N>" prefix of a line on the journal stream.
const char* JournalPriority(EventType type) {
  switch (type) {
    case EventType::kError:
      return "3";
    case EventType::kWarning:
      return "4";
    case EventType::kInformation:
      break;
  }
  return "6";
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

// The marker that ends a line cut to what a pipe takes in one write.
constexpr char kCutMarker[] = " [cut]\n";

// The line as one write of at most PIPE_BUF bytes: POLLOUT on a pipe promises
// room for that much (one page), and a write that small is never split nor
// mixed with another writer's. A longer line loses its end, on a character
// boundary, and says so.
std::string CutForOneWrite(const std::string& line) {
  if (line.size() <= PIPE_BUF) return line;
  size_t keep = PIPE_BUF - (sizeof(kCutMarker) - 1);
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;  // UTF-8 continuation
  return line.substr(0, keep) + kCutMarker;
}

// Writes what stderr takes at once and never waits. A journal stream is a
// socket, sent to without waiting and without SIGPIPE. A regular file takes
// the whole line. Anything else (a pipe, a terminal) gets one write after
// poll finds room, cut to the size that room is sure to hold.
// kErrorBusy when stderr would have made it wait.
//
// A stream socket may take only the start of a line; the rest cannot wait, so
// the next event's line begins on a line of its own (gLineOpen).
bool gLineOpen = false;

Status WriteWithoutWaiting(std::string line) {
  if (gLineOpen) {
    line.insert(line.begin(), '\n');
    gLineOpen = false;
  }
  struct stat st {};
  const bool known = ::fstat(STDERR_FILENO, &st) == 0;
  const bool socket = known && S_ISSOCK(st.st_mode);
  const bool file = known && S_ISREG(st.st_mode);
  const std::string text = socket || file ? line : CutForOneWrite(line);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = 0;
    if (socket) {
      n = ::send(STDERR_FILENO, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (file) {
      n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    } else {
      if (done > 0) return kErrorWriteFault;  // room for less than promised: the rest would wait
      pollfd ready{STDERR_FILENO, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return posix::LastErrorStatus();
      if (polled == 0) return kErrorBusy;
      if ((ready.revents & POLLOUT) == 0) return kErrorBrokenPipe;  // hung up or in error
      n = ::write(STDERR_FILENO, text.data(), text.size());
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      gLineOpen = done > 0;
      return n < 0 ? posix::LastErrorStatus() : kErrorWriteFault;
    }
    done += static_cast<size_t>(n);
  }
  return text.size() == line.size() ? kSuccess : kErrorMoreData;
}

class PosixEventLog : public EventLog {
 public:
  Status Report(EventType type, uint32_t id, const std::vector<std::wstring>&, const std::wstring& text) override {
    try {
      std::string utf8;
      for (char c : posix::WideToUtf8(text)) {
        if (c != '\r') utf8 += c;
      }
      const bool journal = posix::StderrIsJournal();
      // Under the journal, one native entry: never torn, and with fields a
      // collector can select on. Where the journal's socket cannot take it,
      // the line on stderr as elsewhere.
      if (journal && posix::SendJournalEntry(posix::SerializeJournalEntry({
                                                 {"MESSAGE", "event " + std::to_string(id) + ": " + utf8},
                                                 {"PRIORITY", JournalPriority(type)},
                                                 {"MESSAGE_ID", JournalMessageId(id)},
                                                 {"RAILMIND_EVENT", std::to_string(id)},
                                                 {"SYSLOG_IDENTIFIER", "railmind"},
                                             }))
                         .ok()) {
        return kSuccess;
      }
      std::string line;
      if (journal) {
        line = std::string("<") + JournalPriority(type) + ">event " + std::to_string(id) + ": ";
      } else {
        line = "event " + std::to_string(id) + " (" + TypeName(type) + "): ";
      }
      for (char c : utf8) {
        if (c == '\n') {
          line += "; ";
        } else {
          line += c;
        }
      }
      line += '\n';
      return WriteWithoutWaiting(std::move(line));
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
