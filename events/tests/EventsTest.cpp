// The event catalogue, its message file, the text formatting and the
// once-per-period rule, over a recording log.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "events/Events.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind::events {
namespace {

using platform::EventType;

// Railmind.mc as id -> (severity, facility, text); the text's lines joined
// with "\n".
struct McMessage {
  std::string severity;
  std::string facility;
  std::string text;
};
// A small line-by-line parser with two states: header lines of the form key=value, and text lines
// from after "Language=" up to a line holding a single dot. An entry is stored only at that dot,
// so text without one is lost. A file that cannot be opened gives an empty map, which the caller's
// size check turns into a failure.
std::map<uint32_t, McMessage> ReadMessageFile(const char* path) {
  std::map<uint32_t, McMessage> messages;
  std::ifstream in(path);
  std::string line;
  uint32_t id = 0;
  McMessage current;
  bool inText = false;
  while (std::getline(in, line)) {
    // getline strips only the line feed; with a carriage return left on, the "." line would not
    // match and no text would end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inText) {
      if (line == ".") {
        messages[id] = current;
        // Starting from an empty entry means that severity and facility must be given again for
        // each message; a missing one stays empty and fails the comparison instead of being
        // inherited.
        current = McMessage();
        inText = false;
      } else {
        // The separator goes in front of every line but the first, so the text ends without a line
        // feed, as the table's messages do.
        current.text += (current.text.empty() ? "" : "\n") + line;
      }
      continue;
    }
    // Returns the part after "key=", or null when the line does not start with that key. The
    // pointer leads into the line buffer and is good only until the next getline.
    auto value = [&line](const char* key) -> const char* {
      const std::string prefix = std::string(key) + "=";
      return line.rfind(prefix, 0) == 0 ? line.c_str() + prefix.size() : nullptr;
    };
    // Base 0 lets the number be written in decimal or with a 0x prefix.
    if (const char* v = value("MessageId")) id = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
    if (const char* v = value("Severity")) current.severity = v;
    if (const char* v = value("Facility")) current.facility = v;
    if (value("Language") != nullptr) inText = true;
  }
  return messages;
}

// Converts each character by itself, which is faithful only for ASCII; the message texts and rows
// compared here keep to that.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(EventCatalogueTest, TheDocumentedIdsAndTypesAndTheMessageFileAgreeWithTheTable) {
  // Written out separately from the enum on purpose, so that renumbering an event or changing its
  // type in the code fails here.
  const std::vector<std::pair<uint32_t, EventType>> documented = {
      {1, EventType::kInformation},  {2, EventType::kError},        {3, EventType::kWarning},
      {4, EventType::kInformation},  {10, EventType::kInformation}, {11, EventType::kWarning},
      {12, EventType::kInformation}, {13, EventType::kWarning},     {20, EventType::kWarning},
      {21, EventType::kInformation}, {30, EventType::kWarning},
  };
  // Has to stop the test on a mismatch, because the loop below indexes AllEvents() by the rows of
  // this list.
  ASSERT_EQ(AllEvents().size(), documented.size());
  for (size_t i = 0; i < documented.size(); ++i) {
    EXPECT_EQ(static_cast<uint32_t>(AllEvents()[i].Id), documented[i].first) << "row " << i;
    EXPECT_EQ(AllEvents()[i].Type, documented[i].second) << "id " << documented[i].first;
  }

  const std::map<uint32_t, McMessage> file = ReadMessageFile(RAILMIND_MESSAGE_FILE);
  // Together with the lookup of each id below, equal sizes also rule out a message in the file
  // that the table lacks.
  ASSERT_EQ(file.size(), AllEvents().size()) << RAILMIND_MESSAGE_FILE;
  for (const EventDefinition& event : AllEvents()) {
    const uint32_t id = static_cast<uint32_t>(event.Id);
    SCOPED_TRACE(id);
    auto found = file.find(id);
    ASSERT_NE(found, file.end());
    // Severity Success and facility 0: the event id is the message id as it stands.
    EXPECT_EQ(found->second.severity, "Success");
    EXPECT_EQ(found->second.facility, "Railmind");
    // Compares the raw messages with %1, %n and %0 still in them, so the file has to carry the
    // same placeholders, not just the same wording.
    EXPECT_EQ(found->second.text, Narrow(event.Message));
  }
}

