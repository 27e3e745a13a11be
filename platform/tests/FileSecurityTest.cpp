// The Windows back end's whole-file replacement as the system sees it: the
// DACL that each access gives the new file, read back from the file; a reader
// that shares deletion never stops a replacement, one that does not makes it
// fail and leaves the old file; and the platform's own reader shares
// deletion, so that it never holds up a writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/tests/TestFolder.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

using testing::TestFolder;
using win32::UniqueHandle;

FileSystem& Files() { return Service<FileSystem>::Get(); }

Status Replace(const std::filesystem::path& path, const std::string& content, FileAccess access) {
  auto begun = Files().BeginReplace(path.wstring().c_str(), access);
  if (!begun.ok()) return begun.status();
  auto file = begun.take();
  const Status written = file->Write(content.data(), static_cast<uint32_t>(content.size()));
  return written != kSuccess ? written : file->Commit();
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"(no SID)";
  const std::wstring copy(text);
  ::LocalFree(text);
  return copy;
}

std::wstring ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"(no token)";
  std::vector<uint64_t> buffer(256);
  DWORD size = 0;
  const BOOL read = ::GetTokenInformation(token, TokenUser, buffer.data(), 256 * sizeof(uint64_t), &size);
  ::CloseHandle(token);
  return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : L"(no user)";
}

// The file's DACL as read back: whether it is protected, and "allow SID
// MASK" for each entry, in order.
struct Dacl {
  bool read = false;
  bool isProtected = false;
  std::vector<std::wstring> entries;
};

Dacl ReadDacl(const std::filesystem::path& path) {
  Dacl dacl;
  DWORD size = 0;
  ::GetFileSecurityW(path.wstring().c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
  if (size == 0 || !::GetFileSecurityW(path.wstring().c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size)) {
    return dacl;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      !::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
    return dacl;
  }
  ACL_SIZE_INFORMATION sizes{};
  if (!::GetAclInformation(acl, &sizes, sizeof sizes, AclSizeInformation)) return dacl;
  dacl.read = true;
  dacl.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; i < sizes.AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) return Dacl{};
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      dacl.entries.push_back(L"type " + std::to_wstring(header->AceType));
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t mask[16];
    swprintf(mask, 16, L"0x%06lX", static_cast<unsigned long>(allowed->Mask));
    dacl.entries.push_back(L"allow " + SidText(&allowed->SidStart) + L" " + mask);
  }
  return dacl;
}

// Wine keeps no security descriptor of a file's own: it turns the DACL
// given at creation into the file's Unix mode and builds one from that mode
// when asked (SYSTEM, the user, Everyone).
bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether this system renames over a file that others hold open
// (FileRenameInfoEx with POSIX semantics, Windows 10 1607 and later): tried
// on a file of its own in `folder`.
bool OffersRenameOverOpenFiles(const std::filesystem::path& folder) {
  const std::wstring from = (folder / "probe.from").wstring();
  const std::wstring to = (folder / "probe.to").wstring();
  UniqueHandle file(::CreateFileW(from.c_str(), DELETE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file.IsValid()) return false;
  struct {
    DWORD flags;
    HANDLE root;
    DWORD length;
    wchar_t name[MAX_PATH];
  } info{0x3, nullptr, static_cast<DWORD>(to.size() * sizeof(wchar_t)), {}};
  to.copy(info.name, MAX_PATH - 1);
  const bool renamed =
      ::SetFileInformationByHandle(file.Get(), static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), &info, sizeof info) != FALSE;
  return renamed;  // the renamed file goes with the handle
}

class FileSecurityTest : public ::testing::Test {
 protected:
  TestFolder folder_;
};

