// The fixture of the main form's tests: a fresh process per row of a table,
// an in-memory firmware bound for the row, the form, and the host's platform
// doubles over the test's own file system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Main.h"
#include "platform/Service.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowSystem.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/HostPlatform.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind::testing {

// The form's tests over any file system double: `Files` is made first, and
// every platform service the form reaches is a double for the test's life.
template <class Files>
class FormFixture : public FreshProcessTest {
 protected:
  // One row of a table (or one test): a fresh process state, its own
  // firmware, binding and form, and the test's shared doubles back to how a
  // row starts. The form is gone with it.
  class FormRun {
   public:
    explicit FormRun(FormFixture& test) {
      ResetProcessState();
      test.RowStarts();
    }
    ~FormRun() {
      MainForm = nullptr;
      form.reset();
      bound.reset();
    }
    FormRun(const FormRun&) = delete;
    FormRun& operator=(const FormRun&) = delete;

    std::unique_ptr<FakeAcpi> acpi = std::make_unique<FakeAcpi>();
    bool group3 = true;
    uint32_t selectorPositions = 2;
    std::unique_ptr<ScopedFakeAcpiBinding> bound;
    std::unique_ptr<TMainForm> form;
  };

  void SetUp() override { run_ = std::make_unique<FormRun>(*this); }
  void TearDown() override { run_.reset(); }

  // The next row of a table: the last row's form and firmware go first.
  void NextRow() {
    run_.reset();
    run_ = std::make_unique<FormRun>(*this);
  }

  // What every row starts from in the doubles the rows share.
  virtual void RowStarts() {
    host_.service.FailWith(platform::kErrorFileNotFound);  // no service unless a test starts one
    host_.events.events.clear();
  }

  // Binds the row's firmware as the ACPI library.
  void Bind() { run_->bound = std::make_unique<ScopedFakeAcpiBinding>(*run_->acpi); }

  // Runs the start sequence on a form that has no window of its own, with
  // the row's firmware bound or (`bind` false) no library at all.
  void StartForm(bool bind = true) {
    if (bind) Bind();
    run_->form = std::make_unique<TMainForm>(nullptr);
    MainForm = run_->form.get();
    run_->form->StartUp();
  }

  // The same, and the firmware's journal starts after it.
  void Start() {
    StartForm();
    run_->acpi->ClearJournal();
  }

  void Send(uint32_t message, uintptr_t wParam) { run_->form->OnMessage(message, wParam, 0); }
  void Power(uintptr_t event) { Send(platform::kWmPowerBroadcast, event); }

  // (id, value) of every write-back (mode 2), in order.
  std::vector<std::pair<uint32_t, uint32_t>> WriteBacks() const {
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto& call : run_->acpi->CallsTo("AcpiSetItem"))
      if (call.words[2] == 2) writes.push_back({call.words[0], call.words[1]});
    return writes;
  }

  // Every firmware call so far as "Function word word ...".
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> lines;
    for (const auto& call : run_->acpi->Journal()) {
      std::string line = call.function;
      for (uint32_t word : call.words) line += " " + std::to_string(word);
      lines.push_back(line);
    }
    return lines;
  }

  // The debugger output lines that begin with `prefix`.
  std::vector<std::wstring> TracesStartingWith(const std::wstring& prefix) const {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : host_.traces.Lines())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }

  Files files_;
  HostPlatform host_{files_};
  std::unique_ptr<FormRun> run_;
};

}  // namespace railmind::testing

namespace railmind {

inline constexpr uint32_t kAppData = platform::kCsidlCommonAppData;
inline constexpr uint32_t kRatioId = 0x00060013u;

struct BoardOptions {
  bool item258Usable = true;
  bool item257Present = false;
  bool group14 = true;
};

// The main form over the board of BuildBoard: five power items in group 14
// (early, the mode entry and two of its alternatives, late), items 258 and
// 257 as asked, and CPU ratio with its selector in group 3.
class MainFormTest : public testing::FormFixture<testing::RecordingFileSystem> {
 protected:
  void RowStarts() override;
  void BuildBoard(const BoardOptions& options);
  size_t RatioReads() const;
  // Waits (at most 5 s) until the service client's worker of a held or
  // timed-out request has ended, so that no worker outlives its test.
  static void WaitForIdleGate();
};

// Where the machine-wide firmware lock was taken and let go, against the
// firmware calls and service requests made so far.
class MainFormFirmwareLockTest : public MainFormTest {
 protected:
  struct Mark {
    bool held;
    size_t calls;     // firmware calls made before the change
    size_t requests;  // service requests made before the change
  };
  void RowStarts() override;
  // Indexes of the firmware calls made while the lock was not held.
  std::vector<size_t> CallsOutsideTheLock() const;
  size_t Holds() const;

  std::vector<Mark> marks_;
};

// The same with the main form's (recorded) window, for its timer and its
// registrations.
class MainFormWindowTest : public MainFormFirmwareLockTest {
 protected:
  // The start sequence on a form with its window; the journal, the lock's
  // marks and the window calls start after it.
  void StartWithWindow();
  std::vector<std::string> Calls() const { return JournalLines(); }

  testing::FakeWindowSystem windows_;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride_{windows_};
};

}  // namespace railmind
