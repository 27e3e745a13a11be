/*
 * Keeps folders and files in maps under one mutex and fails on demand. Creating a folder or
 * beginning a replacement first records the request, then checks the parent and what already has
 * that name. A begun replacement gathers bytes privately, where the write faults apply, and swaps
 * them into the file map at commit. A count of open replacements goes up at the start and down at
 * commit or destruction, so a test can spot one left behind.
 */
#include "tests/support/MemoryFileSystem.h"

#include "tests/support/PlatformDoubles.h"

namespace railmind::testing {

using platform::Status;

// Holds a plain pointer to its owner, which must outlive it because even the destructor may use
// it.
class MemoryFileSystem::Replacement : public platform::ReplacementFile {
 public:
  Replacement(MemoryFileSystem* owner, std::wstring path) : owner_(owner), path_(std::move(path)) {}
  ~Replacement() override {
    // Commit has already lowered the count when done_ is set; lowering it here as well would count
    // one replacement twice.
    if (!done_) {
      std::lock_guard<std::mutex> lock(owner_->mutex_);
      --owner_->openReplacements_;
    }
  }

  Status Write(const void* data, uint32_t size) override {
    if (done_) return platform::kErrorInvalidHandle;
    // The first failure sticks: later writes and the commit return it again, so a partly written
    // file cannot replace the old one.
    if (failure_ != platform::kSuccess) return failure_;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) {
      const uint64_t position = content_.size();
      // Checked byte by byte, so a write can stop halfway. With failWriteAtByte 3, a first write
      // of 5 bytes stores bytes 0 to 2 and fails at position 3. This test precedes the disk limit,
      // so its error wins when both fall on the same byte.
      if (owner_->failWriteAtByte && position >= *owner_->failWriteAtByte) return failure_ = owner_->writeFailure;
      // A file of exactly diskSpace bytes still fits; the next byte fails.
      if (owner_->diskSpace && position >= *owner_->diskSpace) return failure_ = platform::kErrorDiskFull;
      content_.push_back(bytes[i]);
    }
    return platform::kSuccess;
  }

  Status Commit() override {
    if (done_) return platform::kErrorInvalidHandle;
    if (failure_ != platform::kSuccess) return failure_;
    // Leaves done_ false, so the replacement still counts as open until it is destroyed.
    if (owner_->commitFailure != platform::kSuccess) return failure_ = owner_->commitFailure;
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->files_[path_] = content_;
    ++owner_->commits;
    --owner_->openReplacements_;
    done_ = true;
    return platform::kSuccess;
  }

 private:
  MemoryFileSystem* owner_;
  std::wstring path_;
  std::vector<uint8_t> content_;
  Status failure_ = platform::kSuccess;
  bool done_ = false;
};

std::wstring MemoryFileSystem::Normalise(const std::wstring& path) {
  // A lone separator stays, so a non-empty path never becomes empty. "C:\a\" gives "C:\a" and
  // "C:\" gives "C:".
  std::wstring out = path;
  while (out.size() > 1 && (out.back() == L'\\' || out.back() == L'/')) out.pop_back();
  return out;
}

std::wstring MemoryFileSystem::Parent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool MemoryFileSystem::ParentExists(const std::wstring& path) const {
  const std::wstring parent = Parent(path);
  // An empty parent covers both a bare name and a path directly under the root, such as "\a".
  const bool isRoot = parent.empty() || (parent.size() == 2 && parent[1] == L':');
  return isRoot || folders_.count(parent) != 0;
}

void MemoryFileSystem::AddFolder(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each Parent is shorter, so the walk ends: "C:\a\b" adds itself, "C:\a" and "C:".
  for (std::wstring folder = Normalise(path); !folder.empty(); folder = Parent(folder)) folders_.insert(folder);
}

void MemoryFileSystem::SetFile(const std::wstring& path, const std::vector<uint8_t>& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stores directly, without the parent check or a change to `commits`.
  files_[path] = content;
}

bool MemoryFileSystem::HasFolder(const std::wstring& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_.count(Normalise(path)) != 0;
}

bool MemoryFileSystem::HasFile(const std::wstring& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(path) != 0;
}

std::optional<std::vector<uint8_t>> MemoryFileSystem::File(const std::wstring& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::wstring> MemoryFileSystem::Files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> names;
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

int MemoryFileSystem::OpenReplacements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openReplacements_;
}

Status MemoryFileSystem::CreateDirectoryA(const char* path) {
  // Takes no lock here, since CreateDirectoryW locks the mutex and it is not recursive.
  return CreateDirectoryW(Widen(path ? path : "").c_str());
}

Status MemoryFileSystem::CreateDirectoryW(const wchar_t* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::wstring asked = path != nullptr ? path : L"";
  createDirectoryCalls.push_back(asked);
  const std::wstring folder = Normalise(asked);
  if (folder.empty()) return platform::kErrorPathNotFound;
  // A file with this name blocks the folder too. This comes before the parent check, so an
  // existing name is reported as such.
  if (folders_.count(folder) != 0 || files_.count(folder) != 0) return platform::kErrorAlreadyExists;
  // Makes one level only; missing folders above are not created.
  if (!ParentExists(folder)) return platform::kErrorPathNotFound;
  folders_.insert(folder);
  return platform::kSuccess;
}

platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> MemoryFileSystem::BeginReplace(
    const wchar_t* path, platform::FileAccess access) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::wstring target = path != nullptr ? path : L"";
  beginReplaceCalls.push_back(target);
  beginReplaceAccess.push_back(access);
  if (beginReplaceFailure != platform::kSuccess) return beginReplaceFailure;
  if (!ParentExists(target)) return platform::kErrorPathNotFound;
  // The target is normalised because folders are stored without trailing separators; otherwise
  // "C:\a\" would miss the folder "C:\a".
  if (folders_.count(Normalise(target)) != 0) return platform::kErrorAccessDenied;
  // Counted only after the checks above, so a refused request leaves nothing open.
  ++openReplacements_;
  return std::unique_ptr<platform::ReplacementFile>(std::make_unique<Replacement>(this, target));
}

uint32_t MemoryFileSystem::RemoveAbandonedReplacements(const wchar_t* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  removeAbandonedCalls.push_back(path != nullptr ? path : L"");
  return 0;
}

}  // namespace railmind::testing