TEST_F(FileSecurityTest, EachAccessGivesItsOwnProtectedDacl) {
  const std::wstring all = L"0x1F01FF";  // FILE_ALL_ACCESS
  const std::wstring shared = L"0x13019F";
  struct Row {
    const char* name;
    FileAccess access;
    std::vector<std::wstring> entries;
  };
  const std::vector<Row> rows = {
      {"shared",
       FileAccess::kShared,
       {L"allow S-1-1-0 " + shared, L"allow S-1-5-32-545 " + shared, L"allow S-1-5-11 " + shared,
        L"allow S-1-5-18 " + all, L"allow S-1-5-32-544 " + all}},
      {"private",
       FileAccess::kPrivate,
       {L"allow " + ProcessUser() + L" " + all, L"allow S-1-5-18 " + all, L"allow S-1-5-32-544 " + all}},
  };
  const bool wine = RunsUnderWine();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto target = folder_ / (std::string(row.name) + ".json");
    ASSERT_EQ(kSuccess, Replace(target, "{}", row.access));
    const Dacl dacl = ReadDacl(target);
    ASSERT_TRUE(dacl.read);
    if (!wine) {
      EXPECT_TRUE(dacl.isProtected) << "nothing inherited from the folder";
      EXPECT_EQ(row.entries, dacl.entries);
      continue;
    }
    // Under Wine only what the Unix mode keeps shows: whether others may
    // open the file at all.
    bool everyone = false;
    for (const std::wstring& entry : dacl.entries) everyone |= entry.rfind(L"allow S-1-1-0 ", 0) == 0;
    EXPECT_EQ(row.access == FileAccess::kShared, everyone) << "entries read back: " << dacl.entries.size();
  }
}

// Opens `path` for reading as another program would, sharing `share`.
UniqueHandle HoldForReading(const std::filesystem::path& path, DWORD share) {
  return UniqueHandle(::CreateFileW(path.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadFrom(HANDLE file) {
  char buffer[64];
  DWORD got = 0;
  if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return "(read failed)";
  return std::string(buffer, got);
}

TEST_F(FileSecurityTest, AReaderSharingDeletionDoesNotStopAReplacement) {
  if (!OffersRenameOverOpenFiles(folder_.Path())) {
    GTEST_SKIP() << "no rename over a file held open here (Windows before 10 1607, Wine): a reader pins the file";
  }
  const auto target = folder_ / "status.json";
  ASSERT_EQ(kSuccess, Replace(target, "old", FileAccess::kPrivate));
  UniqueHandle reader = HoldForReading(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.IsValid()) << ::GetLastError();
  EXPECT_EQ(kSuccess, Replace(target, "new", FileAccess::kPrivate));
  EXPECT_EQ("old", ReadFrom(reader.Get())) << "the reader keeps the file it opened";
  reader.Reset();
  EXPECT_EQ("new", TestFolder::ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"status.json"}, TestFolder::Names(folder_.Path()));
}

TEST_F(FileSecurityTest, AReaderNotSharingDeletionMakesAReplacementFailAndKeepsTheOldFile) {
  const auto target = folder_ / "status.json";
  ASSERT_EQ(kSuccess, Replace(target, "old", FileAccess::kPrivate));
  UniqueHandle reader = HoldForReading(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(reader.IsValid()) << ::GetLastError();
  const Status status = Replace(target, "new", FileAccess::kPrivate);
  EXPECT_TRUE(status == Status(ERROR_SHARING_VIOLATION) || status == kErrorAccessDenied) << status;
  reader.Reset();
  EXPECT_EQ("old", TestFolder::ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"status.json"}, TestFolder::Names(folder_.Path())) << "the new file is gone";
}

// A holder with delete access (a writer about to move a file into place, a
// cleaner) admits only openers that share deletion: the platform's reader
// is one of them, an ordinary reader is not.
TEST_F(FileSecurityTest, ThePlatformsReaderSharesDeletion) {
  const auto target = folder_ / "status.json";
  TestFolder::WriteFile(target, "whole");
  UniqueHandle holder(::CreateFileW(target.wstring().c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.IsValid()) << ::GetLastError();
  UniqueHandle ordinary = HoldForReading(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(ordinary.IsValid()) << "a reader that does not share deletion is refused";
  ErrorOr<std::string> read = Files().ReadWholeFile(target.wstring().c_str(), 100);
  ASSERT_EQ(kSuccess, read.status());
  EXPECT_EQ("whole", *read);
}

// A path that leads to a pipe is opened but never read: a read would wait
// for whatever its server chooses to send.
TEST_F(FileSecurityTest, ThePlatformsReaderReadsNoPipe) {
  const std::wstring name = L"\\\\.\\pipe\\railmind-read-test-" + std::to_wstring(::GetCurrentProcessId());
  UniqueHandle server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0,
                                         nullptr));
  ASSERT_TRUE(server.IsValid()) << ::GetLastError();
  ErrorOr<std::string> read = Files().ReadWholeFile(name.c_str(), 100);
  EXPECT_EQ(kErrorBadFileType, read.status());
}

}  // namespace
}  // namespace railmind::platform
