// The application layer's exception type: what the entry point and the
// message loop report through the application object.
#pragma once

#include <exception>
#include <string>

namespace railmind {

class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::wstring message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return "railmind::Exception"; }

  std::wstring Message;
};

}  // namespace railmind
