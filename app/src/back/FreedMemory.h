#pragma once

// Hands the memory that a big task freed back to the system. The allocator
// keeps freed pages for later use unless told, and the check, repair or
// slice of a scan frees hundreds of megabytes that would stay with the
// program while it holds the model; so do the driver's frames of a big
// model. Called off the GUI thread (the task thread at the end of such
// work, a pool thread once the view rests): it holds the allocator's locks
// for a moment.
void returnFreedMemory();
