// The main form: the program's only window, never shown. It receives the
// system's power broadcasts and the close request, and owns the power item
// manager and the CPU ratio manager.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/Form.h"

namespace railmind {

class PowerItemManager;
class CPURatioManager;
class SettleCheck;
class SleepWatch;
enum class SleepMoment;
struct SleepStep;
struct WrittenEntry;

inline constexpr uint32_t kPbtApmSuspend = 4;
inline constexpr uint32_t kPbtApmResumeCritical = 6;
inline constexpr uint32_t kPbtApmResumeSuspend = 7;
inline constexpr uint32_t kPbtApmResumeAutomatic = 18;
inline constexpr uint8_t kCloseRequestCode = 0x55;  // 'U'
// The main window's one-shot timer of the settle check.
inline constexpr uintptr_t kSettleTimerId = 1;

class TMainForm : public TForm {
 public:
  explicit TMainForm(TApplication* owner);
  ~TMainForm() override;

  // Creates both managers and writes the default profiles; runs once,
  // before the message loop.
  void StartUp();
  // Whether the system-control service looks after CPU ratio itself.
  bool ServiceOwnsRatio();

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
  // the default profiles.
  void WriteDefaultProfiles();
  // CPU ratio takes part when the service leaves it to us and item 258,
  // or else 257, is usable. *serviceOwnsRatio (when given) tells whether the
  // service was the reason it does not.
  bool RatioTakesPart(bool* serviceOwnsRatio = nullptr);
  // Carries out the close request.
  void CloseOnRequest();

  // The settle check after a resume (MainSettle.cpp): set up at start, started
  // after the power items' restore, run from the window's timer, cancelled by
  // a suspend and a close.
  void SetUpSettle();
  void StartSettle(const std::vector<WrittenEntry>& written);
  void RunSettleCheck();
  void CancelSettle();

  // The resume's restore; also that of an unannounced sleep carried from the
  // display-off snapshot.
  void RestoreAsResume();

  // Sleeps the system did not announce (MainSleep.cpp): the watch set up at
  // start, asked at each broadcast and display change.
  void SetUpSleepWatch();
  void WatchSleep(SleepMoment moment);
  void OnDisplayState(uintptr_t state);
  void OnUnannouncedSleep(SleepMoment moment, const SleepStep& step);
  void TakeDisplayOffSnapshot();

  std::unique_ptr<PowerItemManager> PowerItems;
  std::unique_ptr<CPURatioManager> RatioItems;
  std::unique_ptr<SettleCheck> Settle;
  std::unique_ptr<SleepWatch> Sleeps;
  bool Suspended = false;
  // A start-up message box runs its own message loop, so messages can reach
  // the form while StartUp is still building the managers.
  bool StartUpFinished = false;
  bool CloseRequested = false;
};

// The one main form, set by the application object when it creates it.
extern TMainForm* MainForm;

}  // namespace railmind
