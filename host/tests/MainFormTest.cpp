// The main form's power-event rules, start sequence and close request, over
// an in-memory firmware, a scripted service and in-memory OS services.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "firmware/FirmwareVocabulary.h"
#include "host/Application.h"
#include "host/EntryPoint.h"
#include "host/Main.h"
#include "platform/FileSystem.h"
#include "platform/MachineLock.h"
#include "platform/Path.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "settings/CPURatioManager.h"
#include "settings/SettleCheck.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/FakePipeTransport.h"
#include "tests/support/HostPlatform.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::FakeAcpi;
using testing::NumberRecord;

constexpr uint32_t kAppData = platform::kCsidlCommonAppData;
constexpr uint32_t kRatioId = 0x00060013u;

// Windows that only record what is done to them.
class FakeWindowSystem : public platform::WindowSystem {
 public:
  // The caller owns the window and the fake system keeps a plain pointer to it. `owner` is a plain
  // pointer back, so the system has to outlive its windows.
  struct FakeWindow : platform::Window {
    FakeWindowSystem* owner;
    std::wstring className;
    uint32_t exStyle;
    bool closed = false;
    bool hidden = false;
    bool registered = false;
    uint32_t GetExStyle() override { return exStyle; }
    void SetExStyle(uint32_t style) override { exStyle = style; }
    void SetWindowPosHidden() override { hidden = true; }
    void Hide() override { hidden = true; }
    bool IsVisible() override { return false; }
    // Closing leaves the object in place, so `closed` can be read afterwards. The entry in the
    // shared list shows where the close came among the timer and registration calls.
    void Close() override {
      closed = true;
      owner->calls.push_back(className + L" close");
    }
    // The call is listed whether or not it succeeds; `registered` tells the outcome. With
    // suspendResumeAvailable false the caller gets kErrorNotSupported and has to go on without the
    // registration.
    platform::Status RegisterSuspendResumeNotification() override {
      owner->calls.push_back(className + L" register");
      registered = owner->suspendResumeAvailable;
      return registered ? platform::kSuccess : platform::kErrorNotSupported;
    }
    void UnregisterSuspendResumeNotification() override {
      owner->calls.push_back(className + L" unregister");
      registered = false;
    }
    // Nothing fires by itself: the delay is noted, and a test delivers the timer message by hand.
    // Starting a running id again replaces its delay.
    platform::Status StartTimer(uintptr_t id, uint32_t delayMs) override {
      owner->calls.push_back(className + L" timer " + std::to_wstring(id) + L" " + std::to_wstring(delayMs));
      timers[id] = delayMs;
      return platform::kSuccess;
    }
    // Listed even when no such timer runs, so a needless stop shows up wherever the whole list is
    // compared.
    void StopTimer(uintptr_t id) override {
      owner->calls.push_back(className + L" stop timer " + std::to_wstring(id));
      timers.erase(id);
    }
    std::map<uintptr_t, uint32_t> timers;  // running: id -> delay
  };

  platform::ErrorOr<std::unique_ptr<platform::Window>> CreateTopLevelWindow(const platform::WindowOptions& options,
                                                                            platform::MessageHandler* handler) override {
    // Noted before the failure is decided, so a refused window is in `created` as well. The
    // refusal is for the main form's class alone; a window of another class is still made.
    created.push_back({options.ClassName, options.Caption, options.ExStyle});
    if (failCreation && std::wstring(options.ClassName) == L"TMainForm") return platform::kErrorAccessDenied;
    auto window = std::make_unique<FakeWindow>();
    window->owner = this;
    window->className = options.ClassName;
    window->exStyle = options.ExStyle;
    // Keyed by class name, so a second window of the same class takes the first one's place. Both
    // maps hold plain pointers that are good only while the form and its window live.
    windows[window->className] = window.get();
    handlers[window->className] = handler;
    return std::unique_ptr<platform::Window>(std::move(window));
  }
  int RunMessageLoop() override {
    // Hands the queued messages over and returns at once, so the entry point can run to its end in
    // a test. The queue is not emptied, and `loops` shows whether the loop was entered at all.
    ++loops;
    for (const auto& m : queued) handlers[L"TMainForm"]->OnMessage(m.first, m.second, 0);
    return 0;
  }
  void QuitMessageLoop(int) override {}
  platform::Status SendToWindow(const wchar_t*, const wchar_t*, uint32_t, uintptr_t, intptr_t, uint32_t) override {
    return platform::kErrorFileNotFound;
  }

  struct Created {
    std::wstring className, caption;
    uint32_t exStyle;
  };
  std::vector<Created> created;
  std::map<std::wstring, FakeWindow*> windows;
  std::map<std::wstring, platform::MessageHandler*> handlers;
  std::vector<std::pair<uint32_t, uintptr_t>> queued;  // delivered by RunMessageLoop
  bool failCreation = false;
  bool suspendResumeAvailable = true;  // false: an older system, or the call fails
  std::vector<std::wstring> calls;     // registrations and closes, in order
  int loops = 0;
};

// Folders and whole files in memory.
class RecordingFileSystem : public platform::FileSystem {
 public:
  platform::Status CreateDirectoryA(const char* path) override {
    folders.push_back(path);
    return platform::kSuccess;
  }
  platform::Status CreateDirectoryW(const wchar_t* path) override {
    std::string narrow;
    // Each character is cut to one byte, which keeps a path intact only while it is plain ASCII.
    // Both variants end in the same list, so a test need not know which one was called.
    for (const wchar_t* p = path; *p; ++p) narrow.push_back(static_cast<char>(*p));
    return CreateDirectoryA(narrow.c_str());
  }
  class File : public platform::ReplacementFile {
   public:
    File(RecordingFileSystem* fs, std::wstring path) : fs_(fs), path_(std::move(path)) {}
    platform::Status Write(const void* data, uint32_t size) override {
      const auto* bytes = static_cast<const uint8_t*>(data);
      // Collected in the object until Commit, so a file dropped without Commit leaves `files` as
      // it was. A later Commit to the same path replaces the earlier content.
      content_.insert(content_.end(), bytes, bytes + size);
      return platform::kSuccess;
    }
    platform::Status Commit() override {
      fs_->files[path_] = content_;
      return platform::kSuccess;
    }

   private:
    RecordingFileSystem* fs_;
    std::wstring path_;
    std::vector<uint8_t> content_;
  };
  platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> BeginReplace(const wchar_t* path) override {
    return std::unique_ptr<platform::ReplacementFile>(std::make_unique<File>(this, path));
  }
  std::vector<std::string> folders;
  std::map<std::wstring, std::vector<uint8_t>> files;
};

class FakeSingleInstance : public platform::SingleInstance {
 public:
  // Set before the claim is made. The name is recorded for either answer, and kAlreadyRunning
  // brings the error kErrorAlreadyExists with it.
  platform::InstanceClaim result = platform::InstanceClaim::kFirst;
  std::vector<std::wstring> names;
  platform::InstanceClaimResult Claim(const wchar_t* name) override {
    names.push_back(name);
    return {result, result == platform::InstanceClaim::kAlreadyRunning ? platform::kErrorAlreadyExists
                                                                         : platform::kSuccess};
  }
};

struct BoardOptions {
  // Tests fill these in by position: {false, true, true} is 258 unusable, 257 present, group 14
  // present. Both items live in group 14 and vanish with it, whatever the first two say.
  bool item258Usable = true;
  bool item257Present = false;
  bool group14 = true;
};

class MainFormTest : public testing::FreshProcessTest {
 protected:
  // One row of a table (or one test): a fresh process state, its own
  // firmware, binding and form, and the test's shared doubles back to how a
  // row starts. The form is gone with it.
  class FormRun {
   public:
    // The members exist by now, with a fresh firmware in `acpi`. RowStarts is called on a complete
    // test object, from SetUp or NextRow, so a derived class's override is reached; run_ does not
    // point to this new row yet.
    explicit FormRun(MainFormTest& test) {
      testing::ResetProcessState();
      test.RowStarts();
    }
    ~FormRun() {
      // The global goes first, so that nothing finds a dying form through it, then the form while
      // the firmware is still bound, then the binding, which was made on `acpi`. `acpi` is
      // destroyed last, being declared before the others.
      MainForm = nullptr;
      form.reset();
      bound.reset();
    }
    FormRun(const FormRun&) = delete;
    FormRun& operator=(const FormRun&) = delete;

