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
inline constexpr size_t kMaxSettings = 32;        // settings listed
inline constexpr size_t kStatusFileMaxBytes = 512 * 1024;

struct StatusItem {
  uint32_t Id = 0;
  std::wstring Name;
};

enum class IssueKind { kDiffers, kFailed, kSkipped };

// An item that did not come back at a resume.
struct StatusIssue {
  std::wstring Name;
  uint32_t Id = 0;
  IssueKind Kind = IssueKind::kFailed;
  uint32_t Written = 0;   // the value written back (or meant to be)
  uint32_t ReadBack = 0;  // kDiffers: what the firmware holds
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
  void SetStart(StartFacts facts);
  void SetSuspended(int64_t time);
  void AddResume(ResumeRecord resume);
  // Fills in the settle check of the last resume (nothing without one); its
  // lock outcomes join the resume's.
  void SetLastSettle(const std::wstring& outcome, const LockNotes& locks = {});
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
  SleepRecord lastUnannounced_;
  uint64_t unannouncedTotal_ = 0;
};

// "2026-12-14T21:48:15Z" for seconds since 1970.
std::wstring FormatUtcTime(int64_t secondsSince1970);

}  // namespace railmind::status
