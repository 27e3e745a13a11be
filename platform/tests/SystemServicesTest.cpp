// The small services of the real back end: libraries, text conversion,
// special folders and the stderr channels of the POSIX back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/ErrorCodes.h"
#include "platform/EventLog.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageBoxes.h"
#include "platform/SpecialFolders.h"
#include "platform/TextConversion.h"
#include "platform/tests/TestFolder.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace railmind::platform {
namespace {

using testing::TestFolder;

// A system library by its full path, or empty when none is found.
std::wstring SystemLibraryPath() {
#ifdef _WIN32
  const wchar_t* root = _wgetenv(L"SystemRoot");
  return root == nullptr ? std::wstring() : std::wstring(root) + L"\\System32\\kernel32.dll";
#else
  // The C library this process runs on, as the dynamic linker found it: of
  // the build's own width (a 32-bit build cannot load the 64-bit one) and
  // wherever the system keeps it.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] != '/') {
    return std::wstring();
  }
  const std::string path = info.dli_fname;
  return std::wstring(path.begin(), path.end());
#endif
}

TEST(LibraryLoaderTest, LoadsSystemLibraryByFullPathAndFindsExports) {
  LibraryLoader& loader = Service<LibraryLoader>::Get();
#ifdef _WIN32
  const char* exported = "GetTickCount";
#else
  const char* exported = "strlen";
#endif
  const std::wstring library = SystemLibraryPath();
  if (library.empty()) GTEST_SKIP() << "no system library found at a known place";
  ErrorOr<LibraryHandle> handle = loader.Load(library);
  ASSERT_TRUE(handle.ok()) << handle.status();
  ASSERT_NE(nullptr, *handle);
  ErrorOr<void*> symbol = loader.FindSymbol(*handle, exported);
  ASSERT_TRUE(symbol.ok()) << symbol.status();
  EXPECT_NE(nullptr, *symbol);
  EXPECT_EQ(kErrorProcNotFound, loader.FindSymbol(*handle, "RailmindNoSuchExport").status());
  EXPECT_EQ(kErrorInvalidHandle, loader.FindSymbol(nullptr, exported).status());
}

TEST(LibraryLoaderTest, OnlyAFullPathIsLoaded) {
  // Each of these would be found through a search or the current folder.
#ifdef _WIN32
  const std::vector<std::wstring> names = {L"kernel32.dll", L"kernel32", L".\\kernel32.dll", L"C:kernel32.dll",
                                           L"\\Windows\\System32\\kernel32.dll"};
#else
  const std::vector<std::wstring> names = {L"libc.so.6", L"./libc.so.6", L"lib/libc.so.6"};
#endif
  LibraryLoader& loader = Service<LibraryLoader>::Get();
  for (const std::wstring& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(kErrorInvalidParameter, loader.Load(name).status());
  }
}

#ifndef _WIN32
// The start of a library of the other width: an ELF header of the other
// class; enough for the loader to tell what it is.
void WriteOtherWidthElfHeader(const std::filesystem::path& path) {
  std::string header(64, '\0');
  header.replace(0, 4, "\x7f" "ELF");
  header[4] = sizeof(void*) == 8 ? 1 : 2;  // EI_CLASS: ELFCLASS32 for a 64-bit build and the reverse
  header[5] = 1;                           // little-endian
  header[6] = 1;                           // EV_CURRENT
  header[16] = 3;                          // ET_DYN
  TestFolder::WriteFile(path, header);
}
#endif

// The reason of a failed load reaches the caller: a missing file is told
// apart from a file that is no library of this program's width.
TEST(LibraryLoaderTest, AFailedLoadSaysWhy) {
  TestFolder folder;
  TestFolder::WriteFile(folder / "garbage.bin", "not a library");
  struct Case {
    const char* row;
    std::wstring path;
    Status expected;
  };
  std::vector<Case> cases = {
      {"empty", L"", kErrorInvalidParameter},
      {"missing file", (folder / "missing").wstring() + PlatformLibraryFileName(L"ovacpi"), kErrorModNotFound},
      {"not a library", (folder / "garbage.bin").wstring(), kErrorBadExeFormat},
  };
#ifdef _WIN32
  // A system library of the other width, where the system keeps one: the
  // 32-bit ones of a 64-bit system (no redirection for a 64-bit program).
  const wchar_t* root = _wgetenv(L"SystemRoot");
  const std::wstring otherWidth = root == nullptr ? std::wstring() : std::wstring(root) + L"\\SysWOW64\\kernel32.dll";
  if (sizeof(void*) == 8 && !otherWidth.empty() && std::filesystem::exists(otherWidth)) {
    cases.push_back({"other width", otherWidth, kErrorBadExeFormat});
  }
#else
  WriteOtherWidthElfHeader(folder / "libother.so");
  cases.push_back({"other width", (folder / "libother.so").wstring(), kErrorBadExeFormat});
#endif
  LibraryLoader& loader = Service<LibraryLoader>::Get();
  for (const Case& c : cases) {
    ErrorOr<LibraryHandle> loaded = loader.Load(c.path);
    EXPECT_FALSE(loaded.ok()) << c.row;
    EXPECT_EQ(c.expected, loaded.status()) << c.row;
  }
}

