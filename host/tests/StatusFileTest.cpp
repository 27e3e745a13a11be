// The status file as the real main form writes it: after the start, each
// suspend and each resume, over an in-memory firmware and file system, read
// back with railmind-ctl's own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "host/Main.h"
#include "host/StatusHook.h"
#include "host/tests/MainFormFixture.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlatformDoubles.h"
#include "tools/JsonReader.h"

namespace railmind {
namespace {

using testing::NumberRecord;
using tools::JsonValue;

constexpr uint32_t kVCore = 0x00060020;
constexpr uint32_t kMode = 0x00060022;
constexpr uint32_t kLate = 0x0006002E;

std::wstring Path(std::initializer_list<const wchar_t*> parts) {
  std::wstring path;
  for (const wchar_t* part : parts) {
    if (!path.empty()) path += platform::kPathSeparatorW;
    path += part;
  }
  return path;
}

class StatusFileTest : public testing::FormFixture<testing::MemoryFileSystem> {
 protected:
  void RowStarts() override {
    FormFixture::RowStarts();
    host_.folders.folders[platform::kCsidlCommonAppData] = Path({L"", L"ProgramData"});
    host_.folders.folders[platform::kCsidlLocalAppData] = Path({L"", L"home", L"u", L"state"});
    files_.AddFolder(Path({L"", L"ProgramData"}));
    files_.AddFolder(Path({L"", L"home", L"u", L"state"}));
  }

  // Three power items in group 14: early, the mode entry, late.
  void BuildBoard(const std::string& longName = "") {
    run_->acpi->AddGroup(14, {
                                 NumberRecord(kVCore, longName.empty() ? "VCore" : longName, 0, 10, 800, 5, 100),
                                 NumberRecord(kMode, "Mode", 0, 0, 0, 1, 2),
                                 NumberRecord(kLate, "Late", 0, 7, 0, 1, 20),
                             });
  }

