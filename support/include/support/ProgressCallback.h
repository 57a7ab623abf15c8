#pragma once

namespace support {

// Progress in whole percent (0 to 100) with the caller's pointer; a null
// callback means no reporting.
using ProgressCallback = void (*)(int percent, void* user);

} // namespace support
