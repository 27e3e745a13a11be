// A small JSON emitter for the status file: objects, arrays, text, unsigned
// and signed numbers, booleans and null, two spaces of indent per level.
//
// Text is written as UTF-8 with every control character, '"' and '\\'
// escaped; a NUL, a lone surrogate or a value beyond U+10FFFF becomes U+FFFD,
// so the output is always valid JSON that railmind-ctl reads back, whatever
// the firmware's names hold. The caller
// keeps keys and values in order (a key before each object member).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::status {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member's key: plain ASCII of the program's own.
  void Key(const char* key);
  void Text(const std::wstring& text);
  void Number(uint64_t value);
  void SignedNumber(int64_t value);
  void Bool(bool value);
  void Null();

  const std::string& Output() const { return out_; }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string out_;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

// The bytes one UTF-16 or UTF-32 unit of `text` can take at most in the
// output ("\u001f"), for working out bounds.
inline constexpr size_t kMaxJsonBytesPerUnit = 6;

// `text` as UTF-8, with a lone surrogate as U+FFFD.
std::string ToUtf8(const std::wstring& text);

// `text` cut to at most `maxUnits` wide characters, never inside a surrogate
// pair; a text that was cut ends in "...".
std::wstring Bounded(const std::wstring& text, size_t maxUnits);

}  // namespace railmind::status
