/*
 * Runs one ovacpi-sim command on a simulator folder and returns its exit code. RunTool takes out
 * --dir and help, checks the command name, the arguments and the folder, and loads the board for
 * the commands that need it. Commands that alter values or faults pass a step to Change, which
 * applies it to a copy of the state inside the folder's transaction. Show copies the state out of
 * such a transaction and prints it afterwards, while the journal commands take the folder lock
 * themselves. Malformed command lines end in Usage, and requests that cannot be carried out end in
 * Failed.
 */
#include "sim/ovacpi/tool/Commands.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "firmware/FirmwareVocabulary.h"
#include "sim/ovacpi/lib/JsonFields.h"
#include "sim/ovacpi/lib/SimFiles.h"
#include "sim/ovacpi/lib/SimFolder.h"

namespace railmind::ovacpi {

namespace {

const char kUsage[] =
    "usage: ovacpi-sim [--dir DIR] COMMAND [ARGUMENTS]\n"
    "  DIR is the folder of the library, its board and state (default: the tool's own folder)\n"
    "commands:\n"
    "  show                               every item with its current value, the ratio positions, the faults\n"
    "  set ITEM VALUE [POSITION]          store a value; POSITION (0.., or 255 for the active ratio) for the\n"
    "                                     ratio item, which otherwise takes the selected position\n"
    "  reset                              every value back to the board's defaults (a board after sleep)\n"
    "  scramble                           every value to another valid one (a board that lost its settings)\n"
    "  fault read TARGET [FROM] [--result R]   reads fail, from the FROM-th read on (default 1: always)\n"
    "  fault write TARGET [--result R]         writes fail and store nothing\n"
    "  fault record TARGET [--result R]        the item's record cannot be fetched (AcpiCallMethod)\n"
    "  fault absent group=N [--result R]       the group cannot be listed (AcpiGGrp)\n"
    "  fault keep ITEM VALUE                   writes succeed, but the item then holds VALUE\n"
    "  fault revert ITEM VALUE MS [always]     MS after a write the item drops back to VALUE: after the next\n"
    "                                          write only, or after every write\n"
    "  clear-faults                       remove every fault and read counter\n"
    "  journal                            print the journal\n"
    "  clear-journal                      empty the journal\n"
    "ITEM is a full id in hexadecimal (0x0E020020) or an item number in decimal (32) when only one item has it.\n"
    "TARGET is an ITEM or group=N. R is the failing call's result, a number with bit 0 clear (default 0).\n";

// Holds references only, so it must not outlive the RunTool call that builds it on its stack.
struct Context {
  SimFolder& folder;
  std::ostream& out;
  std::ostream& err;
};

// Returns the exit code so that a caller can report and leave in one statement. Unlike Failed, it
// prints the whole help text after the message.
int Usage(std::ostream& err, const std::string& message) {
  err << "ovacpi-sim: " << message << "\n" << kUsage;
  return kExitUsage;
}

int Failed(std::ostream& err, const std::string& message) {
  err << "ovacpi-sim: error: " << message << "\n";
  return kExitFailed;
}

// Parses into 64 bits first, so a number that does not fit is refused before it is narrowed:
// 4294967296 fails and does not turn into 0. On failure the target keeps its old value, which lets
// defaults survive.
bool ParseU32(const std::string& text, uint32_t* value) {
  int64_t number = 0;
  if (!ParseIntegerText(text, &number) || number < 0 || number > 0xFFFFFFFFll) return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

// A full id when written in hexadecimal, else an item number that must name
// exactly one item of the board.
bool ResolveItem(const Board& board, const std::string& text, const BoardItem** item, std::string* error) {
  uint32_t number = 0;
  // The comma expression stores the message and then returns false. The same form is used for the
  // other errors here.
  if (!ParseU32(text, &number)) return *error = "\"" + text + "\" is not an item id or number", false;
  // The spelling alone decides: 0x20 is looked up as the full id 0x00000020, while 32 is an item
  // number that can match 0x0E020020.
  const bool fullId = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (fullId) {
    *item = board.FindItem(number);
    if (*item == nullptr) return *error = "the board has no item " + Hex32(number), false;
    return true;
  }
  std::vector<uint32_t> matches;
  // Goes through all ids and does not stop at the first match, so that an ambiguous number is
  // noticed and the message can list every candidate.
  for (uint32_t id : board.ItemIds()) {
    if (ItemNumber(id) == number) matches.push_back(id);
  }
  if (matches.empty()) return *error = "the board has no item numbered " + text, false;
  if (matches.size() > 1) {
    *error = "item number " + text + " is ambiguous:";
    for (uint32_t id : matches) *error += " " + Hex32(id);
    *error += "; give the full id";
    return false;
  }
  *item = board.FindItem(matches[0]);
  return true;
}

// Runs a step that may fail with a message; the state is written only when
// the step succeeded and changed it.
int Change(Context& c, const std::function<bool(SimState&, std::string*)>& step, bool startOver = false) {
  // Two things can fail and are kept apart: the step itself, with stepError, and the transaction
  // around it, with error.
  std::string stepError;
  bool ok = false;
  std::string error;
  const bool ran = c.folder.Run(
      [&](Transaction& t) {
        // The step works on a copy, so one that fails halfway leaves the transaction's state as it
        // was.
        SimState changed = t.State;
        ok = step(changed, &stepError);
        if (ok) {
          t.State = std::move(changed);
          // Tells the transaction that there is something to write. A refused step never gets
          // here.
          t.Modified = true;
        }
      },
      &error, startOver);
  // Checked before ok: if the transaction fails before the step has run, ok is still false and
  // stepError has no message to show.
  if (!ran) return Failed(c.err, error);
  if (!ok) return Failed(c.err, stepError);
  return kExitOk;
}

// Text that fills the column or is longer still gets one space, so neighbouring columns never run
// together. With width 6, "32" gets four spaces and a ten-character id gets one.
std::string Column(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string DescribeFault(const Fault& fault) {
  std::string text = std::string(FaultKindName(fault.Kind)) + " " +
                     (fault.OnGroup ? "group=" + std::to_string(fault.Target) : Hex32(fault.Target));
  // A start at the first read is the default and is left out. A read fault from the third read on
  // gives "read 0x0E020020 from read 3 result 0".
  if (fault.Kind == FaultKind::kRead && fault.From > 1) text += " from read " + std::to_string(fault.From);
  // Keep and revert faults return early because their writes succeed, so there is no failing
  // result to print.
  if (fault.Kind == FaultKind::kKeep) return text + " keeps " + std::to_string(fault.Kept);
  if (fault.Kind == FaultKind::kRevert) {
    return text + " reverts to " + std::to_string(fault.Kept) + " " + std::to_string(fault.DelayMs) + " ms after " +
           (fault.Always  ? "every write"
            : fault.Spent ? "a write (done)"
                          : "the next write");
  }
  text += " result " + std::to_string(fault.Result);
  return text;
}

int Show(Context& c) {
  SimState state;
  std::string error;
  // Only the copy is made inside the transaction; the printing below works on that copy after the
  // transaction has ended.
  if (!c.folder.Run([&](Transaction& t) { state = t.State; }, &error)) return Failed(c.err, error);
  const Board& board = *c.folder.GetBoard();
  c.out << "board: " << (board.Name.empty() ? "(unnamed)" : board.Name) << "\n";
  c.out << Column("GROUP", 6) << Column("ID", 12) << Column("NO", 6) << Column("KIND", 8) << Column("ATTR", 12)
        << Column("VALUE", 7) << Column("COUNT", 7) << "NAME\n";
  for (const auto& group : board.Groups) {
    for (const auto& item : group.Items) {
      // An item with no entry in the state is shown as 0.
      uint32_t value = state.Values.count(item.Id) ? state.Values.at(item.Id) : 0;
      c.out << Column(std::to_string(group.Number), 6) << Column(Hex32(item.Id), 12)
            << Column(std::to_string(ItemNumber(item.Id)), 6) << Column(KindName(item.Kind), 8)
            << Column(Hex32(item.Attributes), 12) << Column(std::to_string(value), 7)
            << Column(std::to_string(item.ValueCount()), 7) << item.Name << (item.Usable() ? "" : " [unusable]")
            << "\n";
    }
  }
  if (const BoardItem* ratio = board.RatioItem()) {
    c.out << "ratio item " << Hex32(ratio->Id) << ": selector ";
    if (board.Selector() == nullptr) {
      c.out << "absent (one position)";
    } else {
      c.out << "at " << SelectedPosition(board, state);
    }
    c.out << "; positions";
    // The index in the list is the position number, as in "0=5 1=31 2=7".
    for (size_t i = 0; i < state.RatioPositions.size(); ++i) c.out << " " << i << "=" << state.RatioPositions[i];
    // The ratio item's own entry among the values is the active ratio. The positions are kept in a
    // list apart from it.
    c.out << "; active (255)=" << state.Values.at(ratio->Id) << "\n";
  }
  if (state.Faults.empty()) {
    c.out << "faults: none\n";
  } else {
    c.out << "faults:\n";
    for (const auto& fault : state.Faults) c.out << "  " << DescribeFault(fault) << "\n";
  }
  return kExitOk;
}

int Set(Context& c, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return Usage(c.err, "set needs ITEM VALUE [POSITION]");
  const Board& board = *c.folder.GetBoard();
  const BoardItem* item = nullptr;
  std::string error;
  // The item is resolved before the value is parsed, so when both are wrong the message is about
  // the item.
  if (!ResolveItem(board, args[0], &item, &error)) return Failed(c.err, error);
  uint32_t value = 0;
  if (!ParseU32(args[1], &value)) return Usage(c.err, "\"" + args[1] + "\" is not a value");
  if (args.size() == 3) {
    uint32_t position = 0;
    if (!board.IsRatioItem(item->Id)) return Usage(c.err, "only the ratio item takes a POSITION");
    if (!ParseU32(args[2], &position)) return Usage(c.err, "\"" + args[2] + "\" is not a position");
    // The position is named outright, so the write does not depend on where the selector stands
    // and does not move it.
    return Change(c, [&](SimState& s, std::string* e) { return WriteRatioPosition(board, &s, position, value, e); });
  }
  // For the ratio item without a POSITION, this writes the position that the selector points at.
  return Change(c, [&](SimState& s, std::string* e) { return WriteItemValue(board, &s, *item, value, e); });
}

int AddFault(Context& c, const std::vector<std::string>& allArgs) {
  std::vector<std::string> args;
  Fault fault;
  bool resultGiven = false;
  // Takes --result and its number out first, so they may stand anywhere among the arguments and
  // the rest can be checked by position.
  for (size_t i = 0; i < allArgs.size(); ++i) {
    if (allArgs[i] == "--result") {
      // The bounds test comes first, so a trailing --result never reads past the end. A result
      // with bit 0 set would mean success to the caller, so 3 is refused and 2 is accepted.
      if (i + 1 >= allArgs.size() || !ParseU32(allArgs[i + 1], &fault.Result) || CallSucceeded(fault.Result)) {
        return Usage(c.err, "--result needs a number with bit 0 clear");
      }
      ++i;
      resultGiven = true;
    } else {
      args.push_back(allArgs[i]);
    }
  }
  if (args.size() < 2) return Usage(c.err, "fault needs a KIND and a TARGET");
  if (!ParseFaultKind(args[0], &fault.Kind)) return Usage(c.err, "unknown fault kind \"" + args[0] + "\"");
  const bool revert = fault.Kind == FaultKind::kRevert;
  // Cuts the arguments down to the shape of a keep fault. For "revert 32 3 0 always" the last word
  // sets Always, the 0 becomes the delay, and "revert 32 3" remains for the checks below.
  if (revert) {
    if (args.size() == 5 && args[4] == "always") {
      fault.Always = true;
      args.pop_back();
    }
    if (args.size() != 4) return Usage(c.err, "fault revert needs ITEM VALUE MS [always]");
    if (resultGiven) return Usage(c.err, "a reverting write succeeds: fault revert takes no --result");
    if (!ParseU32(args[3], &fault.DelayMs)) return Usage(c.err, "\"" + args[3] + "\" is not a delay in ms");
    args.pop_back();
  }
  // A revert fault takes its value as a keep fault does.
  const bool keep = fault.Kind == FaultKind::kKeep || revert;
  // A read may carry FROM and a keep or revert carries its value, which makes three arguments with
  // the kind. The other kinds take just the kind and the target.
  const size_t maxArgs = fault.Kind == FaultKind::kRead || keep ? 3 : 2;
  if (args.size() > maxArgs) return Usage(c.err, "too many arguments for fault " + args[0]);
  if (keep && args.size() != 3) return Usage(c.err, "fault " + args[0] + " needs ITEM VALUE");
  if (keep && resultGiven) return Usage(c.err, "a kept write succeeds: fault keep takes no --result");
  const Board& board = *c.folder.GetBoard();
  std::vector<uint32_t> items;  // whose read counters start again
  if (args[1].rfind("group=", 0) == 0) {
    fault.OnGroup = true;
    if (!ParseU32(args[1].substr(6), &fault.Target)) return Usage(c.err, "\"" + args[1] + "\" is not a group");
    // A group the board does not have is accepted too; there are then no read counters to restart.
    if (const BoardGroup* group = board.FindGroup(fault.Target)) {
      for (const auto& item : group->Items) items.push_back(item.Id);
    }
  } else {
    if (fault.Kind == FaultKind::kAbsent) return Usage(c.err, "only a group (group=N) can be absent");
    const BoardItem* item = nullptr;
    std::string error;
    if (!ResolveItem(board, args[1], &item, &error)) return Failed(c.err, error);
    fault.Target = item->Id;
    items.push_back(item->Id);
    if (keep) {
      if (!ParseU32(args[2], &fault.Kept)) return Usage(c.err, "\"" + args[2] + "\" is not a value");
      // Checked when the fault is set, so the stored fault never holds a value the item could not
      // have. Core Voltage has 4 values, so 4 is refused.
      if (!board.ValueValid(*item, fault.Kept)) {
        return Failed(c.err, "value " + args[2] + " is out of range (item " + Hex32(item->Id) + " has " +
                                 std::to_string(item->ValueCount()) + " values)");
      }
    }
  }
  // Can only be decided once the target has been parsed, because the same argument may name an
  // item or a group.
  if (keep && fault.OnGroup) return Usage(c.err, "only an item can " + args[0] + " a value");
  // Past the limit above, a third argument without keep can only belong to a read fault. Without
  // it, From keeps its default.
  if (!keep && args.size() == 3 && (!ParseU32(args[2], &fault.From) || fault.From == 0)) {
    return Usage(c.err, "FROM counts reads from 1");
  }
  return Change(c, [&](SimState& s, std::string*) {
    // A new fault on the same target and kind replaces the old one.
    std::vector<Fault> kept;
    for (const auto& f : s.Faults) {
      // Kind, target and whether it is a group must all agree, so a read fault on an item can
      // stand beside one on its group or a write fault on the same item.
      if (f.Kind != fault.Kind || f.OnGroup != fault.OnGroup || f.Target != fault.Target) kept.push_back(f);
    }
    kept.push_back(fault);
    s.Faults = std::move(kept);
    // Counting starts again from now: "fault read 32 3" lets two more reads succeed however often
    // the item was read before.
    for (uint32_t id : items) s.Reads.erase(id);
    return true;
  });
}

int ClearJournal(Context& c) {
  std::string error;
  // Held until the function returns, so the file is replaced while this process owns the folder.
  auto lock = FolderLock::Acquire(c.folder.Folder(), &error);
  if (lock == nullptr) return Failed(c.err, error);
  if (!ReplaceWholeFile(c.folder.PathOf(kJournalFileName), "", &error)) return Failed(c.err, error);
  return kExitOk;
}

int PrintJournal(Context& c) {
  std::string error;
  auto lock = FolderLock::Acquire(c.folder.Folder(), &error);
  if (lock == nullptr) return Failed(c.err, error);
  std::string text;
  bool missing = false;
  // A journal that does not exist yet is no error and prints nothing. Any other read failure is
  // reported.
  if (!ReadWholeFile(c.folder.PathOf(kJournalFileName), &text, &missing) && !missing) {
    return Failed(c.err, "cannot read the journal");
  }
  c.out << text;
  return kExitOk;
}

}  // namespace

// Everything that can be judged from the command line alone is checked before the folder is
// touched, so a mistyped command is reported as such even when the folder is wrong too.
int RunTool(const std::vector<std::string>& allArgs, const std::string& defaultFolder, std::ostream& out,
            std::ostream& err) {
  std::string folderText = defaultFolder;
  std::vector<std::string> args;
  for (size_t i = 0; i < allArgs.size(); ++i) {
    // May stand before or after the command. If it is given more than once, the last folder
    // counts.
    if (allArgs[i] == "--dir") {
      if (i + 1 >= allArgs.size()) return Usage(err, "--dir needs a folder");
      // The increment also skips the folder, so it is not taken for an argument of the command.
      folderText = allArgs[++i];
    } else if (allArgs[i] == "--help" || allArgs[i] == "-h" || allArgs[i] == "help") {
      out << kUsage;
      return kExitOk;
    } else {
      args.push_back(allArgs[i]);
    }
  }
  if (args.empty()) return Usage(err, "no command given");
  const std::string command = args[0];
  args.erase(args.begin());
  static const char* const kCommands[] = {"show",  "set",          "reset",   "scramble",
                                          "fault", "clear-faults", "journal", "clear-journal"};
  bool known = false;
  for (const char* name : kCommands) known = known || command == name;
  if (!known) return Usage(err, "unknown command \"" + command + "\"");
  const bool takesArgs = command == "set" || command == "fault";
  if (!takesArgs && !args.empty()) return Usage(err, command + " takes no arguments");

  std::error_code ec;
  // The text is read as UTF-8, so folder names beyond ASCII work on Windows as well.
  const auto folderPath = std::filesystem::u8path(folderText);
  if (folderText.empty() || !std::filesystem::is_directory(folderPath, ec)) {
    return Failed(err, "no such folder: \"" + folderText + "\"");
  }
  SimFolder folder(folderPath);
  Context c{folder, out, err};
  // The journal commands are handled before the board is loaded, so they still work in a folder
  // whose board is missing or broken.
  if (command == "journal") return PrintJournal(c);
  if (command == "clear-journal") return ClearJournal(c);
  std::string error;
  if (!folder.LoadBoard(&error)) return Failed(err, error);
  const Board& board = *folder.GetBoard();
  if (command == "show") return Show(c);
  if (command == "set") return Set(c, args);
  if (command == "fault") return AddFault(c, args);
  if (command == "reset") {
    // A reset also mends a state file that no longer fits the board.
    return Change(
        c, [&](SimState& s, std::string*) { return ResetValues(board, &s), true; }, true);
  }
  if (command == "scramble") {
    // ScrambleValues reports no failure to the step, so the comma supplies the true that lets
    // Change store the result.
    return Change(c, [&](SimState& s, std::string*) { return ScrambleValues(board, &s), true; });
  }
  // clear-faults
  return Change(c, [&](SimState& s, std::string*) {
    // The stored values stay as they are: an item that a keep fault moved holds that value until
    // the next write. The counters go along, so a later read fault counts from 1.
    s.Faults.clear();
    s.Reads.clear();
    return true;
  });
}

}  // namespace railmind::ovacpi
