// Both managers and the profile writer against the simulated ACPI library,
// bound through the real loader from an install folder of its own, with the
// real file system back end writing the profiles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareVocabulary.h"
#include "host/InstallDirLookup.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

namespace fs = std::filesystem;

// A build folder as the program's platform spells it (Wine maps Z: to /).
fs::path BuildPath(const std::string& unixPath) {
#ifdef _WIN32
  // A path such as /build/lib becomes Z:\build\lib. The separators are converted as well as the
  // prefix, so that the whole path is in native form.
  std::wstring path = L"Z:" + testing::Widen(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return fs::path(path);
#else
  return fs::path(unixPath);
#endif
}

// A fresh copy of the simulator's folder (library and default board) and an
// empty data folder. The library stays loaded for the rest of the process,
// so on Windows its copy may outlive the clean-up.
class SimulatorFolder {
 public:
  // The clock stamp gives each run a folder of its own, so a leftover from an earlier run is not
  // picked up. The copies and folder creations throw on failure, which ends the test before
  // anything is bound. The library works on the folder it lies in, so its journal lands in the
  // install copy and not in the build folder.
  SimulatorFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("railmind-settings-sim-" + std::to_string(stamp));
    fs::create_directories(Install());
    fs::create_directories(Data());
    const fs::path built = BuildPath(RAILMIND_OVACPI_FILE);
    fs::copy_file(built, Install() / built.filename());
    fs::copy_file(built.parent_path() / "ovacpi-board.json", Install() / "ovacpi-board.json");
  }
  ~SimulatorFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a file that cannot be removed; an
    // exception leaving a destructor would end the process.
    fs::remove_all(root_, ignored);
  }

  fs::path Install() const { return root_ / "install"; }
  fs::path Data() const { return root_ / "data"; }

  // Rereads the whole journal on each call, so a size taken earlier serves as an index into a
  // later result. A missing journal gives an empty list.
  std::vector<std::string> JournalLines(const std::string& prefix) const {
    std::ifstream in(Install() / "ovacpi-journal.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

 private:
  fs::path root_;
};

// "id=0x0E020020 value=41 mode=2 ..." -> the named field's number.
uint32_t Field(const std::string& line, const std::string& key) {
  // The leading space keeps a key from matching the tail of a longer one.
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return 0xDEADBEEFu;
  // Skips the space, the key and the equals sign: for "value" that is 5 + 2 = 7 characters. Base 0
  // lets strtoul take both 0x0E020020 and 41, and it stops at the next space.
  return static_cast<uint32_t>(std::strtoul(line.c_str() + at + key.size() + 2, nullptr, 0));
}

// Asks the bound library directly, so expected values do not depend on what a manager has cached.
// Bit 0 of the result means success. For the ratio item the answer belongs to the selected
// position, so select first.
uint32_t FirmwareValue(uint32_t id) {
  uint32_t value = 0;
  EXPECT_EQ(Acpi().AcpiGetItem(id, &value) & 1u, 1u) << std::hex << id;
  return value;
}

// Gives a value that differs from the current one and stays below the index count: with 40 values,
// 12 becomes 13 and 39 wraps to 0.
uint32_t OtherValue(uint32_t value, uint32_t indexCount) {
  if (indexCount < 2) return value == 0 ? 1 : 0;  // a switch
  return (value + 1) % indexCount;
}

// Binary mode keeps Windows from translating line ends in the profile bytes. A missing file reads
// as empty and so fails the comparison with the expected records.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> Numbers(const OcItemList& list) {
  std::vector<uint32_t> numbers;
  for (const auto& entry : list) numbers.push_back(ItemNumber(entry->GetId()));
  return numbers;
}

class SimulatedBoardTest : public testing::FreshProcessTest {};

