// The status model's JSON: escaping, the kept resumes, the size bound, the
// time format; the writer's single trace; and railmind-ctl's summary and
// refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "status/JsonWriter.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "status/tests/ParsedStatus.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlatformDoubles.h"
#include "tools/JsonReader.h"
#include "tools/StatusSummary.h"

namespace railmind::status {
namespace {

using tools::JsonValue;

// Checks the status file from the single text up to what the user sees. The first tests cover the
// parts a file is made of: escaped texts, cut texts and times. The model tests then fill a
// StatusModel, start first, and parse what ToJson returns, with the lists filled past their
// limits. One test puts the writer on a file system in memory that fails partway. The summary
// tests pass the JSON to SummariseStatus, first as the model made it and then damaged by replacing
// a piece of its text, which shows what the reader refuses and how it escapes what it prints.
TEST(StatusJson, NamesAreEscapedAndReadBackUnchanged) {
  struct Row {
    const char* name;
    std::wstring text;
    std::string utf8;  // what a reader gets back
    std::string written;  // the value as the file holds it
  };
  // The file stays readable: only what JSON must escape is escaped.
  const Row rows[] = {
      {"plain", L"VCore", "VCore", "\"VCore\""},
      {"a space", L"CPU VCore", "CPU VCore", "\"CPU VCore\""},
      {"quote and backslash", L"a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control characters", std::wstring(L"x\x01\n\t\x1f\x7fy"), "x\x01\n\t\x1f\x7fy",
       "\"x\\u0001\\n\\t\\u001f\\u007fy\""},
      {"accented", L"Spannung \x00e4", "Spannung \xc3\xa4", "\"Spannung \xc3\xa4\""},
      {"beyond the BMP", sizeof(wchar_t) == 2 ? std::wstring(L"\xd83d\xde00") : std::wstring(1, wchar_t(0x1F600)),
       "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"lone surrogate", std::wstring(1, wchar_t(0xD800)), "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      // A reader refuses \u0000, which would cut a C string short.
      {"NUL", std::wstring(L"a\0b", 3), "a\xef\xbf\xbd" "b", "\"a\xef\xbf\xbd" "b\""},
  };
  // Each text is checked twice: decoded again by the reader, and byte for byte as the file holds
  // it. A lone surrogate and a NUL are the two that do not survive: both become U+FFFD, the bytes
  // ef bf bd.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JsonWriter json;
    json.BeginObject();
    json.Key("name");
    json.Text(row.text);
    json.EndObject();
    EXPECT_EQ(Parse(json.Output()).Find("name")->text, row.utf8);
    // Fixes the layout too: two spaces of indent, a space after the colon and a newline at the
    // end.
    EXPECT_EQ(json.Output(), "{\n  \"name\": " + row.written + "\n}\n");
  }
}

TEST(StatusJson, BoundedCutsWithoutSplittingAPair) {
  // A text of exactly the limit is not cut.
  EXPECT_EQ(Bounded(L"abcdef", 6), L"abcdef");
  // Seven characters with a limit of 6 keep the first three, and the dots bring the result back to
  // 6.
  EXPECT_EQ(Bounded(L"abcdefg", 6), L"abc...");
  // Only a two-byte wchar_t, as on Windows, stores this character as a pair.
  if (sizeof(wchar_t) == 2) {
    const std::wstring pair = L"ab\xd83d\xde00xyz";
    // Seven units are one too many. Keeping three would end on the first half of the pair, so that
    // half goes as well and the result has 5 units, one below the limit.
    EXPECT_EQ(Bounded(pair, 6), L"ab...");
  }
}

TEST(StatusTime, UtcTimes) {
  EXPECT_EQ(FormatUtcTime(0), L"1970-01-01T00:00:00Z");
  // The leap day of a century year: 2000 is divisible by 400 and has one.
  EXPECT_EQ(FormatUtcTime(951782400), L"2000-02-29T00:00:00Z");
  EXPECT_EQ(FormatUtcTime(1797111295), L"2026-12-12T21:34:55Z");
  // The last second of 2099, past the 2147483647 that a signed 32-bit time can hold.
  EXPECT_EQ(FormatUtcTime(4102444799), L"2099-12-31T23:59:59Z");
}

// Fills in only what the tests need in common. Callers set the other counts, the issues and the
// locks themselves.
ResumeRecord Resume(int64_t time, uint32_t written) {
  ResumeRecord resume;
  resume.Time = time;
  resume.Written = written;
  resume.CpuRatio = L"not taking part";
  return resume;
}

TEST(StatusModelTest, KeepsTheLastTwentyResumesOldestDroppedFirst) {
  StatusModel model;
  model.SetStart(StartFacts{});
  // The written count doubles as the resume's number, 0 to 24, so the ends of the kept list show
  // which ones were dropped.
  for (uint32_t i = 0; i < 25; ++i) model.AddResume(Resume(1000 + i, i));
  const JsonValue status = Parse(model.ToJson());
  // Counts every resume since the start, including the five no longer listed.
  EXPECT_EQ(status.Find("resumeCount")->integer, 25);
  const auto& resumes = status.Find("resumes")->items;
  ASSERT_EQ(resumes.size(), kMaxResumes);
  // 25 resumes less the 20 kept leave numbers 0 to 4 out, so the oldest one listed is 5.
  EXPECT_EQ(resumes.front().Find("written")->integer, 5);
  EXPECT_EQ(resumes.back().Find("written")->integer, 24);
}

TEST(StatusModelTest, TheSettleCheckFillsInTheLastResume) {
  StatusModel model;
  model.SetStart(StartFacts{});
  // There is no resume yet to hold this text. The call must do no harm, and the resume added next
  // shows the later text.
  model.SetLastSettle(L"ignored: no resume yet");
  model.AddResume(Resume(1, 1));
  model.SetLastSettle(L"every item still holds its value");
  const JsonValue status = Parse(model.ToJson());
  EXPECT_EQ(status.Find("resumes")->items[0].Find("settle")->text, "every item still holds its value");
}

// Every list full and every text at its cut, of characters that take the
// most bytes: the file still holds every resume and stays within the bound.
TEST(StatusModelTest, TheWorstBoardStaysWithinTheBound) {
  const std::wstring worst(kMaxTextChars + 1, wchar_t(0x01));
  StartFacts facts;
  facts.ProgramVersion = worst;
  facts.InstallFolder = worst;
  facts.InstallFolderKey = worst;
  facts.LibraryResult = worst;
  facts.LibraryPath = worst;
  facts.RatioReason = worst;
  // Far more items than the file lists. The checks below want the count of 1024 kept beside a list
  // of kMaxListedItems.
  for (uint32_t i = 0; i < 1024; ++i) {
    StatusItem item(0xFFFFFFFFu, worst);
    item.HasStartValue = true;
    item.StartValue = {0xFFFFFFFFu, worst};
    facts.Items.push_back(item);
  }
  // Kept is filled directly with 50 notes, so the cut to kMaxLockNotes has to happen on the way
  // into the file. Total is set by hand to match.
  for (int i = 0; i < 50; ++i) facts.Locks.Kept.push_back({worst, worst});
  facts.Locks.Total = 50;
  StatusModel model;
  model.SetStart(facts);
  model.SetSettings(std::vector<SettingState>(kMaxSettings + 5, {worst, ~0u, worst}));
  // A suspend time is one more field in the file, so the size is measured with it present.
  model.SetSuspended(4102444799);
  // 30 resumes are more than are kept, so the list is full when the file is made.
  for (int r = 0; r < 30; ++r) {
    ResumeRecord resume = Resume(4102444799, 0xFFFFFFFFu);
    resume.Differ = resume.Failed = resume.Skipped = 0xFFFFFFFFu;
    resume.CpuRatio = worst;
    resume.Settle = worst;
    // The condition is <=, which adds one issue more than a resume may list. That is why
    // issueCount below is kMaxIssuesPerResume + 1.
    for (size_t i = 0; i <= kMaxIssuesPerResume; ++i) resume.Issues.push_back({worst, 0xFFFFFFFFu, IssueKind::kDiffers, ~0u, ~0u});
    for (int i = 0; i < 50; ++i) resume.Locks.Kept.push_back({worst, worst});
    model.AddResume(resume);
  }
  CycleTable cycle;
  cycle.Time = 4102444799;
  CycleItem row;
  row.Id = 0xFFFFFFFFu;
  row.Name = worst;
  row.Outcome = CycleOutcome::kReread;
  // With every flag set and a settle finding given, no value of the row falls back to null.
  row.HasSuspend = row.HasWritten = row.HasReadBack = row.HasSettleFound = true;
  row.Suspend = row.Written = row.ReadBack = row.SettleFound = {0xFFFFFFFFu, worst};
  row.Settle = SettleFinding::kUnreadable;
  cycle.Items.assign(1024, row);
  model.SetLastCycle(cycle);
  const std::string json = model.ToJson();
  // The size alone could be kept down by leaving resumes out, so the list lengths below are
  // checked as well: each list has to be at its full limit within the bound.
  EXPECT_LE(json.size(), kStatusFileMaxBytes);
  const JsonValue status = Parse(json);
  EXPECT_EQ(status.Find("resumes")->items.size(), kMaxResumes);
  EXPECT_EQ(status.Find("powerItems")->Find("count")->integer, 1024);
  EXPECT_EQ(status.Find("powerItems")->Find("items")->items.size(), kMaxListedItems);
  EXPECT_EQ(status.Find("settings")->items.size(), kMaxSettings);
  // The count is the true number of issues, one more than the list holds.
  EXPECT_EQ(status.Find("resumes")->items[0].Find("issueCount")->integer, static_cast<int64_t>(kMaxIssuesPerResume + 1));
  EXPECT_EQ(status.Find("lastCycle")->Find("items")->items.size(), kMaxCycleItems);
  EXPECT_EQ(status.Find("resumes")->items[0].Find("issues")->items.size(), kMaxIssuesPerResume)
      << "a resume lists at most this many items, whatever its count";
  EXPECT_EQ(status.Find("resumes")->items[0].Find("lockEvents")->items.size(), kMaxLockNotes);
  EXPECT_EQ(status.Find("startLocks")->Find("lockEvents")->items.size(), kMaxLockNotes);
  // Prints how much room is left, which helps when a limit or a field is about to be added.
  std::printf("worst-case status file: %zu bytes (bound %zu)\n", json.size(), kStatusFileMaxBytes);
}

TEST(StatusFileWriterTest, AFailedWriteIsTracedOnceAndLeavesTheOldFile) {
  testing::MemoryFileSystem files;
  testing::FakeSpecialFolders folders;
  testing::RecordingDebugOutput traces;
  // The doubles are declared before their overrides, so each override ends before the double it
  // points to is destroyed.
  platform::ScopedOverride<platform::FileSystem> filesOverride(files);
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride(folders);
  platform::ScopedOverride<platform::DebugOutput> tracesOverride(traces);
  const std::wstring base = std::wstring(1, platform::kPathSeparatorW) + L"state";
  folders.folders[platform::kCsidlLocalAppData] = base;
  // Only the base folder is made here. The first write has to succeed although the folder named
  // kStatusFolderName was not added.
  files.AddFolder(base);
  const std::wstring path = base + platform::kPathSeparatorW + kStatusFolderName + platform::kPathSeparatorW +
                            kStatusFileName;

  StatusFileWriter writer;
  ASSERT_EQ(writer.Write("{\"old\": 1}\n"), platform::kSuccess);
  // Stays set, so both writes below fail after a few bytes of new content. The old file must
  // survive, which it would not if the writer wrote over it in place.
  files.failWriteAtByte = 3;
  EXPECT_NE(writer.Write("{\"new\": 2}\n"), platform::kSuccess);
  EXPECT_NE(writer.Write("{\"new\": 3}\n"), platform::kSuccess);
  const auto kept = files.File(path);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(std::string(kept->begin(), kept->end()), "{\"old\": 1}\n");
  ASSERT_EQ(traces.Lines().size(), 1u);
  // Error 29 is the Windows code for a write fault. The ASSERT before this line keeps the index
  // valid when nothing was traced.
  EXPECT_EQ(traces.Lines()[0], L"Status file " + path + L": not written (error 29)");
  // A failed write must also close the replacement it began. Two failures without that would leave
  // two open.
  EXPECT_EQ(files.OpenReplacements(), 0);
}

TEST(StatusSummaryTest, ShowsTheLastStartAndResume) {
  StartFacts facts;
  facts.ProgramVersion = L"1.0.0";
  facts.Time = 1797111295;
  facts.InstallFolder = L"/opt/railmind";
  facts.InstallFolderKey = L"HKLM\\Software\\Orvel\\Kestrel\\VOLTARA Power Control";
  facts.LibraryResult = L"loaded";
  facts.Items = {{0x0E020020, L"VCore"}, {0x0E020021, L"VSoc"}};
  facts.RatioReason = L"not taking part, the board has no group 3";
  StatusModel model;
  model.SetStart(facts);
  ResumeRecord resume = Resume(1797111395, 1);
  resume.Differ = 1;
  resume.Failed = 1;
  resume.Whole = false;
  // The second id has its top bit set, unlike the item in the start's list, to show that ids print
  // as signed 32-bit numbers: 0xFE020021 becomes -33423327. There is no cycle table in this model,
  // so the values print as bare indexes, 41 and 45.
  resume.Issues = {{L"VCore", 0x0E020020, IssueKind::kDiffers, 41, 45},
                   {L"VSoc", 0xFE020021, IssueKind::kFailed, 7, 0}};
  resume.Locks.Kept = {{L"still held elsewhere after 5000 ms", L"resume, power items"}};
  resume.Locks.Total = 1;
  model.AddResume(resume);
  model.SetSettings({{L"SettleSeconds", 30, L"policy"}, {L"Other", 0, L"default"}});
  std::string summary;
  std::string error;
  ASSERT_TRUE(tools::SummariseStatus(model.ToJson(), &summary, &error)) << error;
  // Every piece must appear as written, line breaks included. The failed item shows only the
  // expected 7, not the 0 it has in place of a value read back.
  for (const char* line :
       {"Railmind 1.0.0, started 2026-12-12T21:34:55Z, running\n", "Power items carried: 2\n  VCore, VSoc\n",
        "Settings:\n  SettleSeconds = 30 (policy)\n  Other = 0 (default)\n",
        "Last resume 2026-12-12T21:36:35Z: NOT everything came back\n",
        "  1 written, 1 differ, 1 failed, 0 skipped; CPU ratio not taking part\n",
        "  VCore(235012128): expected 41, read back 45\n", "  VSoc(-33423327): expected 7, failed\n",
        "  Firmware lock: still held elsewhere after 5000 ms (resume, power items)\n"}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\nin:\n" << summary;
  }
}

TEST(StatusSummaryTest, ShowsTheLastUnannouncedSleepOnlyOnceThereIsOne) {
  StatusModel model;
  model.SetStart(StartFacts{});
  std::string summary;
  std::string error;
  ASSERT_TRUE(tools::SummariseStatus(model.ToJson(), &summary, &error)) << error;
  // Looks for words that stand in the line expected further down, so that line could not slip
  // through here.
  EXPECT_EQ(summary.find("not announced"), std::string::npos) << summary;
  tools::JsonValue root;
  ASSERT_TRUE(tools::ParseJson(model.ToJson(), &root, &error)) << error;
  const tools::JsonValue* none = root.Find("unannouncedSleeps");
  ASSERT_NE(none, nullptr);
  // The file has the entry from the start, with a count of 0 and a null for the last one. Only the
  // summary leaves it out.
  EXPECT_EQ(none->Find("count")->integer, 0);
  EXPECT_EQ(none->Find("last")->kind, tools::JsonValue::Kind::kNull);

  model.AddUnannouncedSleep({1797111295, 40, L"display on", L"the settings were not carried across this sleep"});
  // Later than the first by 100 seconds. The summary must count both sleeps but give the time,
  // length and outcome of this one alone.
  model.AddUnannouncedSleep({1797111395, 7, L"a resume without a suspend", L"the settings were restored"});
  ASSERT_TRUE(tools::SummariseStatus(model.ToJson(), &summary, &error)) << error;
  EXPECT_NE(summary.find("Sleeps not announced by the system: 2; the last seen 2026-12-12T21:36:35Z at a resume "
                         "without a suspend, about 7 s: the settings were restored\n"),
            std::string::npos)
      << summary;
}

TEST(StatusSummaryTest, RefusesWhatIsNotAStatusFile) {
  StartFacts facts;
  // Gives the file a name, VCore, that the rows below can damage.
  facts.Items = {{0x0E020020, L"VCore"}};
  StatusModel model;
  model.SetStart(facts);
  const std::string good = model.ToJson();
  struct Row {
    const char* name;
    std::string json;
    const char* reason;  // a part of the error
  };
  // Changes the first place where the text occurs in a copy of the good file. If the text is not
  // there, find returns npos and replace throws out_of_range, so a row cannot pass on an undamaged
  // file by mistake.
  const auto replaced = [&good](const char* what, const std::string& with) {
    std::string json = good;
    json.replace(json.find(what), std::strlen(what), with);
    return json;
  };
  const Row rows[] = {
      {"empty", "", "unexpected end"},
      {"cut short", good.substr(0, good.size() / 2), "not JSON"},
      {"not an object", "[1, 2]", "not a JSON object"},
      {"another format", replaced("\"format\": 1", "\"format\": 2"), "format 2"},
      {"a field missing", replaced("\"library\"", "\"librarx\""), "\"library\" missing"},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), "nested too deep"},
      {"a fraction", "{\"format\": 1.5}", "not an integer"},
      {"text after the value", good + "x", "text after the value"},
      // Bytes that are not UTF-8, raw in a text.
      {"a stray continuation byte", replaced("VCore", "VC\x80ore"), "invalid UTF-8"},
      {"a sequence cut short", replaced("VCore", "VCor\xc3"), "invalid UTF-8"},
      {"an overlong form", replaced("VCore", "VC\xc0\xafore"), "invalid UTF-8"},
      {"an encoded surrogate", replaced("VCore", "VC\xed\xa0\x80ore"), "invalid UTF-8"},
      {"past U+10FFFF", replaced("VCore", "VC\xf4\x90\x80\x80ore"), "invalid UTF-8"},
      {"a byte no UTF-8 holds", replaced("VCore", "VC\xffore"), "invalid UTF-8"},
      {"a key not UTF-8", replaced("\"state\"", "\"st\xe9te\""), "invalid UTF-8"},
      // A NUL would cut the summary short.
      {"\\u0000 in a text", replaced("VCore", "VC\\u0000ore"), "\\u0000"},
      {"\\u0000 in a key", replaced("\"state\"", "\"state\\u0000\""), "\\u0000"},
      // Readers that keep the last of two keys would show another file.
      {"a key twice", replaced("\"state\": ", "\"state\": \"ended\", \"state\": "), "key \"state\" twice"},
      {"a key twice in an item", replaced("\"name\": \"VCore\"", "\"name\": \"VCore\", \"name\": \"VSoc\""),
       "key \"name\" twice"},
      {"a key twice, once escaped", replaced("\"state\": ", "\"state\": \"ended\", \"st\\u0061te\": "),
       "key \"state\" twice"},
      // A surrogate escape is half of a pair or nothing.
      {"a high surrogate before plain text", replaced("VCore", "VC\\ud83dore"), "lone surrogate"},
      {"a high surrogate at the text's end", replaced("VCore", "VCore\\uD83D"), "lone surrogate"},
      {"a high surrogate before another", replaced("VCore", "VC\\ud83d\\ud83dore"), "lone surrogate"},
      {"a high surrogate before another escape", replaced("VCore", "VC\\ud83d\\u0041ore"), "lone surrogate"},
      {"a high surrogate before \\n", replaced("VCore", "VC\\ud83d\\nore"), "lone surrogate"},
      {"a lone low surrogate", replaced("VCore", "VC\\ude00ore"), "lone surrogate"},
      {"a pair the wrong way round", replaced("VCore", "VC\\ude00\\ud83dore"), "lone surrogate"},
      {"a lone surrogate in a key", replaced("\"state\"", "\"state\\udfff\""), "lone surrogate"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string summary;
    std::string error;
    EXPECT_FALSE(tools::SummariseStatus(row.json, &summary, &error));
    // Matching a part of the error makes sure the file was refused for the damage meant and not
    // for something else.
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
  std::string summary;
  std::string error;
  // The undamaged file passes, so the refusals above come from the damage alone.
  EXPECT_TRUE(tools::SummariseStatus(good, &summary, &error)) << error;
  // Both halves of a pair make one character.
  JsonValue root;
  // Hex digits may be in either case. D83D gives 3D as the upper ten bits and DE00 gives 200 as
  // the lower ten; with 10000 added that is U+1F600, in UTF-8 the bytes f0 9f 98 80.
  ASSERT_TRUE(tools::ParseJson(replaced("VCore", "VC\\ud83d\\uDE00ore"), &root, &error)) << error;
  EXPECT_EQ(root.Find("powerItems")->Find("items")->items.at(0).Find("name")->text, "VC\xf0\x9f\x98\x80ore");
}

// What a file holds reaches the terminal without a character the terminal
// would act on: the C0 controls but newline and tab, DEL and the C1
// controls are shown escaped, in the summary, in its errors and in --json.
TEST(StatusSummaryTest, ShowsControlCharactersFromTheFileEscaped) {
  struct Row {
    const char* name;
    std::string text;  // as JSON, in the file
    std::string shown;
  };
  const Row rows[] = {
      {"a terminal title and a clear screen", "\\u001b]0;owned\\u0007\\u001b[2J", "\\u001b]0;owned\\u0007\\u001b[2J"},
      {"carriage return and backspace", "a\\rb\\bc", "a\\u000db\\u0008c"},
      {"DEL, escaped and raw", "a\\u007fb\x7f", "a\\u007fb\\u007f"},
      {"C1 CSI, escaped and raw", "a\\u009b2Jb\xc2\x9b", "a\\u009b2Jb\\u009b"},
      {"the edges of C1", "\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
      {"newline and tab pass", "a\\tb\\nc", "a\tb\nc"},
      {"other text passes", "Spannung \xc3\xa4 \xe2\x80\xa6 \xf0\x9f\x98\x80", "Spannung \xc3\xa4 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
  };
  // Looks at the bytes as a terminal would get them. In UTF-8 a C1 control is c2 followed by 80 to
  // 9f, so c2 a0, the no-break space, passes.
  const auto hasControl = [](const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
      // As a signed char, a byte from 0x80 up would be negative and count as below 0x20, which
      // would report every accented letter as a control.
      const unsigned char c = static_cast<unsigned char>(out[i]);
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
      if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F) return true;
    }
    return false;
  };
  StatusModel model;
  model.SetStart(StartFacts{});
  const std::string good = model.ToJson();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string json = good;
    // A default start has an empty version, and this is how the file spells it. The row's text
    // goes in raw, so its escapes are read as JSON escapes.
    const std::string version = "\"version\": \"\"";
    json.replace(json.find(version), version.size(), "\"version\": \"" + row.text + "\"");
    std::string summary;
    std::string error;
    ASSERT_TRUE(tools::SummariseStatus(json, &summary, &error)) << error;
    EXPECT_NE(summary.find("Railmind " + row.shown + ", started"), std::string::npos) << summary;
    EXPECT_FALSE(hasControl(summary)) << summary;
    // --json: the same value, every control escaped.
    const std::string printed = tools::StatusJsonForTerminal(json);
    EXPECT_FALSE(hasControl(printed)) << printed;
    JsonValue a = Parse(json);
    JsonValue b = Parse(printed);
    // Escaping may change only the spelling: both files must decode to the same version, controls
    // included.
    EXPECT_EQ(a.Find("version")->text, b.Find("version")->text);
  }
  // A file with carriage returns between its values prints without them.
  std::string crlf;
  // Puts a carriage return before every newline of the good file, as a file with Windows line ends
  // has it.
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(tools::StatusJsonForTerminal(crlf), good);
  // An error that quotes the file quotes it escaped.
  std::string json = good;
  // The 8 is the length of the word format with its quotes. The replacement ends in a key without
  // a value, and the rest of the original line, the colon and the 1, becomes that value. The
  // result is valid but for the key that occurs twice.
  json.replace(json.find("\"format\""), 8, "\"format\": 1, \"\\u001b[2J\": 0, \"\\u001b[2J\"");
  std::string summary;
  std::string error;
  EXPECT_FALSE(tools::SummariseStatus(json, &summary, &error));
  // The reader decodes the key to a real escape character, so the error has to escape it again
  // before quoting it.
  EXPECT_NE(error.find("key \"\\u001b[2J\" twice"), std::string::npos) << error;
  EXPECT_FALSE(hasControl(error)) << error;
}

// Whether Railmind runs decides first: the file of an ended Railmind is shown
// when it can be, and neither a missing nor a damaged one changes the "not
// running" answer.
TEST(StatusSummaryTest, TheExitCodeOfStatus) {
  using tools::StatusFileState;
  struct Row {
    bool running;
    StatusFileState file;
    int expected;
  };
  // With Railmind running, the state of the file decides: 0 when shown, and a code of its own for
  // a missing and for a damaged file. The three rows where it is not running all expect 3.
  const Row rows[] = {
      {true, StatusFileState::kShown, 0},     {true, StatusFileState::kMissing, tools::kExitNoStatusFile},
      {true, StatusFileState::kNotValid, tools::kExitStatusNotValid},
      {false, StatusFileState::kShown, 3},    {false, StatusFileState::kMissing, 3},
      {false, StatusFileState::kNotValid, 3},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, tools::StatusExitCode(row.running, row.file))
        << "running " << row.running << ", file " << static_cast<int>(row.file);
  }
}

}  // namespace
}  // namespace railmind::status
