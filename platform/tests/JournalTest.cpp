// Events under the journal (POSIX): one native entry per event, sent to a
// journal socket of the test's own, with the fields a collector selects on;
// an entry too large for a datagram in a sealed memory file; the line on
// stderr where the journal's socket is missing or stderr is not the journal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/EventLog.h"
#include "platform/JournalMessageId.h"
#include "platform/posix/Journal.h"
#include "platform/tests/TestFolder.h"

namespace railmind::platform {
namespace {

using testing::TestFolder;
using Fields = std::multimap<std::string, std::string>;

// The native protocol read back: KEY=value lines, or KEY, a line feed, a
// 64-bit little-endian length and that many bytes, then a line feed.
bool ParseEntry(const std::string& entry, Fields* fields, std::string* why) {
  size_t at = 0;
  while (at < entry.size()) {
    const size_t end = entry.find_first_of("=\n", at);
    if (end == std::string::npos) return *why = "a field without its end", false;
    const std::string key = entry.substr(at, end - at);
    if (entry[end] == '=') {
      const size_t line = entry.find('\n', end);
      if (line == std::string::npos) return *why = "an unterminated field " + key, false;
      fields->emplace(key, entry.substr(end + 1, line - end - 1));
      at = line + 1;
      continue;
    }
    if (end + 9 > entry.size()) return *why = "a short length of " + key, false;
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(entry[end + 1 + i]);
    const size_t data = end + 9;
    if (data + size + 1 > entry.size() || entry[data + size] != '\n') return *why = "a torn value of " + key, false;
    fields->emplace(key, entry.substr(data, size));
    at = data + size + 1;
  }
  return true;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stderr is a file of the test's, and JOURNAL_STREAM names it, as systemd
    // names the stream it connected.
    stderrFile_ = (root_ / "stderr").string();
    const int file = ::open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    savedStderr_ = ::dup(STDERR_FILENO);
    ASSERT_GE(::dup2(file, STDERR_FILENO), 0);
    ::close(file);
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    const char* previous = std::getenv("JOURNAL_STREAM");
    if (previous != nullptr) previousStream_ = previous;
    hadStream_ = previous != nullptr;
    ::setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
  }
  void TearDown() override {
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    if (hadStream_) {
      ::setenv("JOURNAL_STREAM", previousStream_.c_str(), 1);
    } else {
      ::unsetenv("JOURNAL_STREAM");
    }
    if (journal_ >= 0) ::close(journal_);
  }