TEST(EventCatalogueTest, FormattingPutsInTheInsertsAsFormatMessageDoes) {
  struct Row {
    const wchar_t* message;
    std::vector<std::wstring> inserts;
    const wchar_t* text;
  };
  // Covers the edges of the formatter as well as plain inserts: an insert number beyond the list
  // gives nothing, text after %0 is dropped, a doubled percent sign gives one, and a percent sign
  // at the very end stays.
  const Row rows[] = {
      {L"plain.%0", {}, L"plain."},
      {L"%1 and %2.%0", {L"a", L"b"}, L"a and b."},
      {L"%2 before %1%0", {L"a", L"b"}, L"b before a"},
      {L"line%nnext%0", {}, L"line\nnext"},
      {L"stops here%0 not this", {}, L"stops here"},
      {L"missing [%3]%0", {L"a"}, L"missing []"},
      {L"percent %% sign%0", {}, L"percent % sign"},
      {L"an insert is not read again: %1%0", {L"%2"}, L"an insert is not read again: %2"},
      {L"trailing %", {}, L"trailing %"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FormatEventText(row.message, row.inserts), row.text) << Narrow(row.message);
  }
}

class EventReportTest : public ::testing::Test {
 protected:
  // The record of reported kinds is global to the process, so without a fresh period an event
  // reported by an earlier test would be swallowed in this one.
  void SetUp() override { BeginPeriod(); }
  void TearDown() override { BeginPeriod(); }
  testing::RecordingEventLog log_;
  // Declared after log_ so that it is destroyed first; the override refers to log_ and must not
  // outlive it.
  platform::ScopedOverride<platform::EventLog> logOverride_{log_};
};

TEST_F(EventReportTest, EachKindOncePerPeriod) {
  Report(EventId::kClosed);
  Report(EventId::kRestored, {L"1", L"0", L"0", L"0", L"not taking part"});
  Report(EventId::kClosed);
  ReportServiceTimedOut(10000);
  ReportServiceStillBusy();  // the same kind
  // Five calls leave three entries: the second kClosed is dropped, and so is the busy service,
  // which shares id 30 with the timeout before it.
  EXPECT_EQ(log_.Ids(), (std::vector<uint32_t>{4, 10, 30}));

  BeginPeriod();
  Report(EventId::kClosed);
  EXPECT_EQ(log_.Ids(), (std::vector<uint32_t>{4, 10, 30, 4}));
}

TEST_F(EventReportTest, ALogThatRefusesChangesNothingAndIsNotRetriedInThePeriod) {
  log_.available = false;
  Report(EventId::kClosed);
  log_.available = true;
  Report(EventId::kClosed);
  // The one entry is the refused attempt. Report had already marked the kind, so the second call
  // returns before it reaches the log, although the log is available again.
  EXPECT_EQ(log_.Ids(), (std::vector<uint32_t>{4}));
}

