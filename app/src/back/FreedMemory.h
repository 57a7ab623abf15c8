#pragma once

// Hands the memory that a big task freed back to the system. The allocator
// keeps freed pages for later use unless told, and the check, repair or
// slice of a scan frees hundreds of megabytes that would stay with the
// program while it holds the model. Called on the task thread at the end
// of such work: it holds the allocator's locks for a moment.
void returnFreedMemory();
