#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "support/SupportParam.h"

namespace support {

// The stored form of one support: what projects keep and the meshes are
// rebuilt from.
struct SupportData {
    // The support cannot stand where it is; set by the editor on a preview,
    // never by the generator.
    bool invalid = false;
    // The first point is a contact on the model: the path starts with a tip.
    bool hasTop = false;
    // The bottom end carries a foot: a base cone, or a tip on the model.
    bool hasBottom = false;
    // The foot stands on the model instead of the platform or raft.
    bool bottomOnModel = false;
    // Platform coordinates in mm, from the top down.
    std::vector<zrmesh::Vector3> points;
};

// An existing support handed back so that new ones avoid it.
struct SupportDataParamPair {
    SupportData data;
    SupportStructureParam param;
};

} // namespace support
