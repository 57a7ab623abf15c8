#pragma once

// Makes an OpenGL context current on this thread (created once, with the
// Qt application it needs). Under xvfb-run Mesa gives a compatibility
// context; returns false when none can be had.
bool makeGlContextCurrent();
