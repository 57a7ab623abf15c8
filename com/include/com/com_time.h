#pragma once

namespace com {

// Wall-clock time in milliseconds since the epoch.
long long get_time();

} // namespace com
