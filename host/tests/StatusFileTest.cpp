// The status file as the real main form writes it: after the start, each
// suspend and each resume, over an in-memory firmware and file system, read
// back with railmind-ctl's own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "host/Main.h"
#include "host/StatusHook.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/HostPlatform.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ProcessState.h"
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

class StatusFileTest : public testing::FreshProcessTest {
 protected:
  void SetUp() override {
    host_.folders.folders[platform::kCsidlCommonAppData] = Path({L"", L"ProgramData"});
    host_.folders.folders[platform::kCsidlLocalAppData] = Path({L"", L"home", L"u", L"state"});
    files_.AddFolder(Path({L"", L"ProgramData"}));
    files_.AddFolder(Path({L"", L"home", L"u", L"state"}));
    host_.service.FailWith(platform::kErrorFileNotFound);
  }
  void TearDown() override { MainForm = nullptr; }

  void BuildBoard(const std::string& longName = "") {
    acpi_->AddGroup(14, {
                           NumberRecord(kVCore, longName.empty() ? "VCore" : longName, 0, 10, 800, 5, 100),
                           NumberRecord(kMode, "Mode", 0, 0, 0, 1, 2),
                           NumberRecord(kLate, "Late", 0, 7, 0, 1, 20),
                       });
  }

  void Start() {
    bound_ = std::make_unique<testing::ScopedFakeAcpiBinding>(*acpi_);
    form_ = std::make_unique<TMainForm>(nullptr);
    MainForm = form_.get();
    form_->StartUp();
  }
  // A fresh firmware, form and process for the next row of a table.
  void Fresh() {
    form_.reset();
    bound_.reset();
    MainForm = nullptr;
    acpi_.reset();  // the fake of the process is the last one made
    acpi_ = std::make_unique<testing::FakeAcpi>();
    testing::ResetProcessState();
  }
  void Power(uintptr_t event) { form_->OnMessage(platform::kWmPowerBroadcast, event, 0); }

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
  std::vector<std::wstring> StatusTraces() const {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : host_.traces.Lines())
      if (line.rfind(L"Status file ", 0) == 0) lines.push_back(line);
    return lines;
  }
  std::vector<std::pair<uint32_t, uint32_t>> WriteBacks() const {
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto& call : acpi_->CallsTo("AcpiSetItem"))
      if (call.words[2] == 2) writes.push_back({call.words[0], call.words[1]});
    return writes;
  }

  std::unique_ptr<testing::FakeAcpi> acpi_ = std::make_unique<testing::FakeAcpi>();
  testing::MemoryFileSystem files_;
  testing::HostPlatform host_{files_};
  std::unique_ptr<testing::ScopedFakeAcpiBinding> bound_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(StatusFileTest, StartWritesTheFactsOfTheStart) {
  BuildBoard();
  Start();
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
    Fresh();
    host_.registry = testing::FakeRegistry();
    if (row.setting) host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {10, 0, 0, 0});
    if (row.policy) host_.registry.SetValue(L"Software\\Policies\\Railmind", L"SettleSeconds", {20, 0, 0, 0});
    BuildBoard();
    Start();
    const JsonValue status = Status();
    const JsonValue* settings = status.Find("settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->items.size(), 1u);
    EXPECT_EQ(settings->items[0].Find("name")->text, "SettleSeconds");
    EXPECT_EQ(settings->items[0].Find("value")->integer, row.value);
    EXPECT_EQ(settings->items[0].Find("source")->text, row.source);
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
    Fresh();
    BuildBoard();
    Start();
    Power(4);
    EXPECT_EQ(Status().Find("state")->text, "suspended");
    row.fault(*acpi_);
    // The board lost its settings in sleep.
    acpi_->SetValue(kVCore, 50);
    acpi_->SetValue(kLate, 15);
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

TEST_F(StatusFileTest, AnItemNeverReadIsSkipped) {
  BuildBoard();
  acpi_->FailGetItemAlways();
  Start();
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
  Start();
  for (uint32_t cycle = 0; cycle < 25; ++cycle) {
    // Cycle n keeps value n in VCore, so each resume can be told apart.
    acpi_->KeepOnWrite(kVCore, cycle);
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
    Fresh();
    host_.traces.Clear();
    files_.beginReplaceFailure = unwritable ? platform::kErrorAccessDenied : platform::kSuccess;
    BuildBoard();
    Start();
    Power(4);
    acpi_->SetValue(kVCore, 99);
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
  acpi_->KeepOnWrite(kVCore, 1);
  Start();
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
