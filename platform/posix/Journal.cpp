#include "platform/posix/Journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"

namespace railmind::platform::posix {
namespace {

// A connectionless socket addressed at the journal's path.
bool JournalAddress(sockaddr_un* address, socklen_t* length) {
  const std::string path = JournalSocketPath();
  if (path.size() >= sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The entry in a sealed memory file, handed over as the datagram's one
// descriptor (for entries larger than a datagram may be).
Status SendThroughMemoryFile(int socket, const sockaddr_un& address, socklen_t length, const std::string& entry) {
  UniqueFd file(::memfd_create("railmind-journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file.IsValid()) return LastErrorStatus();
  size_t done = 0;
  while (done < entry.size()) {
    const ssize_t n = ::write(file.Get(), entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastErrorStatus() : kErrorWriteFault;
    done += static_cast<size_t>(n);
  }
  // The journal takes only a file nobody can change any more.
  if (::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return LastErrorStatus();
  }
  union {
    cmsghdr header;
    char space[CMSG_SPACE(sizeof(int))];
  } control{};
  // The datagram itself is empty, but it goes with one empty buffer rather
  // than none: qemu-i386 (a 32-bit build on a 64-bit-only kernel) takes a
  // message without buffers for sent and drops it, descriptor and all.
  char nothing = 0;
  iovec empty{&nothing, 0};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_un*>(&address);
  message.msg_namelen = length;
  message.msg_iov = &empty;
  message.msg_iovlen = 1;
  message.msg_control = control.space;
  message.msg_controllen = sizeof control.space;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  const int fd = file.Get();
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  while (true) {
    if (::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return kSuccess;
    if (errno != EINTR) return LastErrorStatus();
  }
}

// A decimal number and nothing else: no sign, space or trailing text, and no
// value that only fits by wrapping around.
bool WholeDecimal(std::string_view text, uint64_t* value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && stop == end;
}

// JOURNAL_STREAM as systemd writes it, "<device>:<inode>" in decimal; any
// other text names no stream.
bool ParseJournalStream(std::string_view text, uint64_t* device, uint64_t* inode) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return WholeDecimal(text.substr(0, colon), device) && WholeDecimal(text.substr(colon + 1), inode);
}

}  // namespace

std::string SerializeJournalEntry(const JournalFields& fields) {
  std::string entry;
  for (const auto& [key, value] : fields) {
    entry += key;
    if (value.find('\n') == std::string::npos) {
      entry += '=';
      entry += value;
    } else {
      entry += '\n';
      uint64_t size = value.size();
      for (int i = 0; i < 8; ++i, size >>= 8) entry += static_cast<char>(size & 0xFF);
      entry += value;
    }
    entry += '\n';
  }
  return entry;
}

std::string JournalSocketPath() { return RootPrefix() + "/run/systemd/journal/socket"; }

Status SendJournalEntry(const std::string& entry) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!JournalAddress(&address, &length)) return kErrorFilenameTooLong;
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.IsValid()) return LastErrorStatus();
  while (true) {
    const ssize_t sent = ::sendto(socket.Get(), entry.data(), entry.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    if (sent >= 0) return kSuccess;  // a datagram goes whole or not at all
    if (errno == EINTR) continue;
    if (errno == EMSGSIZE || errno == ENOBUFS) return SendThroughMemoryFile(socket.Get(), address, length, entry);
    return LastErrorStatus();
  }
}

bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  uint64_t device = 0;
  uint64_t inode = 0;
  if (stream == nullptr || !ParseJournalStream(stream, &device, &inode)) return false;
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode;
}

}  // namespace railmind::platform::posix
