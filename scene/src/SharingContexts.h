#pragma once

#include <functional>

namespace graph {

// Runs job on the calling thread, in its current OpenGL context, and on up to
// helpers further threads, each in a context of its own that shares the
// calling context's objects (display lists, buffers). A helper whose context
// cannot be had does not run. Returns when every job has returned, each
// helper's commands finished; gives the number of helpers that ran. Helpers
// are only started from the GUI thread with a Qt context current.
int runOnSharingContexts(int helpers, const std::function<void()>& job);

} // namespace graph
