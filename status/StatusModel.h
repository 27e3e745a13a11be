// What the status file says: the start, the last suspend and the last
// resumes of this logon session's Railmind, as records made from the power
// events' outcomes (status/OutcomeRecords.h). Railmind writes it for people and tools; it never reads it back.
//
// Bounded whatever the board reports: names and texts are cut, lists are
// capped (their full counts are kept), and only the last kMaxResumes resumes
// are kept, the oldest dropped first. With every list full and every text
// at its cut of control characters (six bytes each) the file stays below
// kStatusFileMaxBytes; ToJson drops the oldest resumes should it not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "firmware/PowerEvent.h"

namespace railmind::status {

inline constexpr uint32_t kStatusFormatVersion = 1;
inline constexpr size_t kMaxResumes = 20;
inline constexpr size_t kMaxListedItems = 128;    // power items listed by name
inline constexpr size_t kMaxIssuesPerResume = 16;  // items listed per resume
inline constexpr size_t kMaxNameChars = 64;        // item names
inline constexpr size_t kMaxNoteChars = 96;        // lock outcomes and sequences
inline constexpr size_t kMaxTextChars = 300;       // paths, reasons, outcomes
inline constexpr size_t kMaxCycleItems = 48;       // items of the last cycle's table
inline constexpr size_t kMaxValueTextChars = 16;   // the board's text of a value
inline constexpr size_t kMaxSettings = 32;        // settings listed
inline constexpr size_t kStatusFileMaxBytes = 512 * 1024;

enum class IssueKind { kDiffers, kFailed, kSkipped };

// An item that did not come back at a resume.
struct StatusIssue {
  std::wstring Name;
  uint32_t Id = 0;
  IssueKind Kind = IssueKind::kFailed;
  uint32_t Written = 0;   // the value written back (or meant to be)
  uint32_t ReadBack = 0;  // kDiffers: what the firmware holds
};

// A value of an item and the board's text for it (empty: it has none).
struct ItemValue {
  uint32_t Value = 0;
  std::wstring Text;
};

// A carried power item and the value read at start (what its default
// profile holds), with the board's text for it.
struct StatusItem {
  StatusItem() = default;
  StatusItem(uint32_t id, std::wstring name) : Id(id), Name(std::move(name)) {}

