// The name of a replacement's new file: what a writer makes and what a
// cleaner, possibly of another version or process, may remove.
#include <gtest/gtest.h>

#include <string>

#include "platform/ReplacementName.h"

namespace railmind::platform {
namespace {

using Form = ReplacementForm;

TEST(ReplacementNameTest, CleanerTakesExactlyTheNamesOfThatFileInThatForm) {
  struct Row {
    const char* candidate;
    Form form;
    bool taken;
  };
  const Row rows[] = {
      // What each back end's writers leave behind, this version's and older ones'.
      {"Default.oc.4242-0.tmp", Form::kBeside, true},
      {"Default.oc.1-17.tmp", Form::kBeside, true},
      {".Default.oc.4242-0.tmp", Form::kHidden, true},
      {".Default.oc.18446744073709551615-4294967296.tmp", Form::kHidden, true},
      // The other back end's form is not this one's.
      {".Default.oc.4242-0.tmp", Form::kBeside, false},
      {"Default.oc.4242-0.tmp", Form::kHidden, false},
      // Another file's new files, and names that only look alike.
      {"RatioDefault.oc.4242-1.tmp", Form::kBeside, false},
      {"Default.o.4242-1.tmp", Form::kBeside, false},
      {"XDefault.oc.4242-1.tmp", Form::kBeside, false},
      {"..Default.oc.4242-1.tmp", Form::kHidden, false},
      {"Default.oc.4242-x.tmp", Form::kBeside, false},
      {"Default.oc.-1.tmp", Form::kBeside, false},
      {"Default.oc.1-.tmp", Form::kBeside, false},
      {"Default.oc.1--1.tmp", Form::kBeside, false},
      {"Default.oc.12.tmp", Form::kBeside, false},
      {"Default.oc. 1-1.tmp", Form::kBeside, false},
      {"Default.oc.1-1.tmp.bak", Form::kBeside, false},
      {"Default.oc.1-1.TMP", Form::kBeside, false},
      {"Default.oc.1-1", Form::kBeside, false},
      {"Default.oc.tmp", Form::kBeside, false},
      {"Default.oc", Form::kBeside, false},
      {"Default.oc.", Form::kBeside, false},
      {"", Form::kBeside, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.candidate) + (row.form == Form::kHidden ? " (hidden)" : " (beside)"));
    const std::string narrow = row.candidate;
    const std::wstring wide(narrow.begin(), narrow.end());
    EXPECT_EQ(row.taken, IsReplacementName(std::string_view(narrow), std::string_view("Default.oc"), row.form));
    EXPECT_EQ(row.taken, IsReplacementName(std::wstring_view(wide), std::wstring_view(L"Default.oc"), row.form));
  }
}

TEST(ReplacementNameTest, WriterNamesAreTheCleanersAndNeverRepeat) {
  for (const Form form : {Form::kBeside, Form::kHidden}) {
    SCOPED_TRACE(form == Form::kHidden ? "hidden" : "beside");
    const std::wstring first = NewReplacementName(std::wstring_view(L"Default.oc"), 4242, form);
    const std::wstring second = NewReplacementName(std::wstring_view(L"Default.oc"), 4242, form);
    EXPECT_NE(first, second);
    for (const std::wstring& name : {first, second}) {
      EXPECT_TRUE(IsReplacementName(std::wstring_view(name), std::wstring_view(L"Default.oc"), form));
      EXPECT_EQ(form == Form::kHidden, name.rfind(L".Default.oc.4242-", 0) == 0);
      EXPECT_EQ(form == Form::kBeside, name.rfind(L"Default.oc.4242-", 0) == 0);
    }
    EXPECT_TRUE(IsReplacementName(std::string_view(NewReplacementName(std::string_view("a"), 1, form)),
                                  std::string_view("a"), form));
  }
}

// The uninstaller deletes "<name>.*-*.tmp" beside each profile; the listing
// pattern of the Windows cleaner is that one.
TEST(ReplacementNameTest, PatternsOfTheTwoForms) {
  EXPECT_EQ(L"Default.oc.*-*.tmp", ReplacementPattern(std::wstring_view(L"Default.oc"), Form::kBeside));
  EXPECT_EQ(".Default.oc.*-*.tmp", ReplacementPattern(std::string_view("Default.oc"), Form::kHidden));
}

TEST(ReplacementNameTest, NamesThatCannotBeReplacedHaveNoNewFiles) {
  for (const char* name : {"", ".", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsReplaceableName(std::string_view(name)));
    // ".<pid>-<n>.tmp" would otherwise be taken for a new file of "".
    EXPECT_FALSE(
        IsReplacementName(std::string_view(std::string(name) + ".1-1.tmp"), std::string_view(name), Form::kBeside));
  }
  EXPECT_TRUE(IsReplaceableName(std::wstring_view(L"Default.oc")));
  EXPECT_TRUE(IsReplaceableName(std::wstring_view(L"...")));
}

}  // namespace
}  // namespace railmind::platform