    std::unique_ptr<FakeAcpi> acpi = std::make_unique<FakeAcpi>();
    // BuildBoard reads these two, so a test changes them before that call. A new row brings the
    // defaults back.
    bool group3 = true;
    uint32_t selectorPositions = 2;
    std::unique_ptr<testing::ScopedFakeAcpiBinding> bound;
    std::unique_ptr<TMainForm> form;
  };

  void SetUp() override { run_ = std::make_unique<FormRun>(*this); }
  void TearDown() override { run_.reset(); }

  // The next row of a table: the last row's form and firmware go first.
  void NextRow() {
    // Emptied before the new row is made. With the assignment alone, the new row would reset the
    // process state while the old form still lived, and the old row's destructor would then clear
    // the global after the new row had begun.
    run_.reset();
    run_ = std::make_unique<FormRun>(*this);
  }

  // What every row starts from in the doubles the rows share.
  virtual void RowStarts() {
    host_.folders.folders[kAppData] = L"/ProgramData";
    // A reply set by one row does not reach the next, so a row sets its own after NextRow. Files,
    // traces, boxes and lock waits are not reset here; a test that compares them per row has to
    // clear them.
    host_.service.FailWith(platform::kErrorFileNotFound);  // no service unless a test starts one
    host_.events.events.clear();
  }

  void BuildBoard(const BoardOptions& options) {
    // After the id and the name come the attribute, the position, the base value, the step and the
    // number of positions. VCore at position 10 thus stands for 800 + 10 * 5 = 850, the figure in
    // the event texts. The first five are the power entries; the last is item 258, which is 0x102
    // in the low half of its id.
    std::vector<testing::FakeRecord> power = {
        NumberRecord(0x00060020, "VCore", 0, 10, 800, 5, 100),  // early
        NumberRecord(0x00060022, "Mode", 0, 0, 0, 1, 2),        // mode position 0
        NumberRecord(0x00060023, "Alt", 0, 3, 0, 1, 8),         // mode position 1
        NumberRecord(0x00060025, "Freq", 0, 4, 100, 1, 50),     // mode position 2
        NumberRecord(0x0006002E, "Late", 0, 7, 0, 1, 20),       // late
        NumberRecord(0x00060102, "Ratio258", options.item258Usable ? 0 : kAttributeLeaveAlone, 0, 0, 1, 2),
    };
    // 0x101 is 257. An item that is absent and one marked kAttributeLeaveAlone both count as not
    // usable.
    if (options.item257Present) power.push_back(NumberRecord(0x00060101, "Ratio257", 0, 0, 0, 1, 2));
    if (options.group14) run_->acpi->AddGroup(14, power);
    // Independent of group 14: a board without power items can still have the ratio item. Whether
    // the ratio takes part then hangs on items 257 and 258.
    if (run_->group3) {
      run_->acpi->AddGroup(3, {NumberRecord(kRatioId, "CPU Ratio", 0, 30, 0, 1, 64),
                               NumberRecord(kRatioSelectorId, "Selector", 0, 0, 0, 1, run_->selectorPositions)});
    }
  }

  // Runs the start sequence on a form that has no window of its own.
  void Start() {
    // The binding has to stand before StartUp, which reads the firmware. The null argument gives a
    // form without a window, so messages go straight to OnMessage.
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
    // Forgets the start's own calls, so later counts cover what the test does next. Lock marks
    // count from the beginning of the journal and would no longer fit it after this.
    run_->acpi->ClearJournal();
  }

  void Send(uint32_t message, uintptr_t wParam) { run_->form->OnMessage(message, wParam, 0); }
  void Power(uintptr_t event) { Send(platform::kWmPowerBroadcast, event); }

  // (id, value) of every write-back (mode 2), in order.
  std::vector<std::pair<uint32_t, uint32_t>> WriteBacks() const {
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // The words of a call are the id, the value and the mode. Writes in another mode are left out,
    // so these counts say nothing about them.
    for (const auto& call : run_->acpi->CallsTo("AcpiSetItem"))
      if (call.words[2] == 2) writes.push_back({call.words[0], call.words[1]});
    return writes;
  }
  size_t RatioReads() const {
    size_t reads = 0;
    for (const auto& call : run_->acpi->CallsTo("AcpiGetItem")) reads += call.words[0] == kRatioId;
    return reads;
  }

  // Has to stay above host_, which is built with it; members are constructed in the order of their
  // declaration.
  RecordingFileSystem files_;
  testing::HostPlatform host_{files_};
  std::unique_ptr<FormRun> run_;
};

