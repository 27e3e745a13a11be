/*
 * Holds the current state of the session and renders it as one JSON document. The Set and Add
 * methods cut each text and list to its limit as records arrive; where a full count is kept, it is
 * taken before the cut. ToJson then renders everything from scratch and changes nothing in the
 * model. resumes_ and issueTotals_ run in parallel and must grow and shrink together. The state
 * shown follows from two flags: starting_, set by SetStarting and cleared by SetStart, and
 * suspended_, set by SetSuspended and cleared by AddResume.
 */
#include "status/StatusModel.h"

#include <utility>

#include "status/JsonWriter.h"

namespace railmind::status {
namespace {

// The file's word for each value of an outcome; the caller's fallback for
// any other.
template <class Value>
struct Word {
  Value Of;
  const wchar_t* Text;
};

template <class Value, size_t N>
const wchar_t* WordOf(const Word<Value> (&words)[N], Value value, const wchar_t* fallback) {
  for (const Word<Value>& word : words) {
    if (word.Of == value) return word.Text;
  }
  return fallback;
}

// kFailed has no row: it gets the fallback "failed", as would a value added to the enum without a
// word here.
constexpr Word<CycleOutcome> kCycleWords[] = {
    {CycleOutcome::kCameBack, L"came back"},
    {CycleOutcome::kDiffers, L"differs"},
    {CycleOutcome::kSkipped, L"skipped"},
    {CycleOutcome::kReread, L"read back only"},
};

constexpr Word<SettleFinding> kSettleWords[] = {
    {SettleFinding::kHeld, L"held"},
    {SettleFinding::kReappliedHeld, L"re-applied, held"},
    {SettleFinding::kStillDiffers, L"still differs"},
    {SettleFinding::kUnreadable, L"could not be read back"},
    {SettleFinding::kNotReapplied, L"not re-applied"},
};

LockNotes BoundedLocks(const LockNotes& notes) {
  LockNotes bounded;
  bounded.Total = notes.Total;
  for (size_t i = 0; i < notes.Kept.size() && i < kMaxLockNotes; ++i) {
    bounded.Kept.push_back({Bounded(notes.Kept[i].Outcome, kMaxNoteChars), Bounded(notes.Kept[i].Sequence, kMaxNoteChars)});
  }
  return bounded;
}

// An issue's outcome in the words of the last cycle's table.
const wchar_t* KindText(IssueKind kind) {
  switch (kind) {
    case IssueKind::kDiffers:
      return CycleOutcomeText(CycleOutcome::kDiffers);
    case IssueKind::kSkipped:
      return CycleOutcomeText(CycleOutcome::kSkipped);
    case IssueKind::kFailed:
      break;
  }
  return CycleOutcomeText(CycleOutcome::kFailed);
}

// Writes members, not a value, so the caller must have an object open. The count may exceed the
// number of notes listed.
void WriteLocks(JsonWriter& json, const LockNotes& notes) {
  json.Key("lockEventCount");
  json.Number(notes.Total);
  json.Key("lockEvents");
  json.BeginArray();
  for (const LockNote& note : notes.Kept) {
    json.BeginObject();
    json.Key("outcome");
    json.Text(note.Outcome);
    json.Key("sequence");
    json.Text(note.Sequence);
    json.EndObject();
  }
  json.EndArray();
}

// "KEY": value and "KEYText": the board's text, both null when absent.
void WriteValue(JsonWriter& json, const char* key, const std::string& textKey, bool present, const ItemValue& value) {
  json.Key(key);
  if (present) {
    json.Number(value.Value);
  } else {
    json.Null();
  }
  json.Key(textKey.c_str());
  // A value without a text gives, say, "startValue": 3 and "startValueText": null. Both keys are
  // written in either case, so a reader can count on them.
  if (present && !value.Text.empty()) {
    json.Text(value.Text);
  } else {
    json.Null();
  }
}

// An item of a resume's issues or of the last cycle: "name", "id", "outcome".
void WriteItemHead(JsonWriter& json, const std::wstring& name, uint32_t id, const wchar_t* outcome) {
  json.Key("name");
  json.Text(name);
  json.Key("id");
  json.Number(id);
  json.Key("outcome");
  json.Text(outcome);
}

void WriteTime(JsonWriter& json, const char* key, int64_t time) {
  json.Key(key);
  // lastSuspend_ starts at -1, so the file shows null until a suspend is recorded. Zero counts as
  // a time and prints as 1970-01-01T00:00:00Z.
  if (time < 0) {
    json.Null();
  } else {
    json.Text(FormatUtcTime(time));
  }
}

}  // namespace

const wchar_t* CycleOutcomeText(CycleOutcome outcome) {
  return WordOf(kCycleWords, outcome, L"failed");
}

const wchar_t* SettleFindingText(SettleFinding finding) {
  return WordOf(kSettleWords, finding, L"not checked");
}

std::wstring FormatUtcTime(int64_t seconds) {
  // Civil date from days since 1970 (proleptic Gregorian calendar).
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so -1 gives day 0 and rest -1; the shift makes that day -1 and
  // rest 86399, the last second of 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts from 0000-03-01 instead, so that a leap day comes last in its year. 2026-12-14 is day
  // 20801, which becomes 740269.
  days += 719468;
  // An era is 400 years or 146097 days. Subtracting 146096 first makes a negative count round
  // down. Day 740269 falls in era 5, as its day 9784.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365: one per 1460 days, put back once a century,
  // with the era's last day corrected separately. Day 9784 gives (9784 - 6) / 365 = year 26.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, and five of them span 153 days. Day 288 of the year gives mp =
  // 1442 / 153 = 9, and the day is 288 - 275 + 1 = 14.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  // mp 9 is December; 10 and 11 are January and February, which belong to the next calendar year,
  // hence the 1 added below.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const auto two = [](int64_t v) { return std::wstring(v < 10 ? L"0" : L"") + std::to_wstring(v); };
  std::wstring out = std::to_wstring(year) + L"-" + two(month) + L"-" + two(day) + L"T" + two(rest / 3600) + L":" +
                     two(rest / 60 % 60) + L":" + two(rest % 60) + L"Z";
  return out;
}

void StatusModel::SetStarting(const std::wstring& programVersion, int64_t time) {
  start_ = StartFacts();
  start_.ProgramVersion = Bounded(programVersion, kMaxNameChars);
  start_.Time = time;
  starting_ = true;
}

void StatusModel::SetStartingInstallFolder(const std::wstring& folder, const std::wstring& registryKey,
                                           uint32_t status) {
  // Provisional: SetStart replaces start_ as a whole, so its facts must carry the folder again.
  start_.InstallFolder = Bounded(folder, kMaxTextChars);
  start_.InstallFolderKey = Bounded(registryKey, kMaxTextChars);
  start_.InstallFolderStatus = status;
}

void StatusModel::SetStart(StartFacts facts) {
  starting_ = false;
  // Taken before the cut: 200 items are counted as 200 and listed as 128.
  itemTotal_ = static_cast<uint32_t>(facts.Items.size());
  if (facts.Items.size() > kMaxListedItems) facts.Items.resize(kMaxListedItems);
  for (StatusItem& item : facts.Items) {
    item.Name = Bounded(item.Name, kMaxNameChars);
    item.StartValue.Text = Bounded(item.StartValue.Text, kMaxValueTextChars);
  }
  facts.ProgramVersion = Bounded(facts.ProgramVersion, kMaxNameChars);
  facts.InstallFolder = Bounded(facts.InstallFolder, kMaxTextChars);
  facts.InstallFolderKey = Bounded(facts.InstallFolderKey, kMaxTextChars);
  facts.LibraryResult = Bounded(facts.LibraryResult, kMaxNameChars);
  facts.LibraryPath = Bounded(facts.LibraryPath, kMaxTextChars);
  facts.RatioReason = Bounded(facts.RatioReason, kMaxTextChars);
  facts.Locks = BoundedLocks(facts.Locks);
  start_ = std::move(facts);
}

void StatusModel::SetSuspended(int64_t time) {
  suspended_ = true;
  lastSuspend_ = time;
}

void StatusModel::AddResume(ResumeRecord outcome) {
  // Taken before the issues are cut, and pushed along with resumes_ below, since Render reads both
  // by the same index.
  issueTotals_.push_back(static_cast<uint32_t>(outcome.Issues.size()));
  if (outcome.Issues.size() > kMaxIssuesPerResume) outcome.Issues.resize(kMaxIssuesPerResume);
  for (StatusIssue& issue : outcome.Issues) issue.Name = Bounded(issue.Name, kMaxNameChars);
  outcome.CpuRatio = Bounded(outcome.CpuRatio, kMaxTextChars);
  outcome.Settle = Bounded(outcome.Settle, kMaxTextChars);
  outcome.Locks = BoundedLocks(outcome.Locks);
  resumes_.push_back(std::move(outcome));
  // Counts every resume, while the deques keep the last 20: after the 21st, "resumeCount" is 21
  // and the list starts at the second.
  ++resumeTotal_;
  suspended_ = false;
  while (resumes_.size() > kMaxResumes) {
    resumes_.pop_front();
    issueTotals_.pop_front();
  }
}

void StatusModel::SetLastSettle(const std::wstring& outcome, const LockNotes& locks) {
  // The text goes to the newest resume, so it must arrive before the next AddResume or it lands on
  // the wrong one. Without a resume it is dropped.
  if (resumes_.empty()) return;
  resumes_.back().Settle = Bounded(outcome, kMaxTextChars);
  resumes_.back().Locks.Append(BoundedLocks(locks));
}

void StatusModel::SetLastCycle(CycleTable table) {
  cycleTotal_ = static_cast<uint32_t>(table.Items.size());
  // CycleOf puts the entries that were only read back last, so past 48 rows they are the first to
  // go; cycleTotal_ still counts them.
  if (table.Items.size() > kMaxCycleItems) table.Items.resize(kMaxCycleItems);
  for (CycleItem& item : table.Items) {
    item.Name = Bounded(item.Name, kMaxNameChars);
    for (ItemValue* value : {&item.Suspend, &item.Written, &item.ReadBack, &item.SettleFound}) {
      value->Text = Bounded(value->Text, kMaxValueTextChars);
    }
  }
  cycle_ = std::move(table);
  hasCycle_ = true;
}

void StatusModel::AddUnannouncedSleep(SleepRecord sleep) {
  sleep.SeenAt = Bounded(sleep.SeenAt, kMaxNameChars);
  sleep.Outcome = Bounded(sleep.Outcome, kMaxTextChars);
  lastUnannounced_ = std::move(sleep);
  ++unannouncedTotal_;
}

void StatusModel::SetSettings(std::vector<SettingState> settings) {
  // Unlike for the power items, no full count is kept: settings past the 32nd leave no trace in
  // the file.
  if (settings.size() > kMaxSettings) settings.resize(kMaxSettings);
  for (SettingState& setting : settings) {
    setting.Name = Bounded(setting.Name, kMaxNameChars);
    setting.Source = Bounded(setting.Source, kMaxNameChars);
  }
  settings_ = std::move(settings);
}

std::string StatusModel::ToJson() const {
  // The bounds above keep every file below the limit; should one not, the
  // oldest resumes go first.
  for (size_t first = 0;; ++first) {
    std::string json = Render(first);
    // Each pass renders the whole document with one resume less. The second test ends the loop:
    // with 20 resumes, first reaches 20 at the latest, and that result is returned even if it is
    // still too big. The model itself keeps the resumes left out.
    if (json.size() <= kStatusFileMaxBytes || first >= resumes_.size()) return json;
  }
}

std::string StatusModel::Render(size_t firstResume) const {
  JsonWriter json;
  json.BeginObject();
  json.Key("format");
  json.Number(kStatusFormatVersion);
  json.Key("program");
  json.Text(L"Railmind");
  json.Key("version");
  json.Text(start_.ProgramVersion);
  WriteTime(json, "started", start_.Time);
  json.Key("state");
  // starting_ wins over suspended_, so a suspend recorded during the start still shows as
  // "starting".
  json.Text(starting_ ? L"starting" : suspended_ ? L"suspended" : L"running");
  WriteTime(json, "lastSuspend", lastSuspend_);

  json.Key("installFolder");
  json.BeginObject();
  json.Key("path");
  json.Text(start_.InstallFolder);
  json.Key("registryKey");
  json.Text(start_.InstallFolderKey);
  json.Key("registryStatus");
  json.Number(start_.InstallFolderStatus);
  json.EndObject();

  json.Key("library");
  json.BeginObject();
  json.Key("result");
  json.Text(start_.LibraryResult);
  json.Key("error");
  json.Number(start_.LibraryError);
  json.Key("path");
  json.Text(start_.LibraryPath);
  json.EndObject();

  json.Key("powerItems");
  json.BeginObject();
  json.Key("count");
  json.Number(itemTotal_);
  json.Key("items");
  json.BeginArray();
  for (const StatusItem& item : start_.Items) {
    json.BeginObject();
    json.Key("id");
    json.Number(item.Id);
    json.Key("name");
    json.Text(item.Name);
    WriteValue(json, "startValue", "startValueText", item.HasStartValue, item.StartValue);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();

  json.Key("cpuRatio");
  json.BeginObject();
  json.Key("takesPart");
  json.Bool(start_.RatioTakesPart);
  json.Key("reason");
  json.Text(start_.RatioReason);
  json.EndObject();

  json.Key("startLocks");
  json.BeginObject();
  WriteLocks(json, start_.Locks);
  json.EndObject();

  json.Key("settings");
  json.BeginArray();
  for (const SettingState& setting : settings_) {
    json.BeginObject();
    json.Key("name");
    json.Text(setting.Name);
    json.Key("value");
    json.Number(setting.Value);
    json.Key("source");
    json.Text(setting.Source);
    json.EndObject();
  }
  json.EndArray();

  json.Key("resumeCount");
  json.Number(resumeTotal_);
  json.Key("resumes");
  json.BeginArray();
  // Goes by index because issueTotals_[r] belongs to resumes_[r]; starting at firstResume leaves
  // out the oldest.
  for (size_t r = firstResume; r < resumes_.size(); ++r) {
    const ResumeRecord& resume = resumes_[r];
    json.BeginObject();
    WriteTime(json, "time", resume.Time);
    json.Key("whole");
    json.Bool(resume.Whole);
    json.Key("written");
    json.Number(resume.Written);
    json.Key("differ");
    json.Number(resume.Differ);
    json.Key("failed");
    json.Number(resume.Failed);
    json.Key("skipped");
    json.Number(resume.Skipped);
    json.Key("cpuRatio");
    json.Text(resume.CpuRatio);
    json.Key("issueCount");
    json.Number(issueTotals_[r]);
    json.Key("issues");
    json.BeginArray();
    for (const StatusIssue& issue : resume.Issues) {
      json.BeginObject();
      WriteItemHead(json, issue.Name, issue.Id, KindText(issue.Kind));
      json.Key("written");
      json.Number(issue.Written);
      json.Key("readBack");
      // Only kDiffers carries a value the firmware returned; null keeps the field from being taken
      // for one otherwise.
      if (issue.Kind == IssueKind::kDiffers) {
        json.Number(issue.ReadBack);
      } else {
        json.Null();
      }
      json.EndObject();
    }
    json.EndArray();
    WriteLocks(json, resume.Locks);
    json.Key("settle");
    // Null tells that no settle result has been filled in for this resume.
    if (resume.Settle.empty()) {
      json.Null();
    } else {
      json.Text(resume.Settle);
    }
    json.EndObject();
  }
  json.EndArray();

  json.Key("lastCycle");
  // Null sets "no resume yet" apart from a cycle that has no items.
  if (!hasCycle_) {
    json.Null();
  } else {
    json.BeginObject();
    WriteTime(json, "time", cycle_.Time);
    json.Key("itemCount");
    json.Number(cycleTotal_);
    json.Key("items");
    json.BeginArray();
    for (const CycleItem& item : cycle_.Items) {
      json.BeginObject();
      WriteItemHead(json, item.Name, item.Id, CycleOutcomeText(item.Outcome));
      WriteValue(json, "suspend", "suspendText", item.HasSuspend, item.Suspend);
      WriteValue(json, "written", "writtenText", item.HasWritten, item.Written);
      WriteValue(json, "readBack", "readBackText", item.HasReadBack, item.ReadBack);
      json.Key("settle");
      if (item.Settle == SettleFinding::kNotChecked) {
        json.Null();
      } else {
        json.Text(SettleFindingText(item.Settle));
      }
      WriteValue(json, "settleFound", "settleFoundText", item.HasSettleFound, item.SettleFound);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }

  json.Key("unannouncedSleeps");
  json.BeginObject();
  json.Member("count", unannouncedTotal_);
  json.Key("last");
  // Until the first such sleep lastUnannounced_ holds only defaults, whose time 0 would print as a
  // date in 1970.
  if (unannouncedTotal_ == 0) {
    json.Null();
  } else {
    json.BeginObject();
    WriteTime(json, "time", lastUnannounced_.Time);
    json.Member("seconds", lastUnannounced_.Seconds);
    json.Member("seenAt", lastUnannounced_.SeenAt);
    json.Member("outcome", lastUnannounced_.Outcome);
    json.EndObject();
  }
  json.EndObject();
  // Closing the outermost object also ends the text with a line break.
  json.EndObject();
  return json.Output();
}

}  // namespace railmind::status
