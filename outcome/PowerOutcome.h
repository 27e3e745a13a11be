// What one power event found: the start, a suspend, a resume, the settle
// check after a resume and a sleep nobody announced each come to one value, filled by the managers and
// the main form as the event runs and handed whole to every report (the
// event log's texts, the status file). A report renders from the value alone:
// it makes no firmware call and asks no manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/PowerEvent.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/RatioPart.h"
#include "settings/SettleCheck.h"
#include "settings/SleepWatch.h"
#include "settings/Snapshot.h"
#include "sysctrl/ServiceAnswer.h"

namespace railmind {

// Where the library was looked for.
struct InstallFolderFacts {
  std::wstring Path;  // the text the library binding read; empty when none was found
  std::wstring Key;   // the registry key read (or last tried)
  uint32_t Status = 0;
};

struct CarriedItem {
  uint32_t Id = 0;
  std::wstring Name;
  // The value read at start (what the default profile holds) and the
  // board's text of it (empty: none).
  bool HasStartValue = false;
  uint32_t StartValue = 0;
  std::wstring StartValueText;
};

struct StartOutcome {
  int64_t Time = 0;  // seconds since 1970, UTC: when the start sequence began
  InstallFolderFacts InstallFolder;
  AcpiLoadResult Library;
  std::vector<CarriedItem> Items;  // every carried power item, in the restore's lists' order
  RatioPart Ratio;
  LockNotes Locks;
};

// A suspend's reading, or the one taken when the display turned off: the
// snapshot its restore writes back, and how it was read.
struct SuspendOutcome {
  int64_t Time = 0;
  Snapshot Values;
  ServiceAnswer Service;  // asked before the ratio was read (or not)
  LockNotes Locks;
};

// What the CPU ratio came to at a resume.
struct RatioRestore {
  RatioPart Part;
  ServiceAnswer Service;
  uint32_t Positions = 0;  // carried by the manager
  uint32_t Written = 0;    // of those, the library took
};

struct ResumeOutcome {
  int64_t Time = 0;
  std::vector<ItemRestore> Items;  // every entry the restore tried to write, in order
  // The alternative of the mode entry that its value did not select: only
  // read back (PowerItemManager::Restore).
  std::vector<ItemRestore> Reread;
  std::vector<ItemRead> Suspend;  // the cycle's suspend reads
  RestoreCounts Counts;
  RatioRestore Ratio;
  LockNotes Locks;  // the cycle's: its suspend's, then its own

  // The items that did not come back (differ, failed or skipped), in order.
  std::vector<const ItemRestore*> Issues() const;
  // Every item and every ratio position came back.
  bool Whole() const;
};

// A sleep that the system did not announce, seen when the program was next
// woken.
struct SleepOutcome {
  int64_t Time = 0;     // when it was seen
  uint64_t Seconds = 0;  // about how long it lasted
  SleepMoment SeenAt = SleepMoment::kPowerBroadcast;
  bool Carrying = false;  // CarryUnannouncedSleep is on
  bool Carried = false;   // restored from the display-off snapshot: Resume holds that restore
  // Seen at a suspend: the display-off snapshot, read before the sleep, is
  // what this cycle's resume writes back.
  bool KeptForResume = false;
  // It began while the display-off snapshot was being read: that snapshot
  // is half before and half after the sleep, and dropped.
  bool BeganInSnapshot = false;
  ResumeOutcome Resume;
};

struct SettleCheckOutcome {
  SettleCheckResult Result;
  LockNotes Locks;

  // The check found a setting changed again (re-applied, or still differing
  // at its end): event 13 rather than 12.
  bool Changed() const;
  // The items that did not simply hold (they drifted, or could not be read
  // back), in order.
  std::vector<const SettleItemResult*> NotHeld() const;
};

// Whether every ratio position the resume meant to write was written.
bool RatioWhole(const RatioRestore& ratio);

}  // namespace railmind
