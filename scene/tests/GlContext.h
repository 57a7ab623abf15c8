#pragma once

// Makes an OpenGL context current on this thread (created once, with the
// Qt application it needs). Under xvfb-run Mesa gives a compatibility
// context; returns false when none can be had.
bool makeGlContextCurrent();

#include <functional>

// Runs the work on a new thread with its own context that shares objects with
// the one current here, as the task thread does; false when no such context
// could be made current there (the work then does not run).
bool runOnSharedContextThread(const std::function<void()>& work);