TEST(LibraryLoaderTest, PlatformFileName) {
#ifdef _WIN32
  EXPECT_EQ(L"ovacpi.dll", PlatformLibraryFileName(L"ovacpi"));
#else
  EXPECT_EQ(L"libovacpi.so", PlatformLibraryFileName(L"ovacpi"));
#endif
}

TEST(AnsiToWideTest, CutsTerminatesAndNeverOverflows) {
  struct Case {
    const char* row;
    const char* text;
    size_t outChars;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"fits", "abc", 10, L"abc"},
      {"exact fit", "abc", 4, L"abc"},
      {"cut", "abcdef", 4, L"abc"},
      {"only the terminator fits", "abc", 1, L""},
      {"empty", "", 5, L""},
      {"null text", nullptr, 5, L""},
#ifndef _WIN32
      {"utf-8", "h\xC3\xA9\xE2\x82\xAC", 10, L"h\u00E9\u20AC"},
      {"malformed bytes",
       "a\xFF"
       "b\xC3",
       10, L"a\uFFFDb\uFFFD"},
      {"overlong form", "\xC0\xAF", 10, L"\uFFFD\uFFFD"},
      {"cut between characters", "\xE2\x82\xAC\xE2\x82\xAC", 2, L"\u20AC"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<wchar_t> buffer(c.outChars + 4, L'#');
    const size_t written = AnsiToWide(c.text, buffer.data(), c.outChars);
    EXPECT_EQ(c.expected.size(), written);
    EXPECT_EQ(c.expected, std::wstring(buffer.data()));
    for (size_t i = c.outChars; i < buffer.size(); ++i) EXPECT_EQ(L'#', buffer[i]) << "overflow at " << i;
  }
}

TEST(SpecialFoldersTest, CommonAppDataExistsWithoutTrailingSeparator) {
  TestFolder folder;
  SpecialFolders& folders = Service<SpecialFolders>::Get();
  ErrorOr<std::wstring> gotWide = folders.GetPathW(kCsidlCommonAppData);
  ErrorOr<std::string> gotNarrow = folders.GetPathA(kCsidlCommonAppData);
  ASSERT_TRUE(gotWide.ok());
  ASSERT_TRUE(gotNarrow.ok());
  const std::wstring wide = *gotWide;
  const std::string narrow = *gotNarrow;
  ASSERT_FALSE(wide.empty());
  EXPECT_NE(L'\\', wide.back());
  EXPECT_NE(L'/', wide.back());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(wide)));
  EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), wide);
#ifndef _WIN32
  EXPECT_EQ((folder / "var/lib").wstring(), wide) << "created under the root prefix";
  EXPECT_FALSE(folders.GetPathW(26).ok()) << "only the common app-data folder is known";
  EXPECT_EQ(kErrorInvalidParameter, folders.GetPathA(26).status());
#endif
}

#ifndef _WIN32
TEST(SpecialFoldersTest, AFileInTheFoldersPlaceIsNoFolder) {
  TestFolder folder;
  std::filesystem::create_directories(folder / "var");
  TestFolder::WriteFile(folder / "var/lib", "not a folder");
  EXPECT_EQ(kErrorPathNotFound, Service<SpecialFolders>::Get().GetPathW(kCsidlCommonAppData).status());
  EXPECT_EQ(kErrorPathNotFound, Service<SpecialFolders>::Get().GetPathA(kCsidlCommonAppData).status());
}
#endif

#ifndef _WIN32

// Runs `write` with stderr sent to a file and returns what was written.
template <class Write>
std::string CaptureStderr(const TestFolder& folder, Write write) {
  const auto path = folder / "stderr.txt";
  FILE* file = std::fopen(path.c_str(), "w");
  const int saved = ::dup(2);
  ::dup2(::fileno(file), 2);
  write();
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  return TestFolder::ReadFile(path);
}

TEST(StderrChannelsTest, MessageBoxesAndDebugOutputGoToStderr) {
  TestFolder folder;
  EXPECT_EQ("[] Can not load ovacpi.dll\n[BiosItem] Item[3] does not supports IndexToValue\n",
            CaptureStderr(folder, [] {
              Service<MessageBoxes>::Get().ShowW(L"Can not load ovacpi.dll", L"");
              Service<MessageBoxes>::Get().ShowA("Item[3] does not supports IndexToValue", "BiosItem");
            }));
  // Each output string is one line: a string that does not end its line gets a line feed.
  EXPECT_EQ("Core(1) Apply\r\nno newline \u00E9\n", CaptureStderr(folder, [] {
              Service<DebugOutput>::Get().WriteA("Core(1) Apply\r\n");
              Service<DebugOutput>::Get().WriteW(L"no newline \u00E9");
            }));
}

