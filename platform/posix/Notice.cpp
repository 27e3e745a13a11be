#include "platform/Notice.h"

namespace railmind::platform {
namespace {

// The journal's event line is what a person sees; there is no shell to ask.
class PosixNotice : public Notice {
 public:
  Status Show(const std::wstring&, const std::wstring&) override { return kErrorNotSupported; }
};

}  // namespace

template <>
Notice& SystemService<Notice>() {
  static PosixNotice notice;
  return notice;
}

}  // namespace railmind::platform
