#pragma once

#include <cstdint>

#include <support/SupportParam.h>

namespace graph {

// The edit manager's support request: the raft the scene builds under each
// model, then the generator's own parameters. Lengths in mm.
struct SupportParam {
    // A SupportRaftType value: 0 no raft, 1 rectangle raft, 2 projection raft.
    int32_t raftType = 0;
    float raftHeight = 0.0f;
    // Margin of the raft around the model's footprint.
    float raftOffset = 0.0f;
    support::SupportParam supportParam;
};

} // namespace graph
