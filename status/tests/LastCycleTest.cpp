// The last cycle per item in the status file and as railmind-ctl shows it
// (the issue lines with the board's texts, the --items table), and the
// summary's account of time: while starting and after Railmind ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/StatusModel.h"
#include "status/tests/ParsedStatus.h"
#include "tools/JsonReader.h"
#include "tools/StatusSummary.h"

namespace railmind::status {
namespace {

using tools::JsonValue;

// Builds status models by hand, turns them into the file's JSON with ToJson and checks what comes
// out: the parsed rows of the last cycle, and the text SummariseStatus makes of the same JSON.
// CycleModel joins a start, a resume with three issues and a table of five rows, which several
// tests share. Each model gets its start before a resume or a table is added. The bounds tests
// fill tables past their limits, and the last tests vary whether Railmind still runs. Summary
// reports a refused file as a test failure and goes on with whatever text there is.
std::string Summary(const std::string& json, tools::SummaryOptions options) {
  std::string summary;
  std::string error;
  EXPECT_TRUE(tools::SummariseStatus(json, &summary, &error, options)) << error;
  return summary;
}

// Sets no Has flag. A caller sets the flag together with each value it gives, because the flag is
// what tells an index of 0 from no value: the skipped row of CycleModel sets none and its suspend
// value comes out as JSON null.
CycleItem Row(uint32_t id, const wchar_t* name, CycleOutcome outcome) {
  CycleItem row;
  row.Id = id;
  row.Name = name;
  row.Outcome = outcome;
  return row;
}

// 100 seconds after the start time in CycleModel, which shows as 21:34:55Z.
constexpr int64_t kResumeTime = 1797111395;  // 2026-12-12T21:36:35Z

// A cycle with one item of each outcome, the settle check on.
StatusModel CycleModel() {
  StartFacts facts;
  facts.ProgramVersion = L"1.0.0";
  facts.Time = 1797111295;
  facts.LibraryResult = L"loaded";
  facts.Items = {{0x0E020020, L"CPU Core Voltage"}, {0x0E020021, L"CPU SA Voltage"}};
  StatusModel model;
  model.SetStart(facts);
  ResumeRecord resume;
  resume.Time = kResumeTime;
  // The counts agree with the table below: three rows have a written value (came back, differs,
  // failed), and one row each differs, failed and was skipped.
  resume.Written = 3;
  resume.Differ = 1;
  resume.Failed = 1;
  resume.Skipped = 1;
  resume.Whole = false;
  resume.CpuRatio = L"not taking part";
  // An issue holds indexes only, here 20 expected and 24 read back. The texts 1.200 and 1.240 are
  // only in the table's row for the same item, so id and name are kept equal in both places.
  resume.Issues = {{L"CPU SA Voltage", 0x0E020021, IssueKind::kDiffers, 20, 24},
                   {L"Load-line", 0x0E080022, IssueKind::kFailed, 3, 0},
                   {L"DRAM Voltage", 0x0E020026, IssueKind::kSkipped, 0, 0}};
  model.AddResume(resume);

  CycleTable table;
  // The same time as the resume record, since both describe one cycle.
  table.Time = kResumeTime;
  CycleItem back = Row(0x0E020020, L"CPU Core Voltage", CycleOutcome::kCameBack);
  // The assignments run from right to left, so one flag or value reaches all three steps of an
  // item that came back unchanged.
  back.HasSuspend = back.HasWritten = back.HasReadBack = true;
  back.Suspend = back.Written = back.ReadBack = {41, L"0.800"};
  back.Settle = SettleFinding::kHeld;
  back.HasSettleFound = true;
  back.SettleFound = {41, L"0.800"};
  CycleItem differs = Row(0x0E020021, L"CPU SA Voltage", CycleOutcome::kDiffers);
  differs.HasSuspend = differs.HasWritten = differs.HasReadBack = true;
  differs.Suspend = differs.Written = {20, L"1.200"};
  differs.ReadBack = {24, L"1.240"};
  // The settle check found 24 again where 20 was written, so the difference stays. With a finding
  // of its own the row needs HasSettleFound as well.
  differs.Settle = SettleFinding::kStillDiffers;
  differs.HasSettleFound = true;
  differs.SettleFound = {24, L"1.240"};
  CycleItem failed = Row(0x0E080022, L"Load-line", CycleOutcome::kFailed);
  // A failed item has a value from before the sleep and the value meant to be written, but
  // HasReadBack stays unset, so its read back column must show nothing.
  failed.HasSuspend = failed.HasWritten = true;
  failed.Suspend = failed.Written = {3, L"Level 3"};
  CycleItem skipped = Row(0x0E020026, L"DRAM Voltage", CycleOutcome::kSkipped);
  // A value without a text of its own (a boolean) shows the index alone.
  CycleItem reread = Row(0x0E070023, L"Mode B", CycleOutcome::kReread);
  // HasWritten stays unset: this item was only looked at again, and the summary must not count it
  // among those that did not come back.
  reread.HasSuspend = reread.HasReadBack = true;
  reread.Suspend = reread.ReadBack = {1, L""};
  table.Items = {back, differs, failed, skipped, reread};
  model.SetLastCycle(table);
  return model;
}

TEST(LastCycleTest, TheFileKeepsEveryItemWithItsTexts) {
  const JsonValue status = Parse(CycleModel().ToJson());
  const JsonValue* cycle = status.Find("lastCycle");
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(cycle->Find("time")->text, "2026-12-12T21:36:35Z");
  EXPECT_EQ(cycle->Find("itemCount")->integer, 5);
  const auto& rows = cycle->Find("items")->items;
  // Stops the test here if the count is wrong, because the loop below uses the same index for the
  // expected array, which has five entries.
  ASSERT_EQ(rows.size(), 5u);
  struct Expected {
    const char* outcome;
    const char* readBackText;  // null: JSON null
    const char* settle;
  };
  const Expected expected[] = {{"came back", "0.800", "held"},
                               {"differs", "1.240", "still differs"},
                               {"failed", nullptr, nullptr},
                               {"skipped", nullptr, nullptr},
                               {"read back only", nullptr, nullptr}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].Find("outcome")->text, expected[i].outcome);
    const JsonValue* text = rows[i].Find("readBackText");
    if (expected[i].readBackText == nullptr) {
      // Null has two causes here: nothing was read back (failed, skipped), or the value has an
      // empty text (Mode B). The second still has its index, checked as 1 after the loop.
      EXPECT_EQ(text->kind, JsonValue::Kind::kNull);
    } else {
      EXPECT_EQ(text->text, expected[i].readBackText);
    }
    const JsonValue* settle = rows[i].Find("settle");
    if (expected[i].settle == nullptr) {
      EXPECT_EQ(settle->kind, JsonValue::Kind::kNull);
    } else {
      EXPECT_EQ(settle->text, expected[i].settle);
    }
  }
  // Not read back: no value at all, not a zero.
  EXPECT_EQ(rows[2].Find("readBack")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(rows[3].Find("suspend")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(rows[4].Find("readBack")->integer, 1);

  // Before any resume there is no table.
  StatusModel fresh;
  fresh.SetStart(StartFacts{});
  EXPECT_EQ(Parse(fresh.ToJson()).Find("lastCycle")->kind, JsonValue::Kind::kNull);
}

TEST(LastCycleTest, TheTableIsBounded) {
  CycleTable table;
  // Both texts are plain ASCII, one byte a character in UTF-8, so the byte sizes compared below
  // equal the limits in characters.
  CycleItem row = Row(1, std::wstring(200, L'n').c_str(), CycleOutcome::kCameBack);
  row.HasSuspend = true;
  row.Suspend = {7, std::wstring(100, L't')};
  table.Items.assign(kMaxCycleItems + 5, row);
  StatusModel model;
  model.SetStart(StartFacts{});
  model.SetLastCycle(table);
  const JsonValue status = Parse(model.ToJson());
  const JsonValue* cycle = status.Find("lastCycle");
  // The count tells how many items the cycle had, not how many rows are listed. With a limit of 48
  // it says 53 beside 48 rows, so a reader can see that some were left out.
  EXPECT_EQ(cycle->Find("itemCount")->integer, static_cast<int64_t>(kMaxCycleItems + 5));
  const auto& rows = cycle->Find("items")->items;
  ASSERT_EQ(rows.size(), kMaxCycleItems);
  EXPECT_EQ(rows[0].Find("name")->text.size(), kMaxNameChars);
  EXPECT_EQ(rows[0].Find("suspendText")->text.size(), kMaxValueTextChars);
}

// The bounds themselves, written out: the table keeps 48 rows and a value's
// text 16 characters (13 and "..." when longer), whatever the constants say.
TEST(LastCycleTest, TheTableKeeps48RowsAndTextsOf16Characters) {
  struct Count {
    size_t items;
    size_t kept;
  };
  // One item, the three counts around the limit, and one far past it. 48 must still be listed
  // whole and 49 is the first to lose a row.
  const Count counts[] = {{1, 1}, {47, 47}, {48, 48}, {49, 48}, {200, 48}};
  for (const Count& count : counts) {
    SCOPED_TRACE(std::to_string(count.items) + " items");
    CycleTable table;
    for (size_t i = 0; i < count.items; ++i) {
      // Ids count from 1, so a row's id is also its place in the table.
      table.Items.push_back(Row(static_cast<uint32_t>(i + 1), L"Item", CycleOutcome::kCameBack));
    }
    StatusModel model;
    model.SetStart(StartFacts{});
    model.SetLastCycle(table);
    const JsonValue status = Parse(model.ToJson());
    EXPECT_EQ(status.Find("lastCycle")->Find("itemCount")->integer, static_cast<int64_t>(count.items));
    const auto& rows = status.Find("lastCycle")->Find("items")->items;
    ASSERT_EQ(rows.size(), count.kept);
    // With 49 items the last listed id is 48. Dropping the oldest row instead would leave 49 here.
    EXPECT_EQ(rows.back().Find("id")->integer, static_cast<int64_t>(count.kept)) << "the first rows are kept";
  }

  struct Text {
    std::wstring given;
    const char* kept;
  };
  // 16 characters are kept whole. 17 are cut to the first 13 plus three dots, which makes 16
  // again.
  const Text texts[] = {
      {L"0.8", "0.8"},
      {L"123456789012345", "123456789012345"},
      {L"1234567890123456", "1234567890123456"},
      {L"12345678901234567", "1234567890123..."},
      {std::wstring(100, L'7'), "7777777777777..."},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(std::to_string(text.given.size()) + " characters");
    CycleItem item = Row(1, L"Item", CycleOutcome::kDiffers);
    item.HasSuspend = item.HasWritten = item.HasReadBack = item.HasSettleFound = true;
    // All four values get the same text, so the loop over the keys finds any one of them that is
    // written without the cut.
    item.Suspend = item.Written = item.ReadBack = item.SettleFound = {7, text.given};
    item.Settle = SettleFinding::kStillDiffers;
    CycleTable table;
    table.Items = {item};
    StatusModel model;
    model.SetStart(StartFacts{});
    model.SetLastCycle(table);
    const JsonValue status = Parse(model.ToJson());
    const JsonValue& written = status.Find("lastCycle")->Find("items")->items.at(0);
    for (const char* key : {"suspendText", "writtenText", "readBackText", "settleFoundText"}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(written.Find(key)->text, text.kept);
    }
  }
}

TEST(LastCycleTest, TheSummaryShowsTheBoardsTextsBesideTheIndexes) {
  const std::string summary = Summary(CycleModel().ToJson(), {});
  // Each string runs from the indent to the newline, so a line with anything added does not match.
  // The failed item shows only what was expected, and the skipped one no numbers at all, although
  // both issues hold a 0 that could be mistaken for a value.
  for (const char* line : {"  CPU SA Voltage(235012129): expected 20 (1.200), read back 24 (1.240)\n",
                           "  Load-line(235405346): expected 3 (Level 3), failed\n",
                           "  DRAM Voltage(235012134): not read before the sleep, not written\n"}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\nin:\n" << summary;
  }
  // The table only when asked for.
  EXPECT_EQ(summary.find("Items of the last resume"), std::string::npos);
}

TEST(LastCycleTest, TheItemTableMarksWhatDidNotComeBack) {
  // The first option says that Railmind is running, the second asks for the item table.
  const std::string summary = Summary(CycleModel().ToJson(), {true, true});
  // The table is compared as one block, so the order of the rows, the column alignment and the
  // marks all count. Differs, failed and skipped make the 3 that did not come back; the row that
  // was read back only has no mark.
  const std::string table =
      "Items of the last resume 2026-12-12T21:36:35Z: 5, 3 did not come back (marked *)\n"
      "    item id     name              at suspend   written      read back   settle check               outcome\n"
      "    0x0E020020  CPU Core Voltage  41 (0.800)   41 (0.800)   41 (0.800)  held                       came back\n"
      "  * 0x0E020021  CPU SA Voltage    20 (1.200)   20 (1.200)   24 (1.240)  still differs: 24 (1.240)  differs\n"
      "  * 0x0E080022  Load-line         3 (Level 3)  3 (Level 3)  -           -                          failed\n"
      "  * 0x0E020026  DRAM Voltage      -            -            -           -                          "
      "not read before the sleep, not written\n"
      "    0x0E070023  Mode B            1            -            1           -                          "
      "read back only\n";
  EXPECT_NE(summary.find(table), std::string::npos) << summary;
}

TEST(LastCycleTest, TheItemTableOfAFileWithoutOne) {
  StatusModel model;
  model.SetStart(StartFacts{});
  // Asked for but absent, the table gets a line of its own instead of being left out silently.
  EXPECT_NE(Summary(model.ToJson(), {true, true}).find("Items of the last resume: none recorded yet\n"),
            std::string::npos);
}

TEST(SummaryTimeTest, WhileStartingTheUnknownIsSaidToBe) {
  StatusModel model;
  // SetStarting gives only the version and the time. Every fact that SetStart would bring is still
  // open and must be named as such, not shown as empty.
  model.SetStarting(L"1.0.0", 1797111295);
  const std::string running = Summary(model.ToJson(), {});
  for (const char* line : {"Railmind 1.0.0, started 2026-12-12T21:34:55Z, starting\n",
                           "Install folder: not yet known\n", "Library: not yet known\n",
                           "Power items carried: not yet known\n", "CPU ratio: not yet known\n"}) {
    EXPECT_NE(running.find(line), std::string::npos) << line << "\nin:\n" << running;
  }

  // What the start sequence has looked up before its first box is shown.
  model.SetStartingInstallFolder(L"/opt/railmind", L"HKLM\\Software\\Orvel\\Kestrel\\VOLTARA Power Control", 0);
  const std::string known = Summary(model.ToJson(), {});
  EXPECT_NE(known.find("Install folder: /opt/railmind  [HKLM\\Software\\Orvel\\Kestrel\\VOLTARA Power Control]\n"),
            std::string::npos)
      << known;
  EXPECT_NE(known.find("Library: not yet known\n"), std::string::npos) << known;

  // The same JSON as above with only the running option changed: the file still says starting, so
  // the summary has to turn that into the last state seen, and "not yet known" into "not known"
  // for the library.
  const std::string ended = Summary(model.ToJson(), {false, false});
  EXPECT_NE(ended.find("Railmind 1.0.0, last seen starting, started 2026-12-12T21:34:55Z\n"), std::string::npos)
      << ended;
  EXPECT_NE(ended.find("Library: not known (Railmind ended while starting)\n"), std::string::npos) << ended;
}

TEST(SummaryTimeTest, AfterRailmindEndedTheStateIsTheLastOneSeen) {
  StatusModel model = CycleModel();
  // Inside this test the name hides the Row function above.
  struct Row {
    const char* name;
    bool running;
    bool suspended;
    const char* line;
  };
  const Row rows[] = {
      {"running", true, false, "Railmind 1.0.0, started 2026-12-12T21:34:55Z, running\n"},
      {"ended while running", false, false, "Railmind 1.0.0, last seen running, started 2026-12-12T21:34:55Z\n"},
      {"ended while suspended", false, true,
       "Railmind 1.0.0, last seen suspended since 2026-12-12T21:40:00Z, started 2026-12-12T21:34:55Z\n"},
  };
  for (const Row& row : rows) {
    // Each row works on its own copy, so a suspend set for one row does not reach another.
    StatusModel shown = model;
    // 305 seconds after the start at 21:34:55Z, which gives the 21:40:00Z in the expected line.
    if (row.suspended) shown.SetSuspended(1797111600);
    const std::string summary = Summary(shown.ToJson(), {row.running, false});
    // Takes the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
    // empty result fails the comparison.
    EXPECT_EQ(summary.substr(0, summary.find('\n') + 1), row.line) << row.name;
    // The rest is the file as it was: the start's facts are not "unknown".
    EXPECT_NE(summary.find("Library: loaded\n"), std::string::npos) << row.name;
  }
}

}  // namespace
}  // namespace railmind::status
