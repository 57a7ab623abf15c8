#pragma once

#include <vector>

#include <QString>

#include <zrslicer/slicer_config.h>

#include "graph/PlatHole.h"

namespace engine {

// Everything one slice needs, copied by value from the slice workflow to
// the task and on into the slice run.
struct SliceProfile {
    // The engine program and the folder put first on its PATH.
    QString exePath;
    QString appDir;
    // The base configuration file; the slice run points its own copy at the
    // temporary configuration it writes.
    QString configPath;
    // Where every temporary file of the slice goes.
    QString tempDir;
    // The printer's build volume, millimetres.
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;
    std::vector<graph::PlatHole> platHoles;
    // 0 writes no support files, 3 writes them with index 1, any other
    // value with index 0.
    int supportExtruder = 1;
    // The resin's name, carried into the slice file.
    QString materialName;
    zrslicer::slicer_config_t config;
};

} // namespace engine
