// The main form: the program's only window, never shown. It receives the
// system's power broadcasts and the close request, and owns the power item
// manager and the CPU ratio manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "events/SleepNotice.h"
#include "host/Form.h"
#include "outcome/PowerOutcome.h"

namespace railmind {

class PowerItemManager;
class CPURatioManager;
class SettleCheck;
class SleepWatch;
struct SleepStep;

inline constexpr uint32_t kPbtApmSuspend = 4;
inline constexpr uint32_t kPbtApmResumeCritical = 6;
inline constexpr uint32_t kPbtApmResumeSuspend = 7;
inline constexpr uint32_t kPbtApmResumeAutomatic = 18;
inline constexpr uint8_t kCloseRequestCode = 0x55;  // 'U'
// The main window's one-shot timer of the settle check.
inline constexpr uintptr_t kSettleTimerId = 1;
// How long the display-off snapshot waits for the service's answer: the
// system may announce the suspend right after the display turned off, and
// that suspend waits behind this snapshot, so it is a suspend's bound (a
// healthy service answers in milliseconds). Unanswered by then, the service
// counts as one that leaves CPU ratio to us, as any unanswered request does.
inline constexpr uint32_t kDisplayOffServiceWaitMs = 1000;

class TMainForm : public TForm {
 public:
  explicit TMainForm(TApplication* owner);
  ~TMainForm() override;

  // Creates both managers and writes the default profiles; runs once,
  // before the message loop.
  void StartUp();

  bool IsSuspended() const { return Suspended; }
  PowerItemManager* GetPowerItems() const { return PowerItems.get(); }
  CPURatioManager* GetRatioItems() const { return RatioItems.get(); }
  const SettleCheck* GetSettle() const { return Settle.get(); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void WindowClosing() override;
  void Dispatch(TMessage& message) override;
  const wchar_t* FormClassName() const override { return L"TMainForm"; }
  const wchar_t* Caption() const override { return L"Railmind"; }

 private:
  void WMPowerBroadcast(TMessage& message);
  void WMUser(TMessage& message);
  // Part of the start-up sequence: reads the power items again and writes
  // the default profiles; returns the start's reads (`first`, the manager's
  // own first reading, where this one could not read an entry).
  std::vector<ItemRead> WriteDefaultProfiles(const std::vector<ItemRead>& first);
  // A suspend's snapshot and a resume's restore, each with its reports.
  void TakeSnapshot();
  void RestoreSnapshot();
  // Their bodies, shared with the display-off snapshot and the restore from
  // it: the managers' reads (the service asked with the lock free between
  // the two sequences), and the restore as a resume makes it inside the open
  // `event`, its lock outcomes after those of the snapshot `before`, and
  // that snapshot's reads beside its own.
  SuspendOutcome ReadSnapshot(const wchar_t* itemsSequence, const wchar_t* ratioSequence, uint32_t serviceWaitMs);
  ResumeOutcome RestoreItems(const PowerEvent& event, const SuspendOutcome& before,
                             std::vector<WrittenEntry>* written);
  // Seconds since 1970, UTC: the times the reports give.
  static int64_t Now();
  // Carries out the close request.
  void CloseOnRequest();

  // The settle check after a resume (MainSettle.cpp): set up at start, started
  // after the power items' restore, run from the window's timer, cancelled by
  // a suspend and a close.
  void SetUpSettle();
  void StartSettle(const std::vector<WrittenEntry>& written);
  void RunSettleCheck();
  void CancelSettle();

  // Sleeps the system did not announce (MainSleep.cpp): the watch set up at
  // start, asked at each broadcast and display change and before a settle
  // check; what it said is returned.
  void SetUpSleepWatch();
  SleepStep WatchSleep(SleepMoment moment);
  void OnDisplayState(uintptr_t state);
  void OnUnannouncedSleep(SleepMoment moment, const SleepStep& step);
  void TakeDisplayOffSnapshot();

  std::unique_ptr<PowerItemManager> PowerItems;
  std::unique_ptr<CPURatioManager> RatioItems;
  std::unique_ptr<SettleCheck> Settle;
  // The lock outcomes of the running settle check's earlier checks.
  LockNotes SettleLocks;
  // The notice of a sleep that did not go well; its setting is read at start.
  events::SleepNotice Notice{false};
  // Where the install folder was looked up (before the start sequence).
  InstallFolderFacts InstallFolder;
  // The last suspend's outcome with its snapshot, which its resume writes
  // back (and then forgets); it reports the lock outcomes of both.
  SuspendOutcome LastSuspend;
  std::unique_ptr<SleepWatch> Sleeps;
  // The display-off snapshot's outcome while the watch holds it: the restore
  // from it reports its lock outcomes as a resume reports its suspend's.
  std::optional<SuspendOutcome> DisplayOffSnapshot;
  bool Suspended = false;
  // A start-up message box runs its own message loop, so messages can reach
  // the form while StartUp is still building the managers.
  bool StartUpFinished = false;
  bool CloseRequested = false;
};

// The one main form, set by the application object when it creates it.
extern TMainForm* MainForm;

}  // namespace railmind
