#pragma once

// Out of memory on demand, for the cases where building a singleton fails:
// the test program's over-aligned allocation (the form the singletons are
// made with) lets the next n succeed and throws std::bad_alloc on the one
// after, once. Negative: never (the default).
void failAlignedAllocAfter(int n);
