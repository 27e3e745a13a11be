// The account facts a report hides, and names compared as the system
// compares them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/TextCase.h"
#include "platform/UserAccount.h"
#include "platform/tests/TestFolder.h"

namespace railmind::platform {
namespace {

TEST(UserAccountTest, TheUserHasAName) {
  ErrorOr<std::wstring> name = CurrentUserName();
  ASSERT_TRUE(name.ok()) << name.status().code();
  EXPECT_FALSE(name->empty());
#ifndef _WIN32
  const char* user = std::getenv("USER");
  if (user != nullptr && *user != '\0') {
    EXPECT_EQ(*name, std::filesystem::path(user).wstring());
  }
#endif
}

// A folder whose name is no 8.3 name, as "ann.CONTOSO" is not: its short
// form names the same folder by another last component.
TEST(UserAccountTest, TheShortFormOfALongFolderName) {
  testing::TestFolder folder;
  const std::filesystem::path longPath = folder / "ann.CONTOSO-profile";
  std::filesystem::create_directories(longPath);
  ErrorOr<std::wstring> shortPath = ShortPathName(longPath.wstring());
#ifdef _WIN32
  ASSERT_TRUE(shortPath.ok()) << shortPath.status().code();
  const std::filesystem::path shortForm(*shortPath);
  EXPECT_NE(shortForm.filename(), longPath.filename());
  EXPECT_LE(shortForm.filename().wstring().size(), 12u);
  EXPECT_TRUE(std::filesystem::equivalent(shortForm, longPath));
#else
  EXPECT_EQ(shortPath.status(), kErrorNotSupported);
#endif
  EXPECT_FALSE(ShortPathName((folder / "missing").wstring()).ok());
}

TEST(TextCaseTest, NamesCompareWithoutRegardToCase) {
  struct Row {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  };
  const Row rows[] = {
      {L"ann", L"ANN", true},
      {L"Ann", L"aNN", true},
      {L"J\u00fcrgen", L"J\u00dcRGEN", true},
      {L"\u041e\u043b\u044c\u0433\u0430", L"\u041e\u041b\u042c\u0413\u0410", true},
      {L"ann", L"anna", false},
      {L"ann", L"anm", false},
      {L"", L"", true},
      {L"a", L"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.same, SameTextIgnoringCase(row.a, row.b)) << row.a << " / " << row.b;
}

}  // namespace
}  // namespace railmind::platform
