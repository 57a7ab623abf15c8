// The model manager's side of the sliced-file and tool-path previews.
#include <memory>
#include <string>

#include "ManagerErrors.h"
#include "ModelLoader.h"
#include "ModelManagerImpl.h"
#include "graph/GcodeModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"

namespace graph {

namespace {

const char* const kSource = "ModelManagerPreview.cpp";
#define LOGMP(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

const char* const kOtherException = "Unknown Error: %s\n";

// Expects the lower-cased text without the dot, as fileExtension returns it.
bool isGcodeExt(const std::string& ext)
{
    return ext == "gcode" || ext == "g" || ext == "gx";
}

// Hands a loaded preview over to the handle; the handle stays as it was
// when the loader rejected the file.
template <class Preview>
int handOver(GcodeId& id, Preview* loaded, unsigned kind, const std::string& name, const char* failure,
             const std::string& path)
{
    // Takes ownership at once, so the preview is freed if a later step throws.
    std::unique_ptr<Preview> model(loaded);
    if (!model) {
        LOGMP(failure, path.c_str());
        return 1;
    }
    // An empty name means that the caller has none to give, and the model keeps the one it has.
    if (!name.empty()) {
        model->setName(name);
    }
    // The handle gets a plain pointer, so from here on whoever holds the handle is responsible for
    // the preview. What id.model held before is overwritten without being freed.
    id.model = model.release();
    // The kind tells users of the handle which class the pointer leads to: loadGcode passes 0 for
    // a GcodeModel and 1 for an SvgModel.
    id.type = kind;
    return 0;
}

// The scene's gcodeModel hands out an SvgModel, so the functions below deal with a sliced-file
// preview, not with G-code. They ask for it on each call instead of keeping the pointer, and have
// a fixed answer for null.
SvgModel* shownPreview()
{
    return Singleton<Scene>::instance()->gcodeModel();
}

} // namespace

// Returns 0 with the handle filled, 1 when the loader rejects the file and 4 for an unknown
// extension; with 1 or 4 the handle is not touched. For example, "part.gx" takes the first branch,
// gets its time and material from the header and ends up with type 0.
int ModelManagerImpl::loadGcode(GcodeId& id, const QString& path, const QString& name, ProcessCB callback, void* user)
{
    return runCatching(kSource, kOtherException, [&]() -> int {
        const std::string utf8 = toUtf8(path);
        const std::string ext = fileExtension(utf8);
        const std::string shown = toUtf8(name);
        if (isGcodeExt(ext)) {
            return handOver(id, ModelLoader::getGcodeModel(utf8, callback, user, CAL_CONSUME_BY_EXT), 0, shown,
                            "Fail To Load Gcode Model(%s)!\n", utf8);
        }
        if (ext == "svgx") {
            return handOver(id, ModelLoader::getSvgModel(utf8, callback, user), 1, shown,
                            "Fail To Load Svg Model(%s)!\n", utf8);
        }
        if (ext == "x3g") {
            return handOver(id, ModelLoader::getX3GModel(utf8, callback, user), 0, shown,
                            "Fail To Load X3G Model(%s)!\n", utf8);
        }
        LOGMP("Unknown File Type(%s)\n", ext.c_str());
        return 4;
    });
}

// Builds a complete preview just to read its figures and frees it on return. With code 1 or 4 the
// three outputs keep the values they had.
int ModelManagerImpl::getPrintTimeAndMaterial(const QString& path, float& time, float& firstMaterial,
                                              float& secondMaterial)
{
    return runCatching(kSource, kOtherException, [&]() -> int {
        const std::string utf8 = toUtf8(path);
        const std::string ext = fileExtension(utf8);
        if (!isGcodeExt(ext)) {
            LOGMP("Unknown File Type(%s)\n", ext.c_str());
            return 4;
        }
        // The figures come from the moves even for a gx file, where loadGcode uses the header, so
        // the two can give different numbers for the same file.
        std::unique_ptr<GcodeModel> model(
            ModelLoader::getGcodeModel(utf8, nullptr, nullptr, CAL_CONSUME_COMPUTE));
        if (!model) {
            LOGMP("Fail To Load Model(%s)!\n", utf8.c_str());
            return 1;
        }
        time = model->getTimeConsume();
        firstMaterial = model->getExtrusionConsume(EXTRUDER_SECOND);
        secondMaterial = model->getExtrusionConsume(EXTRUDER_FIRST);
        return 0;
    });
}

// ---- the shown sliced-file preview ----------------------------------------

int ModelManagerImpl::getGcodeLayerCount()
{
    const SvgModel* preview = shownPreview();
    return preview ? static_cast<int>(preview->getLayerCount()) : 0;
}

float ModelManagerImpl::getGcodeLayerHeight()
{
    const SvgModel* preview = shownPreview();
    return preview ? preview->getLayerHeight() : 0.0f;
}

QString ModelManagerImpl::getGcodeFilePath()
{
    const SvgModel* preview = shownPreview();
    return preview ? QString::fromUtf8(preview->getFileName().c_str()) : QString();
}

int ModelManagerImpl::getGcodeCurrentLayer()
{
    // A fixed answer, with or without a preview; the setter below ignores its argument to match.
    return -1;
}

void ModelManagerImpl::setGcodeCurrentLayer(unsigned int) {}

size_t ModelManagerImpl::getGcodeUpperLayer()
{
    const SvgModel* preview = shownPreview();
    return preview ? preview->getUpperLayer() : 0;
}

void ModelManagerImpl::setGcodeUpperLayer(int layer)
{
    if (SvgModel* preview = shownPreview()) {
        // A negative layer is not clamped here: -1 reaches setUpperLayer as the largest size_t
        // value, not as 0.
        preview->setUpperLayer(static_cast<size_t>(static_cast<long long>(layer)));
    }
}

size_t ModelManagerImpl::getGcodeLowerLayer()
{
    const SvgModel* preview = shownPreview();
    return preview ? preview->getLowerLayer() : 0;
}

void ModelManagerImpl::setGcodeLowerLayer(int layer)
{
    if (SvgModel* preview = shownPreview()) {
        // Converted as for the upper layer. Nothing here compares the two, so keeping lower below
        // upper is not ensured at this point.
        preview->setLowerLayer(static_cast<size_t>(static_cast<long long>(layer)));
    }
}

float ModelManagerImpl::getGcodePrintTime(PrinterType type)
{
    const SvgModel* preview = shownPreview();
    return preview ? preview->getTimeConsume(type) : 0.0f;
}

float ModelManagerImpl::getGcodePrintMaterial(ExtruderType)
{
    const SvgModel* preview = shownPreview();
    // The extruder argument is ignored: the preview gives one material figure, which is returned
    // for either extruder.
    return preview ? preview->getMaterialConsume() : 0.0f;
}

std::string ModelManagerImpl::getGcodeMaterialName()
{
    const SvgModel* preview = shownPreview();
    return preview ? preview->materialName() : std::string();
}

size_t ModelManagerImpl::getVagueLayer()
{
    const SvgModel* preview = shownPreview();
    // Without a preview the answer is 1, unlike the 0 of the layer getters above.
    return preview ? preview->getVagueLayer() : 1;
}

void ModelManagerImpl::setVagueLayer(size_t layer)
{
    if (SvgModel* preview = shownPreview()) {
        preview->setVagueLayer(layer);
    }
}

// ---- accepted extensions ----------------------------------------------------

QStringList ModelManagerImpl::getSupprotedMeshExt()
{
    // These have to match the extensions that read has a branch for; slc, which it also reads, has
    // its own list below.
    return {"stl", "obj", "3mf"};
}

QStringList ModelManagerImpl::getSupprotedGcodeExt()
{
    return {"g"};
}

QStringList ModelManagerImpl::getSupprotedGcodeExtEx()
{
    return {"gx"};
}

QStringList ModelManagerImpl::getSupprotedDlpExt()
{
    // Loaded through loadGcode like the tool-path files, but gives a handle of type 1.
    return {"svgx"};
}

QStringList ModelManagerImpl::getSupportedSlcExt()
{
    return {"slc"};
}

QStringList ModelManagerImpl::getSupprotedX3GExt()
{
    return {"x3g"};
}

} // namespace graph