  // The journal's socket, as journald binds it.
  void BindJournal() {
    const std::string path = posix::JournalSocketPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    journal_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(journal_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(journal_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  }

  // The next entry, from the datagram or from the memory file it carries;
  // empty when none is waiting.
  std::string Receive(bool* throughFile = nullptr) {
    std::vector<char> buffer(1 << 20);
    union {
      cmsghdr header;
      char space[CMSG_SPACE(sizeof(int))];
    } control{};
    iovec data{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.space;
    message.msg_controllen = sizeof control.space;
    const ssize_t n = ::recvmsg(journal_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return {};
    EXPECT_EQ(message.msg_flags & MSG_TRUNC, 0) << "a datagram larger than the test reads";
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (throughFile != nullptr) *throughFile = rights != nullptr;
    if (rights == nullptr) return std::string(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << "a memory file comes with an empty datagram";
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    // The journal takes only a sealed file.
    EXPECT_EQ(::fcntl(fd, F_GET_SEALS) & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
              F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    std::string entry;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(entry.size()))) > 0) entry.append(chunk, got);
    ::close(fd);
    return entry;
  }

  std::string StderrText() const {
    std::ifstream in(stderrFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TestFolder root_;
  std::string stderrFile_;
  int savedStderr_ = -1;
  bool hadStream_ = false;
  std::string previousStream_;
  int journal_ = -1;
};

TEST(JournalEntryTest, PlainValuesAsLinesAndValuesWithLineFeedsWithTheirLength) {
  EXPECT_EQ(posix::SerializeJournalEntry({{"PRIORITY", "4"}, {"EMPTY", ""}}), "PRIORITY=4\nEMPTY=\n");
  EXPECT_EQ(posix::SerializeJournalEntry({{"MESSAGE", "a\nb"}}),
            std::string("MESSAGE\n\x03\0\0\0\0\0\0\0a\nb\n", 8 + 8 + 4));
  EXPECT_EQ(JournalMessageId(11), std::string(kJournalMessageIdBase) + "000b");
  EXPECT_EQ(JournalMessageId(11).size(), 32u);
  EXPECT_NE(JournalMessageId(11), JournalMessageId(13));
}

TEST_F(JournalTest, EachEventIsOneWholeEntryWithItsFieldsAndNothingOnStderr) {
  BindJournal();
  struct Row {
    EventType type;
    uint32_t id;
    std::wstring text;
    const char* priority;
  };
  const Row rows[] = {
      {EventType::kWarning, 11, L"Not every setting came back.\nVCore(1): expected 41, read back 45", "4"},
      {EventType::kError, 2, L"Cannot load the library.", "3"},
      {EventType::kInformation, 10, L"Every setting came back.", "6"},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Service<EventLog>::Get().Report(row.type, row.id, {}, row.text), kSuccess);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    bool throughFile = true;
    const std::string entry = Receive(&throughFile);
    EXPECT_FALSE(throughFile);
    Fields fields;
    std::string why;
    ASSERT_TRUE(ParseEntry(entry, &fields, &why)) << why;
    const std::string text(row.text.begin(), row.text.end());
    const Fields expected = {{"MESSAGE", "event " + std::to_string(row.id) + ": " + text},
                             {"PRIORITY", row.priority},
                             {"MESSAGE_ID", JournalMessageId(row.id)},
                             {"RAILMIND_EVENT", std::to_string(row.id)},
                             {"SYSLOG_IDENTIFIER", "railmind"}};
    EXPECT_EQ(fields, expected);
  }
  EXPECT_EQ(Receive(), "") << "one entry per event";
  EXPECT_EQ(StderrText(), "");
}

TEST_F(JournalTest, AnEventLargerThanADatagramGoesWholeInASealedMemoryFile) {
  BindJournal();
  std::wstring text;
  while (text.size() < (1u << 20)) text += L"VCore(235012128): expected 41, read back 45\n";
  ASSERT_EQ(Service<EventLog>::Get().Report(EventType::kWarning, 11, {}, text), kSuccess);
  bool throughFile = false;
  const std::string entry = Receive(&throughFile);
  EXPECT_TRUE(throughFile);
  Fields fields;
  std::string why;
  ASSERT_TRUE(ParseEntry(entry, &fields, &why)) << why;
  ASSERT_EQ(fields.count("MESSAGE"), 1u);
  EXPECT_EQ(fields.find("MESSAGE")->second, "event 11: " + std::string(text.begin(), text.end()));
  EXPECT_EQ(fields.find("RAILMIND_EVENT")->second, "11");
}

TEST_F(JournalTest, WithoutTheJournalsSocketOrWhenStderrIsNotTheJournalTheLineGoesToStderr) {
  // The stream is the journal, its socket is missing: today's prefixed line.
  ASSERT_EQ(Service<EventLog>::Get().Report(EventType::kWarning, 11, {}, L"a\nb"), kSuccess);
  EXPECT_EQ(StderrText(), "<4>event 11: a; b\n");

  // Stderr redirected elsewhere: the plain line, and no entry.
  BindJournal();
  ::setenv("JOURNAL_STREAM", "1:1", 1);
  ASSERT_EQ(Service<EventLog>::Get().Report(EventType::kError, 2, {}, L"c"), kSuccess);
  EXPECT_EQ(StderrText(), "<4>event 11: a; b\nevent 2 (error): c\n");
  EXPECT_EQ(Receive(), "");
}

// JOURNAL_STREAM names stderr only as systemd writes it, "<device>:<inode>"
// in decimal: any other text is another stream's (or none), and the event
// goes to stderr as a line.
TEST_F(JournalTest, OnlyTheStreamsExactDeviceAndInodeMakeStderrTheJournal) {
  struct stat st {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
  const uint64_t device = st.st_dev;
  const std::string dev = std::to_string(device);
  const std::string ino = std::to_string(st.st_ino);
  // The device number 2^64 higher, in decimal (it wraps to the same 64 bits).
  std::string wrapped = "18446744073709551616";
  {
    int carry = 0;
    for (size_t i = 0; i < wrapped.size(); ++i) {
      const size_t at = wrapped.size() - 1 - i;
      const int digit = (wrapped[at] - '0') + (i < dev.size() ? dev[dev.size() - 1 - i] - '0' : 0) + carry;
      wrapped[at] = static_cast<char>('0' + digit % 10);
      carry = digit / 10;
    }
    if (carry != 0) wrapped.insert(wrapped.begin(), '1');
  }
  struct Row {
    std::string stream;
    bool journal;
  };
  const Row rows[] = {
      {dev + ":" + ino, true},
      {dev + ":" + ino + "x", false},
      {dev + ":" + ino + " ", false},
      {dev + ":" + ino + "\n", false},
      {dev + ":" + ino + ":0", false},
      {" " + dev + ":" + ino, false},
      {"+" + dev + ":" + ino, false},
      {dev + ": " + ino, false},
      {dev + ":+" + ino, false},
      {"-" + std::to_string(uint64_t{0} - device) + ":" + ino, false},  // wraps to the device
      {wrapped + ":" + ino, false},
      {dev + ino, false},
      {dev + ":", false},
      {":" + ino, false},
      {"", false},
  };
  BindJournal();
  for (const Row& row : rows) {
    SCOPED_TRACE("JOURNAL_STREAM=\"" + row.stream + "\"");
    ASSERT_EQ(::ftruncate(STDERR_FILENO, 0), 0);
    ASSERT_EQ(::lseek(STDERR_FILENO, 0, SEEK_SET), 0);
    ::setenv("JOURNAL_STREAM", row.stream.c_str(), 1);
    ASSERT_EQ(Service<EventLog>::Get().Report(EventType::kWarning, 11, {}, L"x"), kSuccess);
    if (row.journal) {
      EXPECT_NE(Receive(), "");
      EXPECT_EQ(StderrText(), "");
    } else {
      EXPECT_EQ(Receive(), "");
      EXPECT_EQ(StderrText(), "event 11 (warning): x\n");
    }
  }
}

// Where the journal's socket is missing, the line goes to the stream; a
// stream that took only the start of one line (it cannot wait for the rest)
// gets the next event on a line of its own, never glued to the cut one.
TEST_F(JournalTest, ALineCutShortOnTheStreamLeavesTheNextEventOnItsOwnLine) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_GE(::dup2(pair[0], STDERR_FILENO), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
  ::setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
  // Fill the stream's buffer to within a few bytes.
  const int small = 4096;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string filler(1, 'x');
  while (::send(pair[0], filler.data(), filler.size(), MSG_DONTWAIT) == 1) {
  }
  auto drain = [&]() {
    std::string got;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) got.append(chunk, n);
    return got;
  };
  drain();
  const std::wstring longText(200000, L'a');
  const Status first = Service<EventLog>::Get().Report(EventType::kWarning, 11, {}, longText);
  const std::string cut = drain();
  ASSERT_EQ(Service<EventLog>::Get().Report(EventType::kWarning, 13, {}, L"next"), kSuccess);
  const std::string after = drain();
  ::close(pair[0]);
  ::close(pair[1]);
  if (first.ok()) GTEST_SKIP() << "the stream took the whole line at once";
  ASSERT_FALSE(cut.empty());
  EXPECT_NE(cut.back(), '\n');
  EXPECT_EQ(after, "\n<4>event 13: next\n");
}

}  // namespace
}  // namespace railmind::platform