// Runs `report` with stderr replaced by `fd` and returns its status.
Status ReportWithStderr(int fd) {
  const int saved = ::dup(2);
  ::dup2(fd, 2);
  const Status status =
      Service<EventLog>::Get().Report(EventType::kInformation, 4, {}, L"Railmind closed on request.");
  ::dup2(saved, 2);
  ::close(saved);
  return status;
}

// An event that does not reach the log says why, and the report never waits.
TEST(StderrChannelsTest, AnEventThatCannotBeWrittenAtOnceSaysWhy) {
  TestFolder folder;
  const std::string path = (folder / "events.txt").string();
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int full[2];
  ASSERT_EQ(0, ::pipe2(full, O_CLOEXEC | O_NONBLOCK));
  const std::string block(4096, 'x');
  while (::write(full[1], block.data(), block.size()) > 0) {
  }
  struct Case {
    const char* row;
    int fd;
    Status expected;
  };
  const Case cases[] = {
      {"a file", file, kSuccess},
      {"a pipe nobody reads, full", full[1], kErrorBusy},
      {"a descriptor open for reading only", readOnly, kErrorInvalidHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ReportWithStderr(c.fd)) << c.row;
  EXPECT_EQ("event 4 (information): Railmind closed on request.\n", TestFolder::ReadFile(path));
  for (int fd : {file, readOnly, full[0], full[1]}) ::close(fd);
}

// A pipe with one page of room left, as a slow reader leaves it, and an event
// longer than that page (event 11 carries a line per item): the report
// writes what fits in one go and returns at once. Into a pipe with no room
// at all it writes nothing and returns at once too.
TEST(StderrChannelsTest, ALongEventIntoANearlyFullPipeNeverWaits) {
  struct Case {
    const char* row;
    std::wstring text;
    bool room;          // one page free, else none
    int expectedCode;  // the child's exit code: the report's status
    std::string expectedTail;  // empty: nothing written
  };
  // Two bytes each after "event 11 (warning): " (20 bytes): the cut at byte
  // 4089 falls inside one without the "a", between two with it.
  std::wstring wideTail(3000, L'\u00E9');
  const Case cases[] = {
      {"8,000 characters", std::wstring(8000, L'y'), true, static_cast<int>(kErrorMoreData.code()), "yyyy [cut]\n"},
      {"two-byte characters, cut between two", L"a" + wideTail, true, static_cast<int>(kErrorMoreData.code()),
       "\xC3\xA9 [cut]\n"},
      {"two-byte characters, cut inside one", wideTail, true, static_cast<int>(kErrorMoreData.code()),
       "\xC3\xA9 [cut]\n"},
      {"a short event, a full pipe", L"Railmind closed on request.", false, static_cast<int>(kErrorBusy.code()), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    int pipe[2];
    ASSERT_EQ(0, ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK));
    const std::string page(4096, 'x');
    while (::write(pipe[1], page.data(), page.size()) > 0) {
    }
    std::string drained(4096, 0);
    if (c.room) {
      ASSERT_EQ(4096, ::read(pipe[0], drained.data(), drained.size())) << "one page of room";
    }
    ASSERT_EQ(0, ::fcntl(pipe[1], F_SETFL, 0)) << "stderr waits like any inherited pipe";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(pipe[1], 2);
      const Status status = Service<EventLog>::Get().Report(EventType::kWarning, 11, {}, c.text);
      ::_exit(static_cast<int>(status.code()) & 0xFF);
    }
    int waitStatus = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {  // 3 s
      ended = ::waitpid(child, &waitStatus, WNOHANG) == child;
      if (!ended) ::usleep(10000);
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &waitStatus, 0);
    }
    ASSERT_TRUE(ended) << "the report waited for the pipe";
    ASSERT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(c.expectedCode & 0xFF, WEXITSTATUS(waitStatus));
    // Everything before the event, then the event's one write.
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
    ASSERT_GE(all.size(), 4096u);
    if (c.expectedTail.empty()) {
      EXPECT_EQ(std::string::npos, all.find("event 11"));
      for (int fd : pipe) ::close(fd);
      continue;
    }
    const std::string event = all.substr(all.find("event 11"));
    EXPECT_EQ(0u, event.rfind("event 11 (warning): ", 0));
    EXPECT_LE(event.size(), 4096u) << "one write that the free page holds";
    EXPECT_EQ(c.expectedTail, event.substr(event.size() - c.expectedTail.size()));
    EXPECT_EQ(1, std::count(event.begin(), event.end(), '\n')) << "one line";
    for (int fd : pipe) ::close(fd);
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::platform