TEST_F(EventReportTest, TheHooksCarryTheirInsertsAndTheSequenceRunning) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing; the
    // sequence name reaches them through the global that the scopes below set.
    void (*report)();
    uint32_t id;
    EventType type;
    std::vector<std::wstring> inserts;
    const wchar_t* text;
  };
  // Each row checks the inserts and the finished text separately, since the log receives both. The
  // four lock-not-held rows differ only in the outcome text, which forms the first insert; the
  // sequence name is the second.
  const Row rows[] = {
      {"lock timed out",
       [] { ReportLockNotHeld(LockHeldElsewhereText(5000, LockWait::kFull)); },
       20,
       EventType::kWarning,
       {L"still held elsewhere after 5000 ms", L"resume, power items"},
       L"The firmware lock was still held elsewhere after 5000 ms (sequence: resume, power items); Railmind went on "
       L"without it."},
      {"lock still held after the short wait",
       [] { ReportLockNotHeld(LockHeldElsewhereText(750, LockWait::kShort)); },
       20,
       EventType::kWarning,
       {L"still held elsewhere after 750 ms (an earlier wait ran out, so this one was short)", L"resume, power items"},
       L"The firmware lock was still held elsewhere after 750 ms (an earlier wait ran out, so this one was short) "
       L"(sequence: resume, power items); Railmind went on without it."},
      {"lock still held when a suspend could wait no longer",
       [] { ReportLockNotHeld(LockHeldElsewhereText(1000, LockWait::kSuspend)); },
       20,
       EventType::kWarning,
       {L"still held elsewhere after 1000 ms, as long as a suspend can wait, so the snapshot was taken without it",
        L"resume, power items"},
       L"The firmware lock was still held elsewhere after 1000 ms, as long as a suspend can wait, so the snapshot was "
       L"taken without it (sequence: resume, power items); Railmind went on without it."},
      {"lock not available",
       [] { ReportLockNotHeld(LockNotAvailableText(5)); },
       20,
       EventType::kWarning,
       {L"not available (error 5)", L"resume, power items"},
       L"The firmware lock was not available (error 5) (sequence: resume, power items); Railmind went on without it."},
      {"lock taken over",
       [] { ReportLockTakenOver(); },
       21,
       EventType::kInformation,
       {L"resume, power items"},
       L"The firmware lock was taken over from a holder that ended without releasing it (sequence: resume, power "
       L"items)."},
      {"service timed out",
       [] { ReportServiceTimedOut(10000); },
       30,
       EventType::kWarning,
       {L"did not answer within 10000 ms"},
       L"The system-control service did not answer within 10000 ms; CPU ratio was handled as if the service left it "
       L"to Railmind."},
      {"service busy",
       [] { ReportServiceStillBusy(); },
       30,
       EventType::kWarning,
       {L"had not finished an earlier request"},
       L"The system-control service had not finished an earlier request; CPU ratio was handled as if the service "
       L"left it to Railmind."},
  };
  // Two scopes are open so that the rows also prove which one is used: they expect the inner name,
  // and the outer one must not appear in any text.
  const SequenceName outer(L"suspend, power items");
  const SequenceName inner(L"resume, power items");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Several rows share id 20 or 30; without a new period for each row, only the first of them
    // would be logged.
    BeginPeriod();
    log_.events.clear();
    row.report();
    // Stops here if nothing was logged, as the lines below read events[0].
    ASSERT_EQ(log_.events.size(), 1u);
    EXPECT_EQ(log_.events[0].id, row.id);
    EXPECT_EQ(log_.events[0].type, row.type);
    EXPECT_EQ(log_.events[0].inserts, row.inserts);
    EXPECT_EQ(log_.events[0].text, row.text);
  }
}

TEST_F(EventReportTest, TheSequenceNameIsTheInnermostScope) {
  // Copied before any scope opens, so the last check compares with whatever name was in force at
  // the start and does not depend on the default text.
  const std::wstring outside = CurrentSequence();
  {
    const SequenceName outer(L"start-up");
    {
      const SequenceName inner(L"suspend, CPU ratio");
      EXPECT_STREQ(CurrentSequence(), L"suspend, CPU ratio");
    }
    // Ending the inner scope must bring back the outer name and not the default, which is what
    // keeping the previous pointer in each scope provides.
    EXPECT_STREQ(CurrentSequence(), L"start-up");
  }
  EXPECT_EQ(CurrentSequence(), outside);
}

}  // namespace
}  // namespace railmind::events
