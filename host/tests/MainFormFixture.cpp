/*
 * Builds the in-memory firmware board that the main form's tests run on, and measures what the
 * form did to it. Calls are counted from the fake firmware's journal. Each change of the lock
 * leaves a mark with the journal's length at that moment, and the marks are later laid over the
 * journal to find calls made without the lock. Marks are positions in the journal, so for that
 * comparison both must be cleared together.
 */
#include "host/tests/MainFormFixture.h"

#include <chrono>
#include <thread>

#include "firmware/FirmwareVocabulary.h"
#include "settings/CPURatioManager.h"
#include "sysctrl/RequestGate.h"

namespace railmind {

using testing::NumberRecord;

void MainFormTest::RowStarts() {
  FormFixture::RowStarts();
  host_.folders.folders[kAppData] = L"/ProgramData";
}

void MainFormTest::BuildBoard(const BoardOptions& options) {
  std::vector<testing::FakeRecord> power = {
      NumberRecord(0x00060020, "VCore", 0, 10, 800, 5, 100),  // early
      NumberRecord(0x00060022, "Mode", 0, 0, 0, 1, 2),        // mode position 0
      NumberRecord(0x00060023, "Alt", 0, 3, 0, 1, 8),         // mode position 1
      NumberRecord(0x00060025, "Freq", 0, 4, 100, 1, 50),     // mode position 2
      NumberRecord(0x0006002E, "Late", 0, 7, 0, 1, 20),       // late
      NumberRecord(0x00060102, "Ratio258", options.item258Usable ? 0 : kAttributeLeaveAlone, 0, 0, 1, 2),
  };
  // Item 257 is left out of the group when not asked for, whereas item 258 is always there and is
  // made unusable by its attribute.
  if (options.item257Present) power.push_back(NumberRecord(0x00060101, "Ratio257", 0, 0, 0, 1, 2));
  if (options.group14) run_->acpi->AddGroup(14, power);
  if (run_->group3) {
    run_->acpi->AddGroup(3, {NumberRecord(kRatioId, "CPU Ratio", 0, 30, 0, 1, 64),
                             NumberRecord(kRatioSelectorId, "Selector", 0, 0, 0, 1, run_->selectorPositions)});
  }
}

size_t MainFormTest::RatioReads() const {
  size_t reads = 0;
  for (const auto& call : run_->acpi->CallsTo("AcpiGetItem")) reads += call.words[0] == kRatioId;
  return reads;
}

void MainFormTest::WaitForIdleGate() {
  for (int i = 0; i < 500 && RequestGate.load() != kGateIdle; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void MainFormFirmwareLockTest::RowStarts() {
  MainFormTest::RowStarts();
  // RowStarts runs inside FormRun's constructor, before run_ points to the new row. The hook
  // therefore looks run_ up at each change, not now.
  host_.locks.onChange = [this](bool held) {
    marks_.push_back({held, run_->acpi->Journal().size(), host_.service.Transactions().size()});
  };
}

std::vector<size_t> MainFormFirmwareLockTest::CallsOutsideTheLock() const {
  std::vector<size_t> outside;
  size_t mark = 0;
  bool held = false;
  for (size_t call = 0; call < run_->acpi->Journal().size(); ++call) {
    while (mark < marks_.size() && marks_[mark].calls <= call) held = marks_[mark++].held;
    // Marks at 0 (taken) and 3 (let go) put calls 0 to 2 inside the hold and call 3 outside.
    if (!held) outside.push_back(call);
  }
  return outside;
}

size_t MainFormFirmwareLockTest::Holds() const {
  size_t holds = 0;
  for (const Mark& mark : marks_) holds += mark.held;
  return holds;
}

void MainFormWindowTest::StartWithWindow() {
  BuildBoard({});
  Bind();
  run_->form = std::make_unique<TMainForm>(nullptr);
  MainForm = run_->form.get();
  run_->form->CreateHandle(true);
  run_->form->StartUp();
  run_->acpi->ClearJournal();
  marks_.clear();
  windows_.calls.clear();
}

}  // namespace railmind
