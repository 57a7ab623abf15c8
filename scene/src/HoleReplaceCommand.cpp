/*
 * Swaps holes and models as one step that can be undone. The start step reshapes holes, adds the
 * new ones to their parents, removes the old ones and exchanges models in the scene; cancel goes
 * back with the same lists and the recorded earlier parameters. Parents are not stored here but
 * asked of each hole at every call, so a hole must still know its parent when the step is undone.
 */
#include "graph/HoleReplaceCommand.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

void addToParent(const HoleStructurePtr& hole)
{
    // A null hole and a hole without a parent both give a null parent here and are passed over.
    if (ModelPtr parent = hole ? hole->parentModel() : nullptr) {
        parent->addHole(hole);
    }
}

void removeFromParent(const HoleStructurePtr& hole)
{
    if (ModelPtr parent = hole ? hole->parentModel() : nullptr) {
        parent->removeHole(hole);
    }
}

bool inScene(const Scene& scene, const ModelPtr& model)
{
    for (const ModelPtr& m : scene.getModel()) {
        if (m == model) {
            return true;
        }
    }
    return false;
}

// The scene appends without looking, so a model is put in only once.
void putIntoScene(Scene& scene, const ModelPtr& model)
{
    if (model && !inScene(scene, model)) {
        scene.addModel(model);
    }
}

} // namespace

HoleReplaceCommand::HoleReplaceCommand(const HoleStructurePtrs& addedHoles, const HoleStructurePtrs& removedHoles,
                                       const ModelPtrs& addedModels, const ModelPtrs& removedModels,
                                       const HoleParamChanges& reshaped)
    : Command(true, true),
      m_addedHoles(addedHoles),
      m_removedHoles(removedHoles),
      m_addedModels(addedModels),
      m_removedModels(removedModels),
      m_reshaped(reshaped)
{
}

void HoleReplaceCommand::start()
{
    Scene* scene = Singleton<Scene>::instance();
    // Each change must name a real hole, since it is used without a null test.
    for (const HoleParamChange& change : m_reshaped) {
        change.hole->setParam(change.after);
    }
    for (const HoleStructurePtr& hole : m_addedHoles) {
        addToParent(hole);
    }
    for (const HoleStructurePtr& hole : m_removedHoles) {
        removeFromParent(hole);
    }
    // Removal runs before adding, so a model that stands in both lists is still in the scene
    // afterwards, here as well as in cancel.
    for (const ModelPtr& model : m_removedModels) {
        scene->removeModel(model);
    }
    for (const ModelPtr& model : m_addedModels) {
        putIntoScene(*scene, model);
    }
}

void HoleReplaceCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    for (const HoleStructurePtr& hole : m_addedHoles) {
        removeFromParent(hole);
    }
    for (const HoleStructurePtr& hole : m_removedHoles) {
        addToParent(hole);
    }
    for (const HoleParamChange& change : m_reshaped) {
        change.hole->setParam(change.before);
    }
    for (const ModelPtr& model : m_addedModels) {
        scene->removeModel(model);
    }
    for (const ModelPtr& model : m_removedModels) {
        putIntoScene(*scene, model);
    }
}

} // namespace graph