  std::wstring StatusPath() const {
    return Path({L"", L"home", L"u", L"state", status::kStatusFolderName, status::kStatusFileName});
  }
  // The file as written last, parsed; fails the test when it is not JSON.
  JsonValue Status() const {
    JsonValue value;
    const auto bytes = files_.File(StatusPath());
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return value;
    std::string error;
    EXPECT_TRUE(tools::ParseJson(std::string(bytes->begin(), bytes->end()), &value, &error)) << error;
    return value;
  }
  std::vector<std::wstring> StatusTraces() const { return TracesStartingWith(L"Status file "); }
};

TEST_F(StatusFileTest, StartWritesTheFactsOfTheStart) {
  BuildBoard();
  StartForm();
  const JsonValue status = Status();
  EXPECT_EQ(status.Find("format")->integer, 1);
  EXPECT_EQ(status.Find("state")->text, "running");
  EXPECT_EQ(status.Find("started")->text.size(), 20u);  // 2026-12-14T21:48:15Z
  const JsonValue* items = status.Find("powerItems")->Find("items");
  ASSERT_EQ(items->items.size(), 3u);
  EXPECT_EQ(items->items[0].Find("name")->text, "VCore");
  EXPECT_EQ(items->items[0].Find("id")->integer, kVCore);
  EXPECT_EQ(status.Find("powerItems")->Find("count")->integer, 3);
  EXPECT_EQ(status.Find("resumes")->items.size(), 0u);
  // No install folder in this registry: the library was never loaded, and
  // the file says why.
  EXPECT_EQ(status.Find("cpuRatio")->Find("takesPart")->boolean, false);
  EXPECT_TRUE(StatusTraces().empty());
  // Written through the atomic replacement, its folder made the user's own.
  EXPECT_EQ(files_.OpenReplacements(), 0);
  EXPECT_FALSE(files_.removeAbandonedCalls.empty());
  EXPECT_TRUE(files_.HasFolder(Path({L"", L"home", L"u", L"state", status::kStatusFolderName})));
}

// A start that waits (on the firmware lock, or on a person at a start-up
// box) shows as starting meanwhile, not as nothing or a former run.
TEST_F(StatusFileTest, TheFileSaysStartingWhileTheStartWaits) {
  // No group 14: the board's box opens during the start.
  std::vector<std::string> seenAtLock;
  host_.locks.onChange = [&](bool held) {
    if (held) seenAtLock.push_back(Status().Find("state")->text);
  };
  testing::ModalMessageBoxes boxes;
  std::vector<std::string> seenAtBox;
  boxes.whileOpen = [&] { seenAtBox.push_back(Status().Find("state")->text); };
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride(boxes);
  StartForm();
  ASSERT_FALSE(seenAtLock.empty());
  EXPECT_EQ(seenAtLock.front(), "starting") << "the first sequence takes the lock";
  ASSERT_FALSE(seenAtBox.empty());
  EXPECT_EQ(seenAtBox.front(), "starting");
  host_.locks.onChange = nullptr;
  EXPECT_EQ(Status().Find("state")->text, "running");
}

// Each setting of the start and where it came from: a policy, Railmind's own
// key, or nothing (the default).
TEST_F(StatusFileTest, StartNamesEachSettingsSource) {
  struct Row {
    const char* name;
    bool policy;
    bool setting;
    int64_t value;
    const char* source;
  };
  const Row rows[] = {
      {"neither", false, false, 0, "default"},
      {"setting", false, true, 10, "setting"},
      {"policy over setting", true, true, 20, "policy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.registry = testing::FakeRegistry();
    if (row.setting) host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {10, 0, 0, 0});
    if (row.policy) host_.registry.SetValue(L"Software\\Policies\\Railmind", L"SettleSeconds", {20, 0, 0, 0});
    BuildBoard();
    StartForm();
    const JsonValue status = Status();
    const JsonValue* settings = status.Find("settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->items.size(), 3u) << "every setting of the table, in its order";
    EXPECT_EQ(settings->items[0].Find("name")->text, "SettleSeconds");
    EXPECT_EQ(settings->items[0].Find("value")->integer, row.value);
    EXPECT_EQ(settings->items[0].Find("source")->text, row.source);
    EXPECT_EQ(settings->items[1].Find("name")->text, "Notify");
    EXPECT_EQ(settings->items[1].Find("source")->text, "default");
    // Each setting on its own: the others stay at their defaults.
    EXPECT_EQ(settings->items[2].Find("name")->text, "CarryUnannouncedSleep");
    EXPECT_EQ(settings->items[2].Find("value")->integer, 0);
    EXPECT_EQ(settings->items[1].Find("source")->text, "default");
  }
}

TEST_F(StatusFileTest, EachCycleAddsItsOutcome) {
  struct Row {
    const char* name;
    void (*fault)(testing::FakeAcpi&);
    bool whole;
    std::vector<std::string> outcomes;  // per issue, in order
  };
  const Row rows[] = {
      {"clean cycle", [](testing::FakeAcpi&) {}, true, {}},
      {"an item differs", [](testing::FakeAcpi& a) { a.KeepOnWrite(kVCore, 77); }, false, {"differs"}},
      {"an item fails", [](testing::FakeAcpi& a) { a.FailSetItemOf(kLate); }, false, {"failed"}},
      {"differs and fails", [](testing::FakeAcpi& a) {
         a.KeepOnWrite(kVCore, 77);
         a.FailSetItemOf(kLate);
       }, false, {"differs", "failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    BuildBoard();
    StartForm();
    Power(4);
    EXPECT_EQ(Status().Find("state")->text, "suspended");
    row.fault(*run_->acpi);
    // The board lost its settings in sleep.
    run_->acpi->SetValue(kVCore, 50);
    run_->acpi->SetValue(kLate, 15);
    Power(18);
    const JsonValue status = Status();
    EXPECT_EQ(status.Find("state")->text, "running");
    ASSERT_EQ(status.Find("resumes")->items.size(), 1u);
    const JsonValue& resume = status.Find("resumes")->items[0];
    EXPECT_EQ(resume.Find("whole")->boolean, row.whole);
    ASSERT_EQ(resume.Find("issues")->items.size(), row.outcomes.size());
    for (size_t i = 0; i < row.outcomes.size(); ++i) {
      const JsonValue& issue = resume.Find("issues")->items[i];
      EXPECT_EQ(issue.Find("outcome")->text, row.outcomes[i]);
      if (row.outcomes[i] == "differs") {
        EXPECT_EQ(issue.Find("readBack")->integer, 77);
        EXPECT_EQ(issue.Find("id")->integer, kVCore);
      } else {
        EXPECT_EQ(issue.Find("readBack")->kind, JsonValue::Kind::kNull);
      }
    }
    EXPECT_EQ(resume.Find("differ")->integer, row.outcomes.size() > 0 && row.outcomes[0] == "differs" ? 1 : 0);
    EXPECT_EQ(resume.Find("settle")->kind, JsonValue::Kind::kNull);
  }
}

// The last cycle per item, from the resume's outcome: each value with the
// board's text (VCore's index n reads 800 + 5n), and an item never read with
// no value at all.
TEST_F(StatusFileTest, TheLastCycleListsEveryItemWithTheBoardsTexts) {
  BuildBoard();
  run_->acpi->FailGetItemOf(kLate);
  StartForm();
  const JsonValue started = Status();
  const auto& carried = started.Find("powerItems")->Find("items")->items;
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(carried[0].Find("startValue")->integer, 10);
  EXPECT_EQ(carried[0].Find("startValueText")->text, "850");
  EXPECT_EQ(carried[2].Find("startValue")->kind, JsonValue::Kind::kNull) << "never read";
  EXPECT_EQ(started.Find("lastCycle")->kind, JsonValue::Kind::kNull);

  Power(4);
  run_->acpi->KeepOnWrite(kVCore, 77);
  run_->acpi->SetValue(kMode, 1);
  Power(18);
  const JsonValue status = Status();
  const JsonValue* cycle = status.Find("lastCycle");
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(cycle->Find("itemCount")->integer, 3);
  struct Expected {
    const char* name;
    const char* outcome;
    int64_t suspend, written, readBack;  // -1: null
    const char* readBackText;            // null: JSON null
  };
  const Expected expected[] = {
      {"VCore", "differs", 10, 10, 77, "1185"},
      {"Mode", "came back", 0, 0, 0, "0"},
      {"Late", "skipped", -1, -1, -1, nullptr},
  };
  const auto& rows = cycle->Find("items")->items;
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(rows[i].Find("name")->text, want.name);
    EXPECT_EQ(rows[i].Find("outcome")->text, want.outcome);
    const std::pair<const char*, int64_t> values[] = {
        {"suspend", want.suspend}, {"written", want.written}, {"readBack", want.readBack}};
    for (const auto& [key, value] : values) {
      if (value < 0) {
        EXPECT_EQ(rows[i].Find(key)->kind, JsonValue::Kind::kNull) << key;
      } else {
        EXPECT_EQ(rows[i].Find(key)->integer, value) << key;
      }
    }
    if (want.readBackText == nullptr) {
      EXPECT_EQ(rows[i].Find("readBackText")->kind, JsonValue::Kind::kNull);
    } else {
      EXPECT_EQ(rows[i].Find("readBackText")->text, want.readBackText);
    }
    EXPECT_EQ(rows[i].Find("settle")->kind, JsonValue::Kind::kNull) << "the check is off";
  }
  EXPECT_EQ(rows[0].Find("writtenText")->text, "850");
}

TEST_F(StatusFileTest, AnItemNeverReadIsSkipped) {
  BuildBoard();
  run_->acpi->FailGetItemAlways();
  StartForm();
  Power(4);
  Power(18);
  const JsonValue status = Status();
  ASSERT_EQ(status.Find("resumes")->items.size(), 1u);
  const JsonValue& resume = status.Find("resumes")->items[0];
  EXPECT_EQ(resume.Find("skipped")->integer, 3);
  ASSERT_EQ(resume.Find("issues")->items.size(), 3u);
  EXPECT_EQ(resume.Find("issues")->items[0].Find("outcome")->text, "skipped");
}

TEST_F(StatusFileTest, TwentyFiveCyclesKeepTheLastTwenty) {
  BuildBoard();
  StartForm();
  for (uint32_t cycle = 0; cycle < 25; ++cycle) {
    // Cycle n keeps value n in VCore, so each resume can be told apart.
    run_->acpi->KeepOnWrite(kVCore, cycle);
    Power(4);
    Power(18);
  }
  const JsonValue status = Status();
  EXPECT_EQ(status.Find("resumeCount")->integer, 25);
  const auto& resumes = status.Find("resumes")->items;
  ASSERT_EQ(resumes.size(), status::kMaxResumes);
  EXPECT_EQ(resumes.front().Find("issues")->items.at(0).Find("readBack")->integer, 5);
  EXPECT_EQ(resumes.back().Find("issues")->items.at(0).Find("readBack")->integer, 24);
}

TEST_F(StatusFileTest, AnUnwritableFolderIsTracedOnceAndChangesNothingElse) {
  // The same cycle with a writable and an unwritable status folder.
  std::vector<std::pair<uint32_t, uint32_t>> writes[2];
  for (int unwritable = 0; unwritable < 2; ++unwritable) {
    SCOPED_TRACE(unwritable ? "unwritable" : "writable");
    NextRow();
    host_.traces.Clear();
    files_.beginReplaceFailure = unwritable ? platform::kErrorAccessDenied : platform::kSuccess;
    BuildBoard();
    StartForm();
    Power(4);
    run_->acpi->SetValue(kVCore, 99);
    Power(18);
    Power(4);
    Power(18);
    writes[unwritable] = WriteBacks();
    // The profiles are written through the same file system: they fail too,
    // with their own trace; the status file's is traced once.
    EXPECT_EQ(StatusTraces().size(), unwritable ? 1u : 0u);
    if (unwritable) {
      EXPECT_EQ(StatusTraces()[0], L"Status file " + StatusPath() + L": not written (error 5)");
    }
  }
  EXPECT_EQ(writes[0], writes[1]);
  EXPECT_FALSE(writes[0].empty());
}

TEST_F(StatusFileTest, VeryLongNamesStayWithinTheBound) {
  BuildBoard(std::string(2000, 'N') + "\x01\"\\");
  run_->acpi->KeepOnWrite(kVCore, 1);
  StartForm();
  for (int cycle = 0; cycle < 25; ++cycle) {
    Power(4);
    Power(18);
  }
  const auto bytes = files_.File(StatusPath());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_LE(bytes->size(), status::kStatusFileMaxBytes);
  const JsonValue status = Status();
  EXPECT_EQ(status.Find("powerItems")->Find("items")->items[0].Find("name")->text.size(), status::kMaxNameChars);
  EXPECT_EQ(status.Find("resumes")->items.size(), status::kMaxResumes);
}

}  // namespace
}  // namespace railmind
