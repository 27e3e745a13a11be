// The sleep notice through the platform seam: what is shown, once per cycle,
// nothing when off, and a notice that cannot be shown traced once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/SleepNotice.h"
#include "platform/Notice.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind::events {
namespace {

class SleepNoticeTest : public ::testing::Test {
 protected:
  testing::RecordingNotice notice;
  testing::RecordingDebugOutput traces;
  platform::ScopedOverride<platform::Notice> noticeOverride{notice};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride{traces};
};

TEST_F(SleepNoticeTest, TextNamesUpToThreeItemsAndHowManyMore) {
  const std::wstring longName(60, L'V');
  struct Row {
    const char* name;
    NoticeReason reason;
    std::vector<std::wstring> items;
    std::wstring title;
    std::wstring text;
  };
  const Row rows[] = {
      {"one item", NoticeReason::kNotRestored, {L"CPU Core Voltage"},
       L"Railmind: not every setting came back after sleep",
       L"CPU Core Voltage. railmind-ctl status shows the rest."},
      {"three items", NoticeReason::kChangedAgain, {L"A", L"B", L"C"},
       L"Railmind: a setting changed again after sleep", L"A, B, C. railmind-ctl status shows the rest."},
      {"five items", NoticeReason::kNotRestored, {L"A", L"B", L"C", L"D", L"E"},
       L"Railmind: not every setting came back after sleep",
       L"A, B, C and 2 more. railmind-ctl status shows the rest."},
      {"no item", NoticeReason::kNotAnnounced, {}, L"Railmind: a sleep was not announced",
       L"railmind-ctl status shows the rest."},
      {"a long name is cut", NoticeReason::kNotRestored, {longName},
       L"Railmind: not every setting came back after sleep",
       std::wstring(45, L'V') + L"... railmind-ctl status shows the rest."},
  };
  for (const Row& row : rows) {
    const NoticeText made = MakeNoticeText(row.reason, row.items);
    EXPECT_EQ(made.Title, row.title) << row.name;
    EXPECT_EQ(made.Text, row.text) << row.name;
    EXPECT_LT(made.Title.size(), platform::kNoticeTitleChars) << row.name;
    EXPECT_LT(made.Text.size(), platform::kNoticeTextChars) << row.name;
  }
  // Three names at their cut and the rest still fit the notification area.
  const NoticeText longest = MakeNoticeText(NoticeReason::kNotRestored, std::vector<std::wstring>(200, longName));
  EXPECT_LT(longest.Text.size(), platform::kNoticeTextChars);
}

TEST_F(SleepNoticeTest, AtMostOnePerCycle) {
  SleepNotice sleep(true);
  sleep.BeginCycle();
  sleep.Tell(NoticeReason::kNotRestored, {L"VCore"});
  sleep.Tell(NoticeReason::kChangedAgain, {L"VSoc"});  // the same cycle's settle check
  ASSERT_EQ(notice.shown.size(), 1u);
  EXPECT_EQ(notice.shown[0].Text, L"VCore. railmind-ctl status shows the rest.");

  sleep.BeginCycle();
  sleep.Tell(NoticeReason::kChangedAgain, {L"VSoc"});
  ASSERT_EQ(notice.shown.size(), 2u);
  EXPECT_EQ(notice.shown[1].Title, L"Railmind: a setting changed again after sleep");
  EXPECT_TRUE(traces.Lines().empty());
}

TEST_F(SleepNoticeTest, NothingWhenOff) {
  SleepNotice sleep(false);
  for (int cycle = 0; cycle < 3; ++cycle) {
    sleep.BeginCycle();
    sleep.Tell(NoticeReason::kNotRestored, {L"VCore"});
    sleep.Tell(NoticeReason::kNotAnnounced, {});
  }
  EXPECT_TRUE(notice.shown.empty());
  EXPECT_TRUE(traces.Lines().empty());
}

TEST_F(SleepNoticeTest, ANoticeThatCannotBeShownIsTracedAndUsesUpTheCycle) {
  struct Row {
    const char* name;
    platform::Status answer;
    std::vector<std::wstring> lines;
  };
  const Row rows[] = {
      {"no notification area", platform::kErrorNotFound, {L"Notice: not shown, there is no notification area"}},
      {"an earlier notice up", platform::kErrorBusy, {L"Notice: not shown, an earlier notice is still up"}},
      {"another error", platform::kErrorNotEnoughMemory, {L"Notice: not shown, error 8"}},
      {"POSIX: the journal line is the notice", platform::kErrorNotSupported, {}},
  };
  for (const Row& row : rows) {
    notice.shown.clear();
    traces.Clear();
    notice.answer = row.answer;
    SleepNotice sleep(true);
    sleep.BeginCycle();
    sleep.Tell(NoticeReason::kNotRestored, {L"VCore"});
    sleep.Tell(NoticeReason::kChangedAgain, {L"VCore"});
    EXPECT_EQ(notice.shown.size(), 1u) << row.name;
    EXPECT_EQ(traces.Lines(), row.lines) << row.name;
  }
}

}  // namespace
}  // namespace railmind::events
