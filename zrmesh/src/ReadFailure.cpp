/*
 * Keeps one pending failure reason per thread: noting overwrites the previous one, taking hands it
 * over and empties the slot.
 */
#include "zrmesh/ReadFailure.h"

#include <utility>

namespace zrmesh {

namespace {
thread_local std::string t_reason;
}

void noteReadFailure(std::string reason) { t_reason = std::move(reason); }

std::string takeReadFailure()
{
    std::string reason;
    reason.swap(t_reason);
    return reason;
}

void clearReadFailure() { t_reason.clear(); }

} // namespace zrmesh
