#pragma once

#include <vector>

#include <QString>

namespace engine {

// What a temporary file handed to the engine holds.
enum ZRModelType : int {
    ZR_MODEL_GENERAL = 0,
    ZR_MODEL_SUPPORT = 1, // support bodies with the raft
    ZR_MODEL_SUPPORT_TIP = 2,
    ZR_MODEL_SUPPORT_BOTTOM = 3,
    ZR_MODEL_HOLE = 4,
    ZR_MODEL_SLC = 5
};

// One temporary file the engine reads.
struct ZRModel {
    QString file;
    // The label outline file of the model, or empty.
    QString name;
    ZRModelType type = ZR_MODEL_GENERAL;
    // 0 or 1; part of the temporary file names.
    int extruder = 0;
};

using ZRModels = std::vector<ZRModel>;

} // namespace engine
