/*
 * Installs the caller's file system last, after the doubles declared before it.
 */
#include "tests/support/HostPlatform.h"

namespace railmind::testing {

HostPlatform::HostPlatform(platform::FileSystem& files) : filesOverride_(files) {}

}  // namespace railmind::testing
