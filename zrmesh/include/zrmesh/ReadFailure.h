#pragma once

#include <string>

namespace zrmesh {

// Why the last file read on this thread was refused, in words for the user
// and without the path (the message that shows it names the file). A reader
// notes it where it prints its log line; whoever reported the failed read
// takes it. Each thread keeps its own: reads run on the task thread.
void noteReadFailure(std::string reason);
// The reason noted last on this thread, cleared by the call; empty when the
// reader noted none.
std::string takeReadFailure();
// Forgets a reason a caller did not take, before a new read.
void clearReadFailure();

} // namespace zrmesh
