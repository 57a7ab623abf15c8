#pragma once

namespace graph {

// Handle of a loaded preview: the model, and its kind (0 a tool-path
// GcodeModel, 1 a sliced-file SvgModel). model is null when nothing is loaded.
struct GcodeId {
    void* model = nullptr;
    unsigned type = 0;
};

} // namespace graph
