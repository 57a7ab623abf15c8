/*
 * Turns sliced and tool-path files into preview models. Each loader parses the file into local
 * data, builds the model in a unique_ptr and releases it only as the last step, so a failed step
 * or an exception frees a half-built model. The G-code and x3g loaders both go through a layer
 * list and setCommands; the sliced-file loader also reports progress itself and gives freed memory
 * back to the system.
 */
#include "ModelLoader.h"

#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <zrmesh/Vector3.h>

#include "graph/GcodeModel.h"
#include "graph/GcodeParser.h"
#include "graph/PublicFunc.h"
#include "graph/SvgFile.h"
#include "graph/SvgModel.h"
#include "graph/SvgParser.h"
#include "graph/X3gParser.h"

namespace graph {

namespace {

void report(ProcessCB callback, int percent, void* user)
{
    if (callback) {
        callback(percent, user);
    }
}

// The parse and the drawing's preparation pass through several times the
// memory the preview keeps; the allocator holds on to the rest unless told.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool computeFromMoves(CalConsumeType type, const std::string& path)
{
    switch (type) {
    case CAL_CONSUME_HEADER:
        return false;
    case CAL_CONSUME_BY_EXT:
        return PublicFunc::getFileExt(path) != "gx";
    default:
        return true;
    }
}

} // namespace

SvgModel* ModelLoader::getSvgModel(const std::string& path, ProcessCB callback, void* user)
{
    std::unique_ptr<SvgModel> model;
    {
        // The inner scope destroys the parsed file before returnFreedMemory runs below; otherwise
        // its memory would still be in use and could not be given back.
        svg_file_t file;
        if (SvgParser().parseSvgx(path, file, callback, user) != 0) {
            // The file is still in scope on this path, so an empty value is assigned to drop what
            // a failed parse left in it.
            file = svg_file_t();
            returnFreedMemory();
            return nullptr;
        }
        report(callback, 60, user);
        model = std::make_unique<SvgModel>();
        model->initialize(path, file, callback, user);
    }
    returnFreedMemory();
    report(callback, 100, user);
    return model.release();
}

GcodeModel* ModelLoader::getGcodeModel(const std::string& path, ProcessCB callback, void* user, CalConsumeType type)
{
    GcodeParser parser;
    std::vector<LayerCommand> layers;
    if (parser.loadGcode(path, layers, callback, user) != 0) {
        return nullptr;
    }
    const bool compute = computeFromMoves(type, path);
    const float minutes = parser.getTimeConsume();
    const float second = static_cast<float>(parser.getExtrusionConsume(EXTRUDER_SECOND));
    const float first = static_cast<float>(parser.getExtrusionConsume(EXTRUDER_FIRST));
    zrmesh::Vector3 range;
    // The condition runs first, so range is filled before the branch that reads it.
    std::unique_ptr<GcodeModel> model = parser.hasPrintRange(range)
                                            ? std::make_unique<GcodeModel>(path, range.x, range.y, range.z)
                                            : std::make_unique<GcodeModel>(path);
    if (model->setCommands(layers, compute, minutes, second, first) != 0) {
        return nullptr;
    }
    return model.release();
}

GcodeModel* ModelLoader::getX3GModel(const std::string& path, ProcessCB callback, void* user)
{
    X3gParser parser;
    std::vector<LayerCommand> layers;
    if (parser.loadX3g(path, layers, callback, user) != 0) {
        return nullptr;
    }
    auto model = std::make_unique<GcodeModel>(path);
    // The flag asks for figures from the moves; the zeros fill the places where getGcodeModel
    // passes the parser's figures.
    if (model->setCommands(layers, true, 0.0f, 0.0f, 0.0f) != 0) {
        return nullptr;
    }
    return model.release();
}

} // namespace graph
