// The model manager's side of the sliced-file and tool-path previews.
#include <memory>
#include <string>

#include "ManagerErrors.h"
#include "ModelLoader.h"
#include "ModelManagerImpl.h"
#include "graph/GcodeModel.h"
#include "graph/PublicFunc.h"
#include "graph/SvgModel.h"

namespace graph {

namespace {

const char* const kSource = "ModelManagerPreview.cpp";
#define LOGMP(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

const char* const kOtherException = "Unknown Error: %s\n";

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
    std::unique_ptr<Preview> model(loaded);
    if (!model) {
        LOGMP(failure, path.c_str());
        return 1;
    }
    if (!name.empty()) {
        model->setName(name);
    }
    id.model = model.release();
    id.type = kind;
    return 0;
}

} // namespace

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

} // namespace graph