// 4 is the suspend; 6, 7 and 18 are resumes, and the first of them uses the snapshot up. In {4,
// 18, 7} the 7 finds nothing to restore, while {4, 7, 4, 18} gives two rounds. 5 and 10 in between
// neither restore nor cancel.
TEST_F(MainFormTest, PowerEventSequencesWriteBackOnlyOnTheFirstResumeAfterASuspend) {
  struct Row {
    const char* name;
    std::vector<uintptr_t> events;
    size_t restores;  // rounds of write-backs of the five power entries
  };
  const Row rows[] = {
      {"resume without suspend", {18}, 0},
      {"resume 7 without suspend", {7}, 0},
      {"suspend then 18 then 7", {4, 18, 7}, 1},
      {"suspend then 6", {4, 6}, 1},
      {"two cycles", {4, 7, 4, 18}, 2},
      {"unknown events ignored", {4, 5, 10, 18}, 1},
      {"suspend only", {4}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BuildBoard({});
    Start();
    for (uintptr_t event : row.events) Power(event);
    // Each round writes the early entry, the mode entry, one alternative, the
    // late entry, and the two ratio positions with the closing repeat.
    size_t powerWrites = 0;
    size_t ratioWrites = 0;
    // Whatever is not the ratio item counts as power, so a selector written in mode 2 would push
    // that count over 4 per round. Two rounds come to 8 power and 6 ratio writes.
    for (const auto& write : WriteBacks()) (write.first == kRatioId ? ratioWrites : powerWrites) += 1;
    EXPECT_EQ(powerWrites, 4 * row.restores);
    EXPECT_EQ(ratioWrites, 3 * row.restores);
    NextRow();
  }
}

// The second suspend replaces the snapshot of the first: 11 is forgotten and 12 is kept, and 12
// then overwrites the 99. VCore is the early entry and is written first, so front() finds it.
TEST_F(MainFormTest, TwoSuspendsKeepTheSecondSnapshot) {
  BuildBoard({});
  Start();
  run_->acpi->SetValue(0x00060020, 11);
  Power(4);
  run_->acpi->SetValue(0x00060020, 12);
  Power(4);
  run_->acpi->SetValue(0x00060020, 99);  // lost in sleep
  Power(18);
  ASSERT_FALSE(WriteBacks().empty());
  EXPECT_EQ(WriteBacks().front(), std::make_pair(0x00060020u, 12u));
  EXPECT_EQ(run_->acpi->Value(0x00060020), 12u);
}

// The service answers with three 32-bit words, the first nonzero for success and the second the
// state. Of the states tried, 3 takes the ratio away from the form, and only in a successful,
// whole reply: {0, 3, 0} and the two-word {1, 3} count as no answer, so the ratio takes part.
TEST_F(MainFormTest, RatioTakesPartUnderTheItemAndServiceConditions) {
  struct Row {
    const char* name;
    BoardOptions board;
    std::vector<uint8_t> reply;  // empty: no service
    bool ratio;
  };
  const Row rows[] = {
      {"258 usable, no service", {true, false, true}, {}, true},
      {"258 usable, service state 1", {true, false, true}, testing::LittleEndianWords({1, 1, 0}), true},
      {"258 usable, service state 2", {true, false, true}, testing::LittleEndianWords({1, 2, 0}), true},
      {"258 usable, service owns ratio", {true, false, true}, testing::LittleEndianWords({1, 3, 0}), false},
      {"258 usable, service fails", {true, false, true}, testing::LittleEndianWords({0, 3, 0}), true},
      {"258 usable, short reply", {true, false, true}, testing::LittleEndianWords({1, 3}), true},
      {"258 unusable, 257 usable", {false, true, true}, {}, true},
      {"neither usable", {false, false, true}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty reply keeps the failing service that RowStarts has set up, also after a row that
    // had an answer.
    if (!row.reply.empty()) host_.service.ReplyWith(row.reply);
    BuildBoard(row.board);
    Start();
    Power(4);
    // Counted before the resume, whose own reads would otherwise be included. A ratio that does
    // not take part is left out on both sides: no read at suspend and no write at resume.
    const size_t readsAtSuspend = RatioReads();
    Power(18);
    bool ratioWritten = false;
    for (const auto& write : WriteBacks()) ratioWritten |= write.first == kRatioId;
    EXPECT_EQ(readsAtSuspend > 0, row.ratio);
    EXPECT_EQ(ratioWritten, row.ratio);
    NextRow();
  }
}

// Start() clears the firmware journal but not the folders, the files or the service requests, so
// what StartUp did there can still be compared. The default board gives files of 52 and 28 bytes.
TEST_F(MainFormTest, StartUpWritesTheDefaultProfilesAfterCreatingTheFolders) {
  BuildBoard({});
  Start();
  const std::string sep(1, platform::kPathSeparatorA);
  // The two folders first, in this order (the writer asks for the first again).
  ASSERT_GE(files_.folders.size(), 2u);
  EXPECT_EQ(files_.folders[0], "/ProgramData" + sep + "ORVEL Voltwise Profiles" + sep);
  EXPECT_EQ(files_.folders[1], "/ProgramData" + sep + "ORVEL Voltwise Profiles" + sep + "Default" + sep);
  const std::wstring wsep(1, platform::kPathSeparatorW);
  const std::wstring folder = L"/ProgramData" + wsep + L"ORVEL Voltwise Profiles" + wsep + L"Default" + wsep;
  ASSERT_EQ(files_.files.count(folder + L"Default.oc"), 1u);
  EXPECT_EQ(files_.files[folder + L"Default.oc"].size(), 12u + 8u * 5u);
  ASSERT_EQ(files_.files.count(folder + L"RatioDefault.oc"), 1u);
  EXPECT_EQ(files_.files[folder + L"RatioDefault.oc"].size(), 12u + 8u * 2u);
  EXPECT_TRUE(host_.service.Transactions().empty()) << "the service is not asked at start";
}

// Item 258 is on the board but marked to be left alone, and 257 is missing. The files are searched
// by name, because the power profile does not depend on these two.
TEST_F(MainFormTest, WithoutUsableRatioItemsNoRatioProfileIsWritten) {
  BuildBoard({false, false, true});
  Start();
  for (const auto& file : files_.files) EXPECT_EQ(file.first.find(L"RatioDefault"), std::wstring::npos);
}

// Group 3 with the ratio item is still on this board. The ratio profile is missing because items
// 257 and 258 went with group 14.
TEST_F(MainFormTest, ABoardWithoutGroup14StillWritesAnEmptyPowerProfile) {
  BuildBoard({true, false, false});
  Start();
  ASSERT_EQ(host_.boxes.shown.size(), 1u);
  EXPECT_EQ(host_.boxes.shown[0].text, L"This model does not supports Voltara Power Control");
  ASSERT_EQ(files_.files.size(), 1u);
  EXPECT_EQ(files_.files.begin()->second.size(), 12u);
}

// With 258 marked to be left alone, 257 has to be looked at as well, so both answers are worked
// out and kept. Start() has emptied the journal, so a walk counted here would come from a suspend
// or resume.
TEST_F(MainFormTest, ItemProbesAreComputedOncePerProcess) {
  BuildBoard({false, true, true});
  Start();  // the start sequence computes both probes
  Power(4);
  Power(18);
  Power(4);
  EXPECT_TRUE(run_->acpi->CallsTo("AcpiGGrp").size() == 0u) << "probes walk group 14 only once";
}

// Bits above the low byte are ignored: 0x155 closes as 0x55 does, while 0x54 is one off and does
// not. The outcome is read from the window's `closed` flag, so the form needs a window here.
TEST_F(MainFormTest, CloseRequestComparesOnlyTheLowByteOfWParam) {
  struct Row {
    uintptr_t wParam;
    bool closes;
  };
  const Row rows[] = {{0x55, true}, {0x155, true}, {0x75, false}, {0x54, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wParam);
    FakeWindowSystem windows;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    BuildBoard({});
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    TApplication application;
    application.Initialize();
    application.CreateForm(MainForm);
    MainForm->StartUp();
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, row.wParam, 0);
    EXPECT_EQ(windows.windows[L"TMainForm"]->closed, row.closes);
    MainForm = nullptr;
    run_->bound.reset();
  }
}

// The path of a whole run: claim the instance, create the windows, run StartUp, then the loop.
// StartUp has to be through before the loop delivers its events, since a form that is still
// starting drops them and nothing would be written back.
TEST_F(MainFormTest, EntryPointRunsTheStartSequenceInAHiddenToolWindow) {
  FakeWindowSystem windows;
  FakeSingleInstance instance;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
  windows.queued = {{platform::kWmPowerBroadcast, 4}, {platform::kWmPowerBroadcast, 18}};

  EXPECT_EQ(RunRailmind(), 0);

  ASSERT_EQ(instance.names.size(), 1u);
  EXPECT_EQ(instance.names[0], L"5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148");
  ASSERT_EQ(windows.created.size(), 2u);
  EXPECT_EQ(windows.created[1].className, L"TMainForm");
  EXPECT_EQ(windows.created[1].caption, L"Railmind");
  EXPECT_EQ(windows.created[1].exStyle, platform::kWsExToolWindow | platform::kWsExTopmost);
  EXPECT_EQ(windows.loops, 1);
  EXPECT_FALSE(WriteBacks().empty()) << "power events in the loop reach the message map";
  EXPECT_FALSE(files_.files.empty());
}

// The recorders for windows, registry keys, firmware calls, files and folders must all stay empty,
// which pins the claim as the first step. The result is 0, the same as for a first instance.
TEST_F(MainFormTest, ASecondInstanceReturnsBeforeAnythingElse) {
  FakeWindowSystem windows;
  FakeSingleInstance instance;
  instance.result = platform::InstanceClaim::kAlreadyRunning;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);

  EXPECT_EQ(RunRailmind(), 0);
  EXPECT_TRUE(windows.created.empty());
  EXPECT_TRUE(host_.registry.opened.empty());
  EXPECT_TRUE(run_->acpi->Journal().empty());
  EXPECT_TRUE(files_.files.empty());
  EXPECT_TRUE(files_.folders.empty());
}

// The refused window leads to a single box that names the form's class, and the loop is skipped.
// `loops` is what tells this run from a normal one, as both return 0.
TEST_F(MainFormTest, AFailedStartIsReportedOnceAndTheLoopNeverRuns) {
  FakeWindowSystem windows;
  windows.failCreation = true;
  FakeSingleInstance instance;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);

  EXPECT_EQ(RunRailmind(), 0);
  ASSERT_EQ(host_.boxes.shown.size(), 1u);
  EXPECT_EQ(host_.boxes.shown[0].caption, L"Railmind");
  EXPECT_NE(host_.boxes.shown[0].text.find(L"TMainForm"), std::wstring::npos);
  EXPECT_EQ(windows.loops, 0);
}

// A message box that, like a real one, runs a message loop while it is open:
// `whileOpen` delivers messages to the main form from inside the box.
class ModalMessageBoxes : public testing::RecordingMessageBoxes {
 public:
  // Recorded first, so the box is already in `shown` while the messages arrive. The caller gets
  // control back only after whileOpen has returned, which puts the messages in the middle of the
  // caller's work.
  void ShowA(const char* text, const char* caption) override {
    RecordingMessageBoxes::ShowA(text, caption);
    if (whileOpen) whileOpen();
  }
  void ShowW(const wchar_t* text, const wchar_t* caption) override {
    RecordingMessageBoxes::ShowW(text, caption);
    if (whileOpen) whileOpen();
  }
  std::function<void()> whileOpen;
};

