// The status file as Windows keeps it: written through the real file system,
// its security descriptor read back by name holds a protected DACL (nothing
// inherited from the folder) that allows the process's user, the system and
// the administrators, and no one else. A system that keeps no descriptor of
// a file's own (Wine maps a DACL onto the Unix mode) cannot show that: the
// test says so and is skipped, it does not pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/TestFolder.h"
#include "platform/win32/WindowsSupport.h"
#include "status/StatusFile.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind::status {
namespace {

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

// A file's DACL as GetNamedSecurityInfoW reads it: whether it is protected,
// and "allow SID MASK" (or the type of any other entry) in order.
struct Dacl {
  DWORD error = ERROR_SUCCESS;
  bool isProtected = false;
  std::vector<std::wstring> entries;
};

Dacl ReadDacl(const std::wstring& path) {
  Dacl dacl;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  dacl.error = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &acl, nullptr, &descriptor);
  if (dacl.error != ERROR_SUCCESS) return dacl;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    dacl.isProtected = (control & SE_DACL_PROTECTED) != 0;
  }
  ACL_SIZE_INFORMATION sizes{};
  if (acl != nullptr && ::GetAclInformation(acl, &sizes, sizeof sizes, AclSizeInformation)) {
    for (DWORD i = 0; i < sizes.AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(acl, i, &ace)) break;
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
  }
  ::LocalFree(descriptor);
  return dacl;
}

// Whether this system keeps the descriptor a file was made with: a probe
// file made with a protected DACL of one entry (the system, read only) is
// read back. Where the entry or the protection is lost, the system builds a
// descriptor of its own when asked, and no test of a file's DACL can pass
// or fail by what the program wrote.
bool KeepsFileDescriptors(const std::filesystem::path& folder, std::wstring* found) {
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;SY)", SDDL_REVISION_1, &wanted,
                                                                nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, wanted, FALSE};
  const std::wstring probe = (folder / "probe").wstring();
  HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(wanted);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  const Dacl dacl = ReadDacl(probe);
  for (const std::wstring& entry : dacl.entries) *found += L" [" + entry + L"]";
  *found += dacl.isProtected ? L", protected" : L", not protected";
  return dacl.error == ERROR_SUCCESS && dacl.isProtected &&
         dacl.entries == std::vector<std::wstring>{L"allow S-1-5-18 0x120089"};
}

TEST(StatusFileSecurityTest, TheFileHasAProtectedDaclForItsUserAlone) {
  platform::testing::TestFolder root;
  std::wstring found;
  if (!KeepsFileDescriptors(root.Path(), &found)) {
    GTEST_SKIP() << "this system keeps no security descriptor of a file's own: a file made with the protected "
                    "DACL D:P(A;;FR;;;SY) reads back as"
                 << std::filesystem::path(found).string()
                 << " (Wine maps a DACL onto the Unix mode and makes one up when asked), so the status file's "
                    "DACL cannot be checked here";
  }
  testing::FakeSpecialFolders folders;
  folders.folders[platform::kCsidlLocalAppData] = root.Path().wstring();
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride(folders);
  StatusFileWriter writer;
  ASSERT_EQ(writer.Write("{\"state\": \"running\"}\n"), platform::kSuccess);
  const std::wstring path = (root.Path() / kStatusFolderName / kStatusFileName).wstring();
  // Written twice: a replacement gets the same descriptor as a first file.
  ASSERT_EQ(writer.Write("{\"state\": \"ended\"}\n"), platform::kSuccess);

  const Dacl dacl = ReadDacl(path);
  ASSERT_EQ(dacl.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(dacl.isProtected) << "nothing inherited from the folder";
  const std::wstring all = L"0x1F01FF";  // FILE_ALL_ACCESS
  const std::vector<std::wstring> expected = {L"allow " + ProcessUser() + L" " + all, L"allow S-1-5-18 " + all,
                                              L"allow S-1-5-32-544 " + all};
  EXPECT_EQ(dacl.entries, expected);
}

}  // namespace
}  // namespace railmind::status