TEST_F(SimulatedBoardTest, ProfilesSnapshotAndRestoreAgainstTheSimulator) {
  SimulatorFolder sim;
  testing::FakeRegistry registry;
  registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA Power Control", L"AppSetup", sim.Install().wstring());
  {
    // The install folder must be read before the first manager is constructed. Only this call
    // needs the fake registry, so the override ends with the block.
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    ReadInstallDir();
  }
  testing::RecordingMessageBoxes boxes;
  testing::RecordingDebugOutput traces;
  testing::FakeSpecialFolders folders;
  folders.folders[platform::kCsidlCommonAppData] = sim.Data().wstring();
  // The overrides are declared after the doubles they refer to and are therefore destroyed before
  // them.
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride(boxes);
  platform::ScopedOverride<platform::DebugOutput> tracesOverride(traces);
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride(folders);

  // Start: both managers pick their items from the simulated board.
  PowerItemManager power;
  CPURatioManager ratio;
  ASSERT_TRUE(IsAcpiBound());
  ASSERT_TRUE(boxes.shown.empty());
  // The order matters as well as the members: the expected write sequence further down is built
  // from these lists.
  EXPECT_EQ(Numbers(power.GetEarlyItems()),
            (std::vector<uint32_t>{32, 33, 36, 38, 39, 40, 41, 42, 43, 44, 64, 66, 80, 81, 83, 96}));
  EXPECT_EQ(Numbers(power.GetModeItems()), (std::vector<uint32_t>{34, 35, 37}));
  EXPECT_EQ(Numbers(power.GetLateItems()), (std::vector<uint32_t>{46, 47, 48, 49, 50, 52, 53, 82}));
  ASSERT_EQ(ratio.GetCount(), 4u);
  const uint32_t ratioId = ratio.GetRatioItemId();
  EXPECT_EQ(ItemNumber(ratioId), 19u);

  // The default profiles hold what the firmware reports.
  const std::wstring profileFolder = CreateProfileFolder();
  platform::Service<platform::FileSystem>::Get().CreateDirectoryW((profileFolder + L"Default").c_str()).IgnoreError();
  ASSERT_TRUE(ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), power.Snapshot()));
  ASSERT_TRUE(ProfileManager::Instance()->SaveRatioProfile(DefaultRatioProfileName().c_str(), &ratio));

  std::vector<ProfileRecord> powerRecords;
  std::map<uint32_t, uint32_t> saved;
  for (const OcItemList* list : {&power.GetEarlyItems(), &power.GetModeItems(), &power.GetLateItems()}) {
    for (const auto& entry : *list) {
      powerRecords.push_back({entry->GetId(), FirmwareValue(entry->GetId())});
      saved[entry->GetId()] = powerRecords.back().Value;
    }
  }
  std::vector<ProfileRecord> ratioRecords;
  // All four records carry the same id; only their order tells the positions apart. The selector
  // has to be set before each read.
  for (uint32_t i = 0; i < 4; ++i) {
    SetItemValue(kRatioSelectorId, i);
    ratioRecords.push_back({ratioId, FirmwareValue(ratioId)});
  }
  EXPECT_EQ(ReadFile(fs::path(profileFolder + DefaultProfileName() + L".oc")), EncodeProfile(powerRecords));
  EXPECT_EQ(ReadFile(fs::path(profileFolder + DefaultRatioProfileName() + L".oc")), EncodeProfile(ratioRecords));

  // Suspend, and a board that loses every setting in its sleep.
  Snapshot atSuspend;
  // Both snapshots must be taken before the loops below overwrite the board.
  atSuspend.Items = power.Snapshot();
  atSuspend.Ratio.Positions = ratio.Snapshot();
  for (const auto& [id, value] : saved) {
    uint32_t count = 0;
    for (const OcItemList* list : {&power.GetEarlyItems(), &power.GetModeItems(), &power.GetLateItems()})
      for (const auto& entry : *list)
        if (entry->GetId() == id) count = entry->GetItem().GetIndexCount();
    // Writes past the managers, and changes every saved item, so that one left out by the restore
    // shows up as a wrong value.
    ASSERT_NE(Acpi().AcpiSetItem(id, OtherValue(value, count), 1), 0u) << std::hex << id;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    SetItemValue(kRatioSelectorId, i);
    ASSERT_NE(Acpi().AcpiSetItem(ratioId, OtherValue(ratioRecords[i].Value, 40), 1), 0u);
  }
  // Marks the end of the setup writes; journal entries from this index on come from the two
  // restores.
  const size_t journalMark = sim.JournalLines("AcpiSetItem").size();
  traces.Clear();

  // Resume.
  power.Restore(atSuspend);
  ratio.Restore(atSuspend.Ratio.Positions);

  for (const auto& [id, value] : saved) {
    const uint32_t number = ItemNumber(id);
    if (number == 34 || number == 35 || number == 37) continue;  // only one alternative goes back
    EXPECT_EQ(FirmwareValue(id), value) << "item " << number;
  }
  const uint32_t modeValue = saved[power.GetModeItems()[0]->GetId()];
  // Item 34 heads the mode list and its saved value picks the partner: 1 expects 37 to be written,
  // any other value 35.
  const uint32_t writtenAlternative = modeValue == 1 ? 37 : 35;

  std::vector<std::string> writes;
  const std::vector<std::string> journal = sim.JournalLines("AcpiSetItem");
  for (size_t i = journalMark; i < journal.size(); ++i) {
    const std::string& line = journal[i];
    EXPECT_EQ(Field(line, "result") & 1u, 1u) << line;
    const uint32_t id = Field(line, "id");
    writes.push_back((id == kRatioSelectorId ? "select " : "write ") + std::to_string(ItemNumber(id)) + "=" +
                     std::to_string(Field(line, "value")) + " mode " + std::to_string(Field(line, "mode")));
  }
  std::vector<std::string> expected;
  // Early items, then 34 and its partner, then late items: 16 + 2 + 8 = 26 writes.
  std::vector<uint32_t> powerOrder = Numbers(power.GetEarlyItems());
  powerOrder.push_back(34);
  powerOrder.push_back(writtenAlternative);
  for (uint32_t number : Numbers(power.GetLateItems())) powerOrder.push_back(number);
  // The map is sorted by id, not by write order, so the outer loop sets the sequence and the inner
  // one only looks up the value.
  for (uint32_t number : powerOrder) {
    for (const auto& [id, value] : saved) {
      if (ItemNumber(id) == number)
        expected.push_back("write " + std::to_string(number) + "=" + std::to_string(value) + " mode 2");
    }
  }
  for (uint32_t i = 0; i < 4; ++i) {
    expected.push_back("select 240=" + std::to_string(i) + " mode 1");
    expected.push_back("write 19=" + std::to_string(ratioRecords[i].Value) + " mode 2");
  }
  // After the four positions the selector goes to 255, which the board accepts besides its
  // position numbers, and the value of position 3 is written once more. That makes 26 + 8 + 2 = 36
  // writes in all.
  expected.push_back("select 240=255 mode 1");
  expected.push_back("write 19=" + std::to_string(ratioRecords[3].Value) + " mode 2");
  EXPECT_EQ(writes, expected);

  // One trace per power item written back, in the order of the writes, then
  // the summary of each restore.
  std::vector<std::wstring> expectedTraces;
  for (uint32_t number : powerOrder) {
    for (const OcItemList* list : {&power.GetEarlyItems(), &power.GetModeItems(), &power.GetLateItems()})
      for (const auto& entry : *list)
        if (ItemNumber(entry->GetId()) == number)
          expectedTraces.push_back(entry->GetItem().GetName() + L"(" +
                                   std::to_wstring(static_cast<int32_t>(entry->GetId())) + L") Apply");
  }
  expectedTraces.push_back(L"Restore: " + std::to_wstring(powerOrder.size()) +
                           L" written, 0 differ, 0 failed, 0 skipped");
  // The summary counts positions, not writes: the extra write at selector 255 is not included.
  expectedTraces.push_back(L"CPU ratio restore: 4 positions written");
  EXPECT_EQ(traces.Lines(), expectedTraces);

  // The ratio positions hold their recorded values again.
  for (uint32_t i = 0; i < 4; ++i) {
    // Selecting is itself a write, which is why this check comes after the journal has been read
    // and compared.
    SetItemValue(kRatioSelectorId, i);
    EXPECT_EQ(FirmwareValue(ratioId), ratioRecords[i].Value) << "position " << i;
  }
}

}  // namespace
}  // namespace railmind
