// The model manager's lists, counts, material slots and estimates over the
// scene, and its forwards to sliced results.
#include <algorithm>
#include <climits>
#include <cmath>

#include "ModelManagerImpl.h"
#include "graph/HoleStructure.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"
#include "graph/SvgModel.h"
#include "graph/TimeConsume.h"

namespace graph {

namespace {

Scene* scene()
{
    return Singleton<Scene>::instance();
}

// Copies the models that pass the test into a new list, in scene order. The test gets the pointer
// as it stands, so one that dereferences it, as getHoleModels does, counts on the scene list
// holding no null.
template <class Keep>
ModelPtrs sceneModels(Keep&& keep)
{
    ModelPtrs out;
    for (const ModelPtr& model : scene()->getModel()) {
        if (keep(model)) {
            out.push_back(model);
        }
    }
    return out;
}

// A null pointer fails the cast as well, so it counts as not SLC.
bool isSlc(const ModelPtr& model)
{
    return std::dynamic_pointer_cast<SlcModel>(model) != nullptr;
}

} // namespace

// ---- models and counts ------------------------------------------------------

int ModelManagerImpl::removeMesh(const ModelPtr& model)
{
    // Null is ignored, and the result is 0 either way.
    if (model) {
        scene()->removeModel(model);
    }
    return 0;
}

ModelPtrs ModelManagerImpl::getHoleModels()
{
    return sceneModels([](const ModelPtr& model) { return !model->holes().empty(); });
}

ModelPtrs ModelManagerImpl::getSlcModel()
{
    return sceneModels(isSlc);
}

// Gives 1 for an SLC model and 0 for anything else, null included.
int ModelManagerImpl::getModelType(const ModelPtr& model)
{
    return isSlc(model) ? 1 : 0;
}

int ModelManagerImpl::getSupportCount(const ModelPtr& model)
{
    return model ? static_cast<int>(model->supports().size()) : 0;
}

int ModelManagerImpl::getHoleCount(const ModelPtr& model)
{
    return model ? static_cast<int>(model->holes().size()) : 0;
}

// Adds up the part counts of the supports, with the raft as one more in others. Two supports with
// (2, 1, 3) and (1, 0, 2) plus a raft give tips 3, bottomTips 1, others 6.
void ModelManagerImpl::getSupportPartCount(int& tips, int& bottomTips, int& others, const ModelPtr& model)
{
    // Cleared before the null test, so a caller reads zeros when there is no model.
    tips = bottomTips = others = 0;
    if (!model) {
        return;
    }
    for (const SupportPtr& support : model->supports()) {
        int t = 0;
        int b = 0;
        int o = 0;
        support->getPartCount(t, b, o);
        tips += t;
        bottomTips += b;
        others += o;
    }
    if (model->supportRaft()) {
        ++others;
    }
}

void ModelManagerImpl::getModelInfo(const ModelPtr& model, QString& name, bool& picked)
{
    name = model ? QString::fromUtf8(model->name().c_str()) : QString();
    picked = model && model->isPicked();
}

// ---- material slots ---------------------------------------------------------

ExtruderType ModelManagerImpl::getMeshExtruder(const ModelPtr& model)
{
    return model ? model->extruder() : EXTRUDER_NONE;
}

// The result does not say whether the slot was set: it tells whether the scene has an update
// pending, and a null model gets that answer too.
bool ModelManagerImpl::setMeshExtruder(const ModelPtr& model, ExtruderType type)
{
    if (model) {
        model->setExtruder(type);
    }
    return scene()->pendingUpdate() != UPDATE_NONE;
}

ModelPtrs ModelManagerImpl::getExtruderTypeMesh(ExtruderType type)
{
    // EXTRUDER_NONE means no filter here: it returns the whole scene, not just the models without
    // a slot.
    if (type == EXTRUDER_NONE) {
        return scene()->getModel();
    }
    return sceneModels([type](const ModelPtr& model) { return model->extruder() == type; });
}

// A model without a slot counts towards the second extruder, so a scene with just one such model
// reports EXTRUDER_SECOND as used and the others as unused.
bool ModelManagerImpl::isExtruderUsed(ExtruderType type)
{
    const ModelPtrs& models = scene()->getModel();
    return std::any_of(models.begin(), models.end(), [type](const ModelPtr& model) {
        return model->extruder() == type || (type == EXTRUDER_SECOND && model->extruder() == EXTRUDER_NONE);
    });
}

// ---- estimates ----------------------------------------------------------------

float ModelManagerImpl::getModelVolume()
{
    // A loaded G-code preview takes precedence: its own volume is returned as it is, and the
    // scene's models are not added.
    if (const SvgModel* preview = scene()->gcodeModel()) {
        return preview->volume();
    }
    float cubicMm = 0.0f;
    for (const ModelPtr& model : scene()->getModel()) {
        cubicMm += model->allVolume();
    }
    // A negative sum is raised to 0, then cubic millimetres become cubic centimetres: 12500 gives
    // 12.5.
    return std::max(0.0f, cubicMm) * 0.001f;
}

float ModelManagerImpl::getModelPrintTime(PrinterType type, const TimeParam& param)
{
    const ModelPtrs& models = scene()->getModel();
    if (models.empty()) {
        return 0.0f;
    }
    const float top = PublicFunc::getModelAABB(models, true).max.z;
    const float height = param.layerHeight;
    // The layer height comes from a profile the user can edit: one that
    // gives no finite layer count gives no estimate.
    if (!(top > 0.0f) || !(height > 0.0f)) {
        return 0.0f;
    }
    // Layers are rounded up in two steps. A top of 10 with height 3 gives 3 whole layers reaching
    // 9, so one is added for 4; height 2.5 reaches 10 exactly and stays at 4.
    const float whole = std::floor(top / height);
    // Also stops infinity and NaN. INT_MAX becomes 2147483648 as a float, and the next float below
    // it is 2147483520, so both the cast and the increment below fit an int.
    if (!(whole < static_cast<float>(INT_MAX))) {
        return 0.0f;
    }
    int layers = static_cast<int>(whole);
    if (top > whole * height) {
        ++layers;
    }
    return TimeConsume::calcTimeConsume(layers, type, param);
}

// ---- sliced results -----------------------------------------------------------

void ModelManagerImpl::getSliceModelInfo(const SliceModelPtr& model, PrinterType type, SliceModelInfo& info)
{
    // Without a result, info keeps what the caller put in it.
    if (!model) {
        return;
    }
    model->getInfo(info);
    // A print time of 0 is taken as not stored, and an estimate is made from the layer count and
    // exposures the result does carry.
    if (info.printTime == 0) {
        TimeParam param;
        param.attachLayer = info.attachLayerCount;
        param.gradualLayer = info.gradualLayerCount;
        param.layerHeight = info.layerHeight;
        param.attachExposure = info.attachExposure;
        param.normalExposure = info.normalExposure;
        // The result has no print mode: the standard one.
        param.mode = 0;
        info.printTime = static_cast<int>(TimeConsume::calcTimeConsume(info.layerCount, type, param));
    }
}

int ModelManagerImpl::getSliceLayerCount(const SliceModelPtr& model)
{
    if (!model) {
        return 0;
    }
    SliceModelInfo info;
    model->getInfo(info);
    return info.layerCount;
}

bool ModelManagerImpl::getSliceLayerImage(const SliceModelPtr& model, unsigned int layer, SliceModelLayerData& data)
{
    // The null test comes first, so without a result data is left untouched and the answer is
    // false.
    return model && model->getLayerData(data, layer);
}

bool ModelManagerImpl::getSlicePreviewImage(const SliceModelPtr& model, QImage& image)
{
    return model && model->getPreviewImage(image);
}

} // namespace graph