// In the last row the power events around the close request are dropped and the request itself is
// not: it is carried out after StartUp, with the default profile written. One file is expected,
// since without group 14 there is no ratio profile.
TEST_F(MainFormTest, MessagesDuringAStartUpBoxNeitherCrashNorCutTheStartShort) {
  struct Row {
    const char* name;
    std::vector<std::pair<uint32_t, uintptr_t>> duringBox;
    bool closesAfterStartUp;
  };
  const Row rows[] = {
      {"suspend and resume", {{platform::kWmPowerBroadcast, 4}, {platform::kWmPowerBroadcast, 18}}, false},
      {"resume kinds", {{platform::kWmPowerBroadcast, 6}, {platform::kWmPowerBroadcast, 7}}, false},
      {"close request", {{platform::kWmUser, 0x55}}, true},
      {"suspend, then close request",
       {{platform::kWmPowerBroadcast, 4}, {platform::kWmUser, 0x155}, {platform::kWmPowerBroadcast, 18}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeWindowSystem windows;
    ModalMessageBoxes modalBoxes;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    platform::ScopedOverride<platform::MessageBoxes> boxesOverride(modalBoxes);
    BuildBoard({true, false, /*group14=*/false});  // "This model does not supports ..." during StartUp
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    TApplication application;
    application.Initialize();
    application.CreateForm(MainForm);
    std::vector<bool> handled;
    modalBoxes.whileOpen = [&] {
      for (const auto& m : row.duringBox)
        handled.push_back(windows.handlers[L"TMainForm"]->OnMessage(m.first, m.second, 0));
      EXPECT_FALSE(windows.windows[L"TMainForm"]->closed) << "closed while StartUp still runs";
    };

    MainForm->StartUp();

    ASSERT_EQ(modalBoxes.shown.size(), 1u);
    EXPECT_EQ(handled, std::vector<bool>(row.duringBox.size(), true)) << "every message answered as handled";
    EXPECT_FALSE(MainForm->IsSuspended()) << "a suspend under the box is ignored";
    EXPECT_TRUE(WriteBacks().empty());
    EXPECT_EQ(files_.files.size(), 1u) << "the start sequence went on to the default profile";
    EXPECT_EQ(windows.windows[L"TMainForm"]->closed, row.closesAfterStartUp);
    if (!row.closesAfterStartUp) {
      // Once started, the form runs normally.
      modalBoxes.whileOpen = nullptr;
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 4, 0);
      EXPECT_TRUE(MainForm->IsSuspended());
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
      EXPECT_FALSE(MainForm->IsSuspended());
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, 0x55, 0);
      EXPECT_TRUE(windows.windows[L"TMainForm"]->closed);
    }
    MainForm = nullptr;
    run_->bound.reset();
    NextRow();
  }
}

// In both passes a lone resume writes nothing and a suspend with its resume does, whether or not
// the system took the registration.
TEST_F(MainFormTest, TheMainWindowAsksForSuspendAndResumeAndUndoesItWhenClosed) {
  for (bool available : {true, false}) {
    SCOPED_TRACE(available ? "registration available" : "registration missing or refused");
    FakeWindowSystem windows;
    windows.suspendResumeAvailable = available;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    BuildBoard({});
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    TApplication application;
    application.Initialize();
    application.CreateForm(MainForm);
    EXPECT_EQ(windows.calls, std::vector<std::wstring>{L"TMainForm register"}) << "only the main form's window";
    EXPECT_EQ(windows.windows[L"TMainForm"]->registered, available);
    MainForm->StartUp();
    // Drops the calls of the start, so a write-back found below comes from the events.
    run_->acpi->ClearJournal();

    // The events go through the same rules either way.
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
    EXPECT_TRUE(WriteBacks().empty()) << "a resume without a suspend writes nothing";
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 4, 0);
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
    EXPECT_FALSE(WriteBacks().empty());

    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, 0x55, 0);
    // The same list holds when the registration was refused: the unregistration is called in that
    // case too, and before the close.
    EXPECT_EQ(windows.calls,
              (std::vector<std::wstring>{L"TMainForm register", L"TMainForm unregister", L"TMainForm close"}));
    MainForm = nullptr;
    run_->bound.reset();
    NextRow();
  }
}

// Where the machine-wide firmware lock was taken and let go, against the
// firmware calls and service requests made so far.
class MainFormFirmwareLockTest : public MainFormTest {
 protected:
  // One entry per change of the lock, so they come in pairs: a take at an even index and its
  // release at the next. The counts are positions in the journals at that moment, which orders the
  // lock against the calls without a clock.
  struct Mark {
    bool held;
    size_t calls;     // firmware calls made before the change
    size_t requests;  // service requests made before the change
  };
  void RowStarts() override {
    MainFormTest::RowStarts();
    // run_ is looked up when the lock changes and not now, because the row being made is not
    // stored in it yet. The hook lives in host_.locks, so replacing that object drops it until
    // RowStarts runs again.
    host_.locks.onChange = [this](bool held) {
      marks_.push_back({held, run_->acpi->Journal().size(), host_.service.Transactions().size()});
    };
  }
  // Indexes of the firmware calls made while the lock was not held.
  std::vector<size_t> CallsOutsideTheLock() const {
    // Walks marks and calls side by side. A mark with `calls` equal to n was made before call n,
    // so it applies first. With a take at 0, a release at 5 and six calls, calls 0 to 4 are inside
    // and the result is {5}.
    std::vector<size_t> outside;
    size_t mark = 0;
    bool held = false;
    for (size_t call = 0; call < run_->acpi->Journal().size(); ++call) {
      while (mark < marks_.size() && marks_[mark].calls <= call) held = marks_[mark++].held;
      if (!held) outside.push_back(call);
    }
    return outside;
  }
  size_t Holds() const {
    size_t holds = 0;
    for (const Mark& mark : marks_) holds += mark.held;
    return holds;
  }
  std::vector<Mark> marks_;
};

