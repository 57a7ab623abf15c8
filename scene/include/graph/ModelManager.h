#pragma once

#include <QString>

#include "graph/GraphTypes.h"
#include "graph/Model.h"

namespace graph {

// Turns model files into scene models and back and answers questions about
// the scene's models. Made by the manager factory; no exception leaves its
// file operations, which report failures as int codes.
class ModelManager {
public:
    virtual ~ModelManager() = default;

    // Reads one STL, OBJ, 3MF or SLC file (chosen by its lower-cased
    // extension) into new models appended to the list and named through the
    // scene's name table; nothing is added to the scene. error becomes true
    // when a loaded mesh is not closed and consistently oriented.
    // 0 success, 1 not read, 2 out of memory, 3 runtime or other standard
    // error, 4 unsupported extension.
    virtual int loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user) = 0;

    // The last file that loadModel read successfully; empty before.
    virtual QString getLastModelFile() = 0;
};

} // namespace graph
