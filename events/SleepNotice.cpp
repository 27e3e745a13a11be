/*
 * Builds and shows the desktop notice about a sleep that went wrong. Tell checks the setting and
 * the once-per-cycle flag, has MakeNoticeText compose title and body, and passes them to
 * platform::Notice; a refusal other than "not supported" ends as a debug trace. BeginCycle must
 * run at each new cycle, or Tell stays silent after its first notice.
 */
#include "events/SleepNotice.h"

#include "platform/DebugOutput.h"
#include "platform/Notice.h"

namespace railmind::events {
namespace {

std::wstring CutName(const std::wstring& name) {
  if (name.size() <= kNoticeNameChars) return name;
  // The three dots count towards the limit: a 60-character name keeps 45 characters and comes out
  // 48 long.
  size_t keep = kNoticeNameChars - 3;
  // Never between the halves of a surrogate pair (UTF-16 builds).
  if (keep > 0 && name[keep - 1] >= 0xD800 && name[keep - 1] < 0xDC00) --keep;
  return name.substr(0, keep) + L"...";
}

}  // namespace

NoticeText MakeNoticeText(NoticeReason reason, const std::vector<std::wstring>& items) {
  NoticeText notice;
  switch (reason) {
    case NoticeReason::kNotRestored:
      notice.Title = L"Railmind: not every setting came back after sleep";
      break;
    case NoticeReason::kChangedAgain:
      notice.Title = L"Railmind: a setting changed again after sleep";
      break;
    case NoticeReason::kNotAnnounced:
      notice.Title = L"Railmind: a sleep was not announced";
      break;
  }
  std::wstring names;
  for (size_t i = 0; i < items.size() && i < kNoticeNamedItems; ++i) {
    if (i > 0) names += L", ";
    names += CutName(items[i]);
  }
  // Five items A to E give "A, B, C and 2 more. " before the closing sentence; with no items the
  // closing sentence stands alone.
  if (items.size() > kNoticeNamedItems) names += L" and " + std::to_wstring(items.size() - kNoticeNamedItems) + L" more";
  // A cut name already ends in dots.
  if (!names.empty()) notice.Text = names + (names.back() == L'.' ? L" " : L". ");
  notice.Text += L"railmind-ctl status shows the rest.";
  return notice;
}

void SleepNotice::Tell(NoticeReason reason, const std::vector<std::wstring>& items) {
  if (!on_ || toldThisCycle_) return;
  // Set before the attempt, so a notice that fails to show is not tried again in this cycle.
  toldThisCycle_ = true;
  const NoticeText notice = MakeNoticeText(reason, items);
  const platform::Status shown = platform::Service<platform::Notice>::Get().Show(notice.Title, notice.Text);
  // Where there is no notification area at all, the event is the notice.
  if (shown.ok() || shown == platform::kErrorNotSupported) return;
  const std::wstring why = shown == platform::kErrorNotFound ? L"there is no notification area"
                           : shown == platform::kErrorBusy   ? L"an earlier notice is still up"
                                                             : L"error " + std::to_wstring(shown.code());
  platform::Service<platform::DebugOutput>::Get().WriteW((L"Notice: not shown, " + why).c_str());
}

}  // namespace railmind::events