// A suspend and a resume each run a power and a ratio sequence, with one hold apiece: {4, 4, 6}
// gives 3 * 2 = 6, plus the start's one. If the service owns the ratio, a cycle takes 2. The
// service is asked between holds, so waiting for its answer does not keep the lock from others.
TEST_F(MainFormFirmwareLockTest, EachFirmwareSequenceRunsWholeUnderTheLockAndTheServiceIsAskedOutsideIt) {
  struct Row {
    const char* name;
    bool serviceOwnsRatio;
    std::vector<uintptr_t> events;
    size_t holdsAfterStart;  // one per power sequence, one per ratio sequence
  };
  const Row rows[] = {
      {"start-up only", false, {}, 0},
      {"suspend and resume", false, {4, 18}, 4},
      {"resume without suspend touches nothing", false, {7}, 0},
      {"service owns ratio: power sequences only", true, {4, 18}, 2},
      {"two suspends, one resume", false, {4, 4, 6}, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.serviceOwnsRatio) host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    if (row.serviceOwnsRatio) host_.service.ReplyWith(testing::LittleEndianWords({1, 3, 0}));
    BuildBoard({});
    // Start() would clear the journal while the marks of the start stayed, and these would then
    // point at the wrong calls.
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
    EXPECT_EQ(Holds(), 1u) << "the start-up reads and the profiles' reads are one sequence";
    for (uintptr_t event : row.events) Power(event);

    EXPECT_EQ(Holds(), 1u + row.holdsAfterStart);
    EXPECT_EQ(host_.locks.doubleTakes, 0) << "nested guards take the lock once";
    // front() is reached only when the list is not empty, because the message is put together
    // after the check has failed.
    EXPECT_TRUE(CallsOutsideTheLock().empty()) << "first call outside: " << CallsOutsideTheLock().front();
    EXPECT_FALSE(host_.locks.held) << "released after every sequence";
    // Equal request counts at a take and its release mean that the service was not asked in
    // between. A take without a release has no partner and is passed over; the check of `held`
    // above covers it.
    for (size_t i = 0; i + 1 < marks_.size(); i += 2) {
      EXPECT_EQ(marks_[i].requests, marks_[i + 1].requests) << "service asked while holding, hold " << i / 2;
    }
    // The Global prefix puts the name in the namespace shared by the sessions of a machine, so
    // holders in different sessions meet in the same lock.
    for (const std::wstring& name : host_.locks.names) EXPECT_EQ(name, L"Global\\Railmind-Firmware-Sequence");
    for (uint32_t timeout : host_.locks.timeouts) {
      EXPECT_TRUE(timeout == kFirmwareLockWaitMs || timeout == kSuspendLockWaitMs) << timeout;
    }
    marks_.clear();
    // Drops the hook along with the recorded waits, so it has to come before NextRow, which sets
    // the hook again.
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

// Shows nothing; notes whether the firmware lock was held at each box.
class LockWatchingBoxes : public platform::MessageBoxes {
 public:
  // Keeps a reference and not a copy, so `held` is the state at the moment of the box.
  explicit LockWatchingBoxes(const testing::FakeMachineLocks& locks) : locks_(locks) {}
  void ShowA(const char* text, const char*) override { Note(testing::Widen(text)); }
  void ShowW(const wchar_t* text, const wchar_t*) override { Note(text); }
  std::vector<std::pair<std::wstring, bool>> shown;  // text, lock held

 private:
  void Note(const std::wstring& text) { shown.push_back({text, locks_.held}); }
  const testing::FakeMachineLocks& locks_;
};

// A box stays open until someone dismisses it, so the lock is given back before it and taken again
// after. One box thus makes two holds, and the start sequence goes on under the second.
TEST_F(MainFormFirmwareLockTest, AStartUpBoxLetsTheLockGoUntilItIsDismissed) {
  struct Row {
    const char* name;
    bool library;
    bool group14;
    const wchar_t* firstBox;
  };
  const Row rows[] = {
      {"no library", false, true, L"Can not load ovacpi.dll"},
      {"no group 14", true, false, L"This model does not supports Voltara Power Control"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LockWatchingBoxes boxes(host_.locks);
    platform::ScopedOverride<platform::MessageBoxes> boxesOverride(boxes);
    BuildBoard({true, false, row.group14});
    // Left unbound, the library counts as not loaded, which is the first row's case. The check for
    // reads of group 3 is therefore made for the other row alone.
    if (row.library) run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();

    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().first, row.firstBox);
    for (const auto& box : boxes.shown) EXPECT_FALSE(box.second) << "held while showing: " << box.first.c_str();
    EXPECT_EQ(Holds(), 1u + boxes.shown.size()) << "taken again after each box";
    EXPECT_TRUE(CallsOutsideTheLock().empty());
    EXPECT_FALSE(host_.locks.held);
    if (row.library) {
      EXPECT_FALSE(run_->acpi->CallsTo("AcpiGetItem").empty()) << "group 3 is still read, under the lock";
    }
    marks_.clear();
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

// None of the outcomes stops the work: the seven write-backs come in each row. A lock taken over
// or not available is traced at all five sequences and the waits keep their length; a wait that
// runs out shortens the ones after it.
TEST_F(MainFormFirmwareLockTest, AWaitThatRunsOutOrFailsIsTracedAndTheSequencesRunAnyway) {
  const std::wstring kTimedOut = L"Firmware lock: still held elsewhere after 5000 ms, going on without it";
  const std::wstring kStillHeld = L"Firmware lock: still held elsewhere, going on without it";
  const std::wstring kTakenOver = L"Firmware lock: taken over from a holder that ended without releasing it";
  const std::wstring kFailed = L"Firmware lock: not available (error 5), going on without it";
  struct Row {
    platform::MachineLockWait outcome;
    std::vector<std::wstring> traces;  // start-up, suspend, resume
    std::vector<uint32_t> timeouts;    // start-up, two at suspend, two at resume
  };
  // Built from the short wait and not the suspend's own, because the start has already run out of
  // its wait before this suspend.
  const std::wstring kAtSuspend = L"Firmware lock: still held elsewhere after " + std::to_wstring(kOnlyTryLockWaitMs) +
                                  L" ms at suspend, the snapshot is taken without it";
  const uint32_t kBound = kFirmwareLockWaitMs;
  const uint32_t kSuspend = kSuspendLockWaitMs;
  const uint32_t kShort = kOnlyTryLockWaitMs;
  const Row rows[] = {
      {platform::MachineLockWait::kAcquired, {}, {kBound, kSuspend, kSuspend, kBound, kBound}},
      {platform::MachineLockWait::kAbandoned,
       {kTakenOver, kTakenOver, kTakenOver, kTakenOver, kTakenOver},
       {kBound, kSuspend, kSuspend, kBound, kBound}},
      // One whole bound, at the start; every later sequence waits the short
      // bound only, and each event says once that the lock is still held
      // elsewhere (the suspend, that its snapshot went without it).
      {platform::MachineLockWait::kTimedOut,
       {kTimedOut, kAtSuspend, kStillHeld},
       {kBound, kShort, kShort, kShort, kShort}},
      {platform::MachineLockWait::kFailed, {kFailed, kFailed, kFailed, kFailed, kFailed},
       {kBound, kSuspend, kSuspend, kBound, kBound}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.outcome));
    host_.traces.Clear();
    // Set before Start(), so the start-up wait meets the outcome too.
    host_.locks.outcome = row.outcome;
    // The service answers but leaves the ratio to the form, so the power and the ratio sequence
    // both run at suspend and at resume. With the start that makes five waits.
    host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    BuildBoard({});
    Start();
    Power(4);
    run_->acpi->SetValue(0x00060020, 11);
    Power(18);

    EXPECT_EQ(WriteBacks().size(), 4u + 3u) << "the power and ratio restores ran";
    std::vector<std::wstring> lockTraces;
    for (const std::wstring& line : host_.traces.Lines()) {
      if (line.rfind(L"Firmware lock", 0) == 0) lockTraces.push_back(line);
    }
    EXPECT_EQ(lockTraces, row.traces);
    EXPECT_EQ(host_.locks.timeouts, row.timeouts);
    EXPECT_FALSE(host_.locks.held);
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

// The wait has a memory: one that runs out makes the next ones short, until one of these gets the
// lock. The waits here are full at the start, then full and short, short and short, short and
// full, and finally full and short again.
TEST_F(MainFormFirmwareLockTest, AHungPeerCostsOneBoundAndTheBoundReturnsOnceTheLockIsHad) {
  const std::wstring kTimedOut = L"Firmware lock: still held elsewhere after 5000 ms, going on without it";
  const std::wstring kStillHeld = L"Firmware lock: still held elsewhere, going on without it";
  const std::wstring kAtSuspend =
      L"Firmware lock: still held elsewhere after 1000 ms at suspend, the snapshot is taken without it";
  const uint32_t kBound = kFirmwareLockWaitMs;
  const uint32_t kSuspend = kSuspendLockWaitMs;
  const uint32_t kShort = kOnlyTryLockWaitMs;
  host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
  BuildBoard({});
  Start();
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kBound}));

  // The peer hangs: the suspend waits its own bound once, then the short one
  // (the waits of a suspend together stay within its bound).
  const auto event = [this](uintptr_t code, platform::MachineLockWait outcome) {
    host_.traces.Clear();
    host_.locks.timeouts.clear();
    host_.locks.outcome = outcome;
    Power(code);
    std::vector<std::wstring> lockTraces;
    for (const std::wstring& line : host_.traces.Lines()) {
      if (line.rfind(L"Firmware lock", 0) == 0) lockTraces.push_back(line);
    }
    return lockTraces;
  };
  EXPECT_EQ(event(4, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kAtSuspend});
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kSuspend, kShort}));
  EXPECT_EQ(event(18, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kStillHeld});
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kShort, kShort}));
  EXPECT_EQ(WriteBacks().size(), 4u + 3u) << "the restores ran after the short waits";

  // The peer lets go: the first short wait gets the lock, and the bound is back.
  EXPECT_TRUE(event(4, platform::MachineLockWait::kAcquired).empty());
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kShort, kSuspend}));
  // A peer that hangs again costs the bound once more.
  EXPECT_EQ(event(18, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kTimedOut});
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kBound, kShort}));
}