  uint32_t Id = 0;
  std::wstring Name;
  bool HasStartValue = false;
  ItemValue StartValue;
};

// What became of an item at the last resume.
enum class CycleOutcome {
  kCameBack,  // written and read back as written
  kDiffers,   // written, read back as another value
  kFailed,    // the library refused a read or the write
  kSkipped,   // never read, so not written
  kReread,    // only read back: the mode entry's alternative that its value does not select
};

// What the settle check found of an item it looked at.
enum class SettleFinding {
  kNotChecked,      // the check is off, has not run yet, or the item was not written
  kHeld,            // read back as written
  kReappliedHeld,   // changed, was written again and then held
  kStillDiffers,    // changed and still differs after the last re-apply
  kUnreadable,      // could not be read back
  kNotReapplied,    // changed; the mode entry selects the other alternative now
};

// One item of the last cycle, from its suspend to the settle check.
struct CycleItem {
  uint32_t Id = 0;
  std::wstring Name;
  CycleOutcome Outcome = CycleOutcome::kFailed;
  bool HasSuspend = false;  // read at the suspend
  ItemValue Suspend;
  bool HasWritten = false;  // the value written back at the resume (or meant to be: kFailed)
  ItemValue Written;
  bool HasReadBack = false;  // read back after the write (or only read back)
  ItemValue ReadBack;
  SettleFinding Settle = SettleFinding::kNotChecked;
  bool HasSettleFound = false;  // the value the check found last
  ItemValue SettleFound;
};

// Every power item of the last resume, in the restore's order.
struct CycleTable {
  int64_t Time = 0;  // the resume
  std::vector<CycleItem> Items;
};

struct StartFacts {
  std::wstring ProgramVersion;
  int64_t Time = 0;  // seconds since 1970, UTC
  std::wstring InstallFolder;
  std::wstring InstallFolderKey;  // the registry key read (or last tried)
  uint32_t InstallFolderStatus = 0;
  std::wstring LibraryResult;  // "loaded", "not loadable", ...
  uint32_t LibraryError = 0;
  std::wstring LibraryPath;
  std::vector<StatusItem> Items;  // every carried power item
  bool RatioTakesPart = false;
  std::wstring RatioReason;
  LockNotes Locks;
};

struct ResumeRecord {
  int64_t Time = 0;
  uint32_t Written = 0;
  uint32_t Differ = 0;
  uint32_t Failed = 0;
  uint32_t Skipped = 0;
  std::wstring CpuRatio;  // "3 positions written", "not taking part", ...
  bool Whole = true;      // every item and ratio position came back
  std::vector<StatusIssue> Issues;
  LockNotes Locks;
  // The check some time after the resume, once it has run; empty until then.
  std::wstring Settle;
};

// The last sleep that the system did not announce.
struct SleepRecord {
  int64_t Time = 0;        // when it was seen
  uint64_t Seconds = 0;    // about how long it lasted
  std::wstring SeenAt;     // "display on", "a resume without a suspend", ...
  std::wstring Outcome;    // "the settings were not carried across this sleep", ...
};

// One setting as the program read it at start, and where it came from.
struct SettingState {
  std::wstring Name;
  uint32_t Value = 0;
  std::wstring Source;  // "policy", "setting", "default"
};

class StatusModel {
 public:
  // The start sequence begins ("starting" until SetStart): a start that
  // hangs or waits on a box shows as such.
  void SetStarting(const std::wstring& programVersion, int64_t time);
  // While starting: the install folder as the start sequence looked it up,
  // before anything can hold it up (a box), so that a start that waits shows it.
  void SetStartingInstallFolder(const std::wstring& folder, const std::wstring& registryKey, uint32_t status);
  void SetStart(StartFacts facts);
  void SetSuspended(int64_t time);
  void AddResume(ResumeRecord resume);
  // Fills in the settle check of the last resume (nothing without one); its
  // lock outcomes join the resume's.
  void SetLastSettle(const std::wstring& outcome, const LockNotes& locks = {});
  // The whole last cycle per item; replaces the one before (set again once
  // the settle check has found what it found).
  void SetLastCycle(CycleTable table);
  // The last cycle as kept (bounded); nothing before the first resume.
  const CycleTable* LastCycle() const { return hasCycle_ ? &cycle_ : nullptr; }
  // The settings as read at start ("settings" in the file).
  void SetSettings(std::vector<SettingState> settings);
  // One more unannounced sleep, the last one kept.
  void AddUnannouncedSleep(SleepRecord sleep);

  size_t ResumeCount() const { return resumes_.size(); }
  std::string ToJson() const;

 private:
  std::string Render(size_t firstResume) const;

  StartFacts start_;
  uint32_t itemTotal_ = 0;
  bool starting_ = false;
  bool suspended_ = false;
  int64_t lastSuspend_ = -1;
  std::vector<SettingState> settings_;
  std::deque<ResumeRecord> resumes_;
  std::deque<uint32_t> issueTotals_;
  uint64_t resumeTotal_ = 0;
  bool hasCycle_ = false;
  CycleTable cycle_;
  uint32_t cycleTotal_ = 0;
  SleepRecord lastUnannounced_;
  uint64_t unannouncedTotal_ = 0;
};

// The words the file uses for a cycle's outcome and a settle finding.
const wchar_t* CycleOutcomeText(CycleOutcome outcome);
const wchar_t* SettleFindingText(SettleFinding finding);

// "2026-12-14T21:48:15Z" for seconds since 1970.
std::wstring FormatUtcTime(int64_t secondsSince1970);

}  // namespace railmind::status
