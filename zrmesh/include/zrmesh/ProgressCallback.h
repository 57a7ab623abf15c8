#pragma once

namespace zrmesh {

// Progress of a mesh file operation: an int percentage and the caller's
// untyped user pointer. Reported only when the percentage grows, ending
// with 100.
using ProgressCallback = void (*)(int percent, void* user);

} // namespace zrmesh