// Railmind's own events over the main form's start, power events and close.
class MainFormEventTest : public MainFormTest {
 protected:
  using Type = platform::EventType;
  struct Expected {
    uint32_t id;
    Type type;
    std::vector<std::wstring> inserts;
  };
  void ExpectEvents(const std::vector<Expected>& expected) {
    // A failed ASSERT leaves this helper and not the calling test. The count is compared first,
    // because the loop uses the expected events' indexes on the recorded ones.
    ASSERT_EQ(host_.events.Ids().size(), expected.size()) << Describe();
    for (size_t i = 0; i < expected.size(); ++i) {
      const testing::RecordingEventLog::Event& event = host_.events.events[i];
      EXPECT_EQ(event.id, expected[i].id) << "event " << i;
      EXPECT_EQ(event.type, expected[i].type) << "event " << event.id;
      EXPECT_EQ(event.inserts, expected[i].inserts) << "event " << event.id;
      // The full text is not written out in the rows: it is rebuilt from the event's definition
      // and the inserts, so a message can be reworded there without touching them.
      const events::EventDefinition* definition = events::FindEvent(static_cast<events::EventId>(event.id));
      ASSERT_NE(definition, nullptr);
      EXPECT_EQ(event.text, events::FormatEventText(definition->Message, event.inserts));
    }
  }
  std::string Describe() const {
    std::string ids = "events:";
    for (uint32_t id : host_.events.Ids()) ids += " " + std::to_string(id);
    return ids;
  }
  static void WaitForIdleGate() {
    // Gives up without a word after 500 rounds of 10 ms, about 5 seconds, so the caller has to
    // check the gate itself.
    for (int i = 0; i < 500 && RequestGate.load() != kGateIdle; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// The 2 is the selector's number of positions on the default board.
constexpr const wchar_t* kRatioTakesPart =
    L"2 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend "
    L"and resume)";

// Event 1 ends the start whatever was found, with the number of power items and the reason for the
// ratio. Trouble is logged before it: 3 for a missing group 14, 2 for the library. Without the
// library there is no event 3, as nothing could be read about the board.
TEST_F(MainFormEventTest, TheStartReportsItemsAndWhyCpuRatioTakesPartOrNot) {
  struct Row {
    const char* name;
    BoardOptions board;
    bool library;
    bool group3;
    uint32_t selectorPositions;
    std::vector<Expected> events;
  };
  const Row rows[] = {
      {"everything", {}, true, true, 2, {{1, Type::kInformation, {L"5", kRatioTakesPart}}}},
      {"258 unusable, 257 usable",
       {false, true, true},
       true,
       true,
       2,
       {{1, Type::kInformation, {L"5", kRatioTakesPart}}}},
      {"neither 257 nor 258 usable",
       {false, false, true},
       true,
       true,
       2,
       {{1, Type::kInformation, {L"5", L"not taking part, neither item 257 nor item 258 of group 14 is usable"}}}},
      {"no group 3",
       {},
       true,
       false,
       2,
       {{1, Type::kInformation, {L"5", L"not taking part, the board has no group 3"}}}},
      {"a selector with more positions than it can address",
       {},
       true,
       true,
       300,
       {{1,
         Type::kInformation,
         {L"5", L"not taking part, the ratio selector has more positions (300) than Railmind can address"}}}},
      {"no group 14: its warning before the start",
       {true, false, false},
       true,
       true,
       2,
       {{3, Type::kWarning, {}},
        {1, Type::kInformation, {L"0", L"not taking part, neither item 257 nor item 258 of group 14 is usable"}}}},
      {"no library: one error however many boxes, no board warning",
       {},
       false,
       true,
       2,
       {{2, Type::kError, {L"no install folder is recorded in the registry"}},
        {1, Type::kInformation, {L"0", L"not taking part, the firmware access library is not loaded"}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run_->group3 = row.group3;
    run_->selectorPositions = row.selectorPositions;
    BuildBoard(row.board);
    // Without the binding StartUp looks for the library through the registry, and no install
    // folder is recorded there in this test.
    if (row.library) run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
    ExpectEvents(row.events);
    NextRow();
  }
}

TEST_F(MainFormEventTest, TheLibraryEventNamesWhereItLooked) {
  struct Row {
    const char* name;
    const wchar_t* folder;  // AppSetup
    std::wstring why;
  };
  // What counts as absolute differs by platform, and the path separator tells which form is
  // needed. The folder need not exist, since the loader below has no library to give.
  const std::wstring absolute = platform::kPathSeparatorW == L'\\' ? L"C:\\Orvel" : L"/opt/orvel";
  const Row rows[] = {
      {"relative folder", L"Orvel", L"the recorded install folder \"Orvel\" is not an absolute path"},
      {"nothing loadable there", absolute.c_str(),
       absolute + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi") + L" could not be loaded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::FakeLibraryLoader loader;  // holds no library
    platform::ScopedOverride<platform::LibraryLoader> loaderOverride(loader);
    // There is no binding in this test, so StartUp has to look for the library by way of this
    // value. A relative folder is turned down with its own reason; an absolute one is tried and
    // then named with the full file name.
    host_.registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA Power Control", L"AppSetup", row.folder);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
    ASSERT_NE(host_.events.Find(2), nullptr) << Describe();
    EXPECT_EQ(host_.events.Find(2)->inserts, std::vector<std::wstring>{row.why});
    NextRow();
  }
}

// The first four inserts count the items written, read back with another value, failed and never
// read; then comes the ratio and, for event 11, the details. Five entries give 4, as one
// alternative of the mode is written. Event 10 needs the three trouble counts at 0 and a ratio
// that is whole or left to the service.
TEST_F(MainFormEventTest, EachCycleReportsWhatItsResumeCameTo) {
  constexpr uint32_t kCore = 0x00060020;
  constexpr uint32_t kLate = 0x0006002E;
  struct Row {
    const char* name;
    std::function<void(FakeAcpi&, testing::FakePipeTransport&)> prepare;  // after the suspend
    std::vector<Expected> events;
    // For faults that must be there from the first read: it runs once the board is built and
    // before StartUp.
    std::function<void(FakeAcpi&)> beforeStart = {};
  };
  // The id appears in decimal: 0x00060020 gives VCore(393248).
  const std::wstring coreHead = L"VCore(" + std::to_wstring(kCore) + L")";
  const std::wstring lateHead = L"Late(" + std::to_wstring(kLate) + L")";
  const Row rows[] = {
      {"clean",
       [](FakeAcpi&, testing::FakePipeTransport&) {},
       {{10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}}},
      {"an item keeps another value",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) { acpi.KeepOnWrite(kCore, 7); },
       {{11,
         Type::kWarning,
         {L"4", L"1", L"0", L"0", L"2 positions written", coreHead + L": expected 10 (850), read back 7 (835)"}}}},
      {"refused writes",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) {
         // A refused write does not count as written: 2 of the 4 fail and 2 remain. The details
         // name the failed items in the order of their writing, one to a line.
         acpi.FailSetItemOf(kCore);
         acpi.FailSetItemOf(kLate);
       },
       {{11,
         Type::kWarning,
         {L"2", L"0", L"2", L"0", L"2 positions written",
          coreHead + L": expected 10 (850), failed\n" + lateHead + L": expected 7 (7), failed"}}}},
      {"ratio positions refused",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) { acpi.FailSetItemOf(kRatioId); },
       {{11,
         Type::kWarning,
         {L"4", L"0", L"0", L"0", L"0 of 2 positions written", L"Every power item came back as written."}}}},
      // A write-back is taken on any nonzero result, not only on bit 0.
      {"rule: write-backs answered with 2 count as written",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) {
         acpi.SetItemResultOf(kCore, 2);
         acpi.SetItemResultOf(kRatioId, 2);
       },
       {{10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}}},
      // Everything else came back and the ratio is whole: the one item not
      // carried across the sleep still makes the cycle incomplete.
      {"rule: one item never read, all else restored, ratio whole: event 11 naming it",
       [](FakeAcpi&, testing::FakePipeTransport&) {},
       {{11,
         Type::kWarning,
         {L"3", L"0", L"0", L"1", L"2 positions written", lateHead + L": never read, not written"}}},
       [](FakeAcpi& acpi) { acpi.FailGetItemOf(kLate); }},
      {"the service looks after CPU ratio at resume",
       [](FakeAcpi&, testing::FakePipeTransport& service) {
         // The suspend found no service and took the ratio into its snapshot; at resume the
         // service answers with state 3. The ratio is then left to it, and the cycle still counts
         // as complete.
         service.ReplyWith(testing::LittleEndianWords({1, 3, 0}));
       },
       {{10,
         Type::kInformation,
         {L"4", L"0", L"0", L"0", L"not restored, the system-control service looks after it"}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BuildBoard({});
    if (row.beforeStart) row.beforeStart(*run_->acpi);
    Start();
    host_.events.events.clear();
    Power(kPbtApmSuspend);
    EXPECT_TRUE(host_.events.events.empty()) << "a suspend alone reports nothing; " << Describe();
    row.prepare(*run_->acpi, host_.service);
    Power(kPbtApmResumeAutomatic);
    ExpectEvents(row.events);
    NextRow();
  }
}

// An item without a saved value has nothing to write back, so it is skipped and not counted as
// failed. All four that a round would write are skipped here.
TEST_F(MainFormEventTest, AnItemNeverReadIsReportedAsSuch) {
  BuildBoard({});
  // Every read fails from the start on: nothing is ever read.
  run_->acpi->FailGetItemAlways();
  Start();
  host_.events.events.clear();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeSuspend);
  const testing::RecordingEventLog::Event* event = host_.events.Find(11);
  ASSERT_NE(event, nullptr) << Describe();
  ASSERT_EQ(event->inserts.size(), 6u);
  EXPECT_EQ(event->inserts[3], L"4") << "skipped";
  // The details have one line per item and the first line is compared. Without a line break find()
  // gives npos, and substr takes the whole text.
  EXPECT_EQ(event->inserts[5].substr(0, event->inserts[5].find(L'\n')),
            L"VCore(" + std::to_wstring(0x00060020) + L"): never read, not written");
}

// Four sequences can miss the lock in one cycle, yet one lock event is logged, and the next
// suspend allows another: {4, 18, 4, 18} gives 20, 10, 20, 10. 20 covers a wait that ran out and
// one that failed; 21 is a lock taken over.
TEST_F(MainFormEventTest, OneEventOfEachKindPerCycleAndNothingWhileIdle) {
  struct Row {
    const char* name;
    platform::MachineLockWait lock;
    std::vector<uintptr_t> events;
    std::vector<uint32_t> ids;  // after the start's
  };
  const Row rows[] = {
      {"idle: resumes without a suspend, unknown events", platform::MachineLockWait::kAcquired, {18, 7, 5, 10}, {}},
      {"two cycles", platform::MachineLockWait::kAcquired, {4, 18, 7, 4, 6}, {10, 10}},
      {"two suspends, one resume", platform::MachineLockWait::kAcquired, {4, 4, 18}, {10}},
      {"lock held elsewhere at all four sequences", platform::MachineLockWait::kTimedOut, {4, 18}, {20, 10}},
      {"lock not available at all four", platform::MachineLockWait::kFailed, {4, 18, 4, 18}, {20, 10, 20, 10}},
      {"lock taken over at all four", platform::MachineLockWait::kAbandoned, {4, 18}, {21, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host_.locks.outcome = row.lock;
    host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    BuildBoard({});
    Start();
    const size_t atStart = host_.events.events.size();
    EXPECT_EQ(host_.events.Ids().back(), 1u);
    // The start's own sequence meets the same outcome, so a lock event comes before event 1 and
    // makes two.
    EXPECT_EQ(atStart, row.lock == platform::MachineLockWait::kAcquired ? 1u : 2u) << Describe();
    for (uintptr_t event : row.events) Power(event);
    const std::vector<uint32_t> all = host_.events.Ids();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + static_cast<ptrdiff_t>(atStart), all.end()), row.ids) << Describe();
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

// The trouble begins after Start(), so the suspend still waits its full 1000 ms. The event names
// the power items because theirs is the first of the cycle's sequences.
TEST_F(MainFormEventTest, TheLockEventNamesTheFirstSequenceThatMissedIt) {
  host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
  BuildBoard({});
  Start();
  host_.events.events.clear();
  host_.locks.outcome = platform::MachineLockWait::kTimedOut;
  Power(kPbtApmSuspend);
  ExpectEvents({{20,
                 Type::kWarning,
                 {L"still held elsewhere after 1000 ms, as long as a suspend can wait, so the snapshot was taken "
                  L"without it",
                  L"suspend, power items"}}});
  host_.events.events.clear();
  Power(kPbtApmResumeAutomatic);  // the same cycle: no second lock event
  EXPECT_EQ(host_.events.Ids(), std::vector<uint32_t>{10});

  // RowStarts has emptied the event list, and the outcome is set before Start(), so this time the
  // lock event belongs to the start.
  NextRow();
  host_.locks.outcome = platform::MachineLockWait::kAbandoned;
  BuildBoard({});
  Start();
  ExpectEvents({{21, Type::kInformation, {L"start-up"}}, {1, Type::kInformation, {L"5", kRatioTakesPart}}});
  host_.locks = testing::FakeMachineLocks();
}

TEST_F(MainFormEventTest, AServiceThatDoesNotAnswerIsReportedOncePerCycle) {
  // Shortened so that the time-out comes soon. The setting is static and would reach later tests,
  // so the old value is put back below.
  const uint32_t previousWait = SysCtrlPipeClient::SetWaitMsForTesting(50);
  BuildBoard({});
  Start();
  host_.events.events.clear();
  host_.service.HoldTransactions();
  // The suspend's question times out; the resume's finds it still open.
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  // The held request is let go and waited for before the test ends: the gate is shared by the
  // whole process, and a request still open would be met by the next test. An unanswered question
  // leaves the ratio with the form, hence the 2 positions.
  host_.service.ReleaseHeld();
  WaitForIdleGate();
  SysCtrlPipeClient::SetWaitMsForTesting(previousWait);
  ExpectEvents({{30, Type::kWarning, {L"did not answer within 50 ms"}},
                {10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}});
  ASSERT_EQ(RequestGate.load(), kGateIdle);
}

TEST_F(MainFormEventTest, TheCloseRequestIsReportedAsItIsCarriedOut) {
  BuildBoard({});
  Start();
  host_.events.events.clear();
  // 'U' is 0x55, the low byte of a close request. The form has no window here, and the event is
  // logged all the same.
  Send(platform::kWmUser, 'U');
  ExpectEvents({{4, Type::kInformation, {}}});
}

// The same run with the log taking every event and refusing every event:
// the same firmware calls, traces and boxes.
TEST_F(MainFormEventTest, AnUnavailableLogChangesNothing) {
  struct Run {
    std::vector<std::string> calls;
    std::vector<std::wstring> traces;
    size_t boxes;
  };
  // NextRow brings a new board and empties the event list; traces, boxes and the lock outcome are
  // set by hand, so that both runs begin alike. The course is full of trouble on purpose, with no
  // group 14, a lock held elsewhere and ratio writes that do not take, so there is much to report.
  auto run = [this](bool available) {
    NextRow();
    host_.traces.Clear();
    host_.boxes.shown.clear();
    host_.events.available = available;
    host_.locks.outcome = platform::MachineLockWait::kTimedOut;
    BuildBoard({true, false, false});  // no group 14: a box at start
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
    Power(kPbtApmSuspend);
    run_->acpi->KeepOnWrite(kRatioId, 1);
    run_->acpi->FailSetItemOf(kRatioSelectorId);
    Power(kPbtApmResumeAutomatic);
    Send(platform::kWmUser, 'U');
    Run result;
    for (const auto& call : run_->acpi->Journal()) {
      std::string line = call.function;
      for (uint32_t word : call.words) line += " " + std::to_string(word);
      result.calls.push_back(line);
    }
    result.traces = host_.traces.Lines();
    result.boxes = host_.boxes.shown.size();
    host_.locks = testing::FakeMachineLocks();
    return result;
  };
  const Run logged = run(true);
  // Read between the runs, because the second one empties the list. The recorder keeps an event
  // even when it refuses it, so the two counts can be compared.
  const size_t reported = host_.events.events.size();
  const Run refused = run(false);
  EXPECT_GE(reported, 4u) << "the run reports events at all";
  EXPECT_EQ(host_.events.events.size(), reported) << "the same events were offered";
  EXPECT_EQ(logged.calls, refused.calls);
  EXPECT_EQ(logged.traces, refused.traces);
  EXPECT_EQ(logged.boxes, refused.boxes);
  // Two empty lists would be equal as well, so there must have been calls to compare.
  EXPECT_FALSE(logged.calls.empty());
}


// The settle check as the main form drives it: the setting, the window's
// timer, the check as one sequence under the lock, and what cancels it.
class MainFormSettleTest : public MainFormFirmwareLockTest {
 protected:
  // Takes raw bytes so that a value of the wrong size can be stored too. Four bytes are read low
  // byte first: {10, 0, 0, 0} is 10 and {0x2D, 1, 0, 0} is 0x12D, or 301. The start sequence reads
  // the value, so it is set before StartWithWindow().
  void SetSettleSeconds(std::vector<uint8_t> bytes) {
    host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", bytes);
  }

  // The start sequence on a form with its (recorded) window.
  void StartWithWindow() {
    BuildBoard({});
    run_->bound = std::make_unique<testing::ScopedFakeAcpiBinding>(*run_->acpi);
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    // The timer belongs to the window, so the window has to exist before a resume can start a
    // check.
    run_->form->CreateHandle(true);
    run_->form->StartUp();
    run_->acpi->ClearJournal();
    // Cleared together with the journal, whose positions the marks hold. The window calls go as
    // well, so the registration does not appear in the lists compared later.
    marks_.clear();
    windows_.calls.clear();
  }
  // The timer's one message, as the loop hands it on (the fake's timer is
  // one-shot too).
  void FireTimer() {
    // Erased before the message is handled: the check may start the timer again, and erasing
    // afterwards would lose the new one.
    windows_.windows[L"TMainForm"]->timers.erase(kSettleTimerId);
    Send(platform::kWmTimer, kSettleTimerId);
  }
  bool TimerRunning() { return windows_.windows[L"TMainForm"]->timers.count(kSettleTimerId) != 0; }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const auto& call : run_->acpi->Journal()) {
      std::string line = call.function;
      for (uint32_t word : call.words) line += " " + std::to_string(word);
      calls.push_back(line);
    }
    return calls;
  }

  // Declared above the override that installs it, so it is built first and destroyed last.
  // TearDown has already dropped the form and its window by then.
  FakeWindowSystem windows_;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride_{windows_};
};

// The first cycle runs without the setting and is the measure for the rows. A bad value may add a
// trace at the start, but nothing to the calls, traces and window calls of a cycle. Four 0xFF
// bytes are read as unsigned, 4294967295 and not -1.
TEST_F(MainFormSettleTest, OffByDefaultOrWhenInvalidTheCycleMakesTodaysCallsAndStartsNoTimer) {
  // The calls and traces of a cycle with the setting absent.
  StartWithWindow();
  host_.traces.Clear();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  const std::vector<std::string> baseline = Calls();
  const std::vector<std::wstring> baselineTraces = host_.traces.Lines();
  EXPECT_TRUE(windows_.calls.empty());
  EXPECT_EQ(run_->form->GetSettle()->Seconds(), 0u);

  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* trace;  // null: none
  };
  const Row rows[] = {
      {"zero", {0, 0, 0, 0}, nullptr},
      {"above 300", {0x2D, 1, 0, 0}, L"Settle: SettleSeconds 301 is outside 1 to 300, the settle check is off"},
      {"all bits",
       {0xFF, 0xFF, 0xFF, 0xFF},
       L"Settle: SettleSeconds 4294967295 is outside 1 to 300, the settle check is off"},
      {"eight bytes", {10, 0, 0, 0, 0, 0, 0, 0}, L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off"},
      {"two bytes", {10, 0}, L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.traces.Clear();
    SetSettleSeconds(row.bytes);
    StartWithWindow();
    const std::vector<std::wstring> startTraces = host_.traces.Lines();
    EXPECT_EQ(std::count(startTraces.begin(), startTraces.end(), row.trace ? row.trace : L"-"), row.trace ? 1 : 0);
    host_.traces.Clear();
    Power(kPbtApmSuspend);
    Power(kPbtApmResumeAutomatic);
    EXPECT_EQ(Calls(), baseline);
    EXPECT_EQ(host_.traces.Lines(), baselineTraces);
    EXPECT_TRUE(windows_.calls.empty());
    EXPECT_EQ(run_->form->GetSettle()->Seconds(), 0u);
  }
}

// A check that finds a drift writes the saved value back and starts the timer once more; one that
// finds none ends the matter. With VCore dropped to 99, the first check writes 10 and the second
// finds it in place: two checks, one write, event 13.
TEST_F(MainFormSettleTest, TheCheckRunsFromTheTimerAsOneSequenceUnderTheLock) {
  struct Row {
    const char* name;
    bool drop;  // the board drops the early item after the restore
    size_t checks;
    uint32_t event;
  };
  const Row rows[] = {
      {"nothing drifted", false, 1, 12},
      {"one item dropped once", true, 2, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    SetSettleSeconds({10, 0, 0, 0});
    StartWithWindow();
    ASSERT_EQ(run_->form->GetSettle()->Seconds(), 10u);
    Power(kPbtApmSuspend);
    Power(kPbtApmResumeAutomatic);
    // 10 seconds become 10000 ms on timer 1.
    EXPECT_EQ(windows_.calls, std::vector<std::wstring>{L"TMainForm timer 1 10000"});
    // Set after the restore and before the first check, so it falls to the check to find it.
    if (row.drop) run_->acpi->SetValue(0x00060020, 99);

    run_->acpi->ClearJournal();
    marks_.clear();
    size_t checks = 0;
    // The limit of 5 ends the loop if a check kept starting its timer; the comparison of the count
    // then fails.
    while (TimerRunning() && checks < 5) {
      FireTimer();
      ++checks;
    }
    EXPECT_EQ(checks, row.checks);
    EXPECT_EQ(Holds(), row.checks) << "each check is one sequence";
    EXPECT_TRUE(CallsOutsideTheLock().empty());
    EXPECT_FALSE(host_.locks.held);
    for (const auto& call : run_->acpi->CallsTo("AcpiSetItem")) EXPECT_EQ(call.words[0], 0x00060020u);
    EXPECT_EQ(run_->acpi->CallsTo("AcpiSetItem").size(), row.drop ? 1u : 0u);
    EXPECT_EQ(run_->acpi->Value(0x00060020), 10u) << "as saved at suspend";
    EXPECT_EQ(host_.events.Ids().back(), row.event);
  }
}

// A close stops the timer before it undoes the registration and closes the window. In {4, 18, 7}
// the 7 has no suspend of its own, so it neither starts a check nor disturbs the running one.
TEST_F(MainFormSettleTest, ASuspendOrACloseCancelsAPendingCheckAndOnlyAResumeAfterASuspendStartsOne) {
  struct Row {
    const char* name;
    std::vector<uintptr_t> events;  // power events; 0: the close request
    std::vector<std::wstring> windowCalls;
    bool running;
  };
  const Row rows[] = {
      {"suspend cancels", {4, 18, 4}, {L"TMainForm timer 1 10000", L"TMainForm stop timer 1"}, false},
      {"close cancels", {4, 18, 0},
       {L"TMainForm timer 1 10000", L"TMainForm stop timer 1", L"TMainForm unregister", L"TMainForm close"}, false},
      {"a second resume starts none", {4, 18, 7}, {L"TMainForm timer 1 10000"}, true},
      {"the next cycle starts its own", {4, 18, 4, 6},
       {L"TMainForm timer 1 10000", L"TMainForm stop timer 1", L"TMainForm timer 1 10000"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called first and not last, as the `continue` below would skip it at the end of the loop.
    NextRow();
    SetSettleSeconds({10, 0, 0, 0});
    StartWithWindow();
    for (uintptr_t event : row.events) {
      // No power event in the rows has the code 0, so it can stand for the close request.
      if (event == 0) {
        Send(platform::kWmUser, 'U');
      } else {
        Power(event);
      }
    }
    EXPECT_EQ(windows_.calls, row.windowCalls);
    EXPECT_EQ(TimerRunning(), row.running);
    if (row.running) continue;
    // A timer message queued before the cancel finds nothing to do.
    run_->acpi->ClearJournal();
    // Stopping a timer does not take back a message that is already queued, so the form has to see
    // for itself that no check is pending and leave the firmware alone.
    Send(platform::kWmTimer, kSettleTimerId);
    EXPECT_TRUE(run_->acpi->Journal().empty());
  }
}

}  // namespace
}  // namespace railmind
