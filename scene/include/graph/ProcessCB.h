#pragma once

namespace graph {

// Progress of a long operation: a percentage and the caller's user pointer.
using ProcessCB = void (*)(int percent, void* user);

} // namespace graph
