// Support generation (below), and manual placement, picking and removal,
// which are not built yet: those refuse and record nothing.
#include "EditManagerImpl.h"
#include "EditOperationGuard.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <support/SupportGenerator.h>

#include "Affine.h"
#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportAddCommand.h"
#include "graph/SupportRaft.h"

namespace graph {
namespace {

// Raise heights at or below this lift nothing.
const float kRaiseEps = 0.001f;

DataCache* cache()
{
    return Singleton<DataCache>::instance();
}

using ModelSet = std::unordered_set<const Model*>;

// Keyed by raw pointer, so membership means the same object and repeated entries collapse into
// one. The set owns nothing and must not outlive the models it was built from.
ModelSet setOf(const ModelPtrs& models)
{
    ModelSet out;
    for (const ModelPtr& m : models) {
        out.insert(m.get());
    }
    return out;
}

using MadeSupports = std::unordered_map<const support::SupportStructure*, SupportPtr>;

// A support names each joined post with the flag set, each joined link
// with it clear. Structures outside this result are not joined.
void joinAsGenerated(const support::SupportStructure& structure, const SupportPtr& support,
                     const MadeSupports& made)
{
    for (const support::SupportStructurePtr& other : structure.connections) {
        if (!other) {
            continue;
        }
        // The lookup goes from the generator's structure to the support made from it, so every
        // support of the result must be in the map before the first join.
        const auto found = made.find(other.get());
        if (found != made.end()) {
            support->addConnection(found->second, other->type == support::STRUCTURE_POST);
        }
    }
}

// The generated structures hold each other in cycles; once the supports
// carry the joins they are let go.
void releaseJoins(const EditManagerImpl::StructureLists& lists)
{
    for (const auto& list : lists) {
        for (const support::SupportStructurePtr& structure : list) {
            if (structure) {
                structure->connections.clear();
            }
        }
    }
}

// The request a generation works with: without a lift there is no raft,
// and a raft is never thicker than the gap under the raised model.
SupportParam effectiveRequest(const SupportParam& param)
{
    // Works on a copy, so the caller's parameters keep the raft settings that were asked for.
    SupportParam request = param;
    support::SupportParam& generator = request.supportParam;
    if (std::fabs(generator.raiseHeight) <= kRaiseEps) {
        request.raftType = RAFT_NONE;
        generator.raftHeight = 0.0f;
    } else {
        // With a raise height of 5, a raft of 8 is cut to 5, while one of 2 stays at 2.
        if (request.raftHeight > generator.raiseHeight) {
            request.raftHeight = generator.raiseHeight;
        }
        // The raft height is held twice, in the request for building the raft and in the nested
        // parameters for the generator. Copying it after the cap keeps the two equal.
        generator.raftHeight = request.raftHeight;
    }
    return request;
}

// Everything after the empty-list check of the list forms, with the
// effective request; touches nothing shared. The scene's models are put in
// the order the generator numbers them. May throw.
int generateFor(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models, ModelPtrs& sceneModels,
                const SupportParam& request, ProcessCB callback, void* user)
{
    const support::SupportParam& generator = request.supportParam;
    const bool pillar = generator.type == support::SUPPORT_TYPE_PILLAR;

    support::ModelInfo info;
    // Only pillar supports have the chosen models described to the generator as already raised;
    // other types see them at their present height. The call also reorders sceneModels, so it must
    // come before the loop below takes indices from that list.
    EditManagerImpl::convertModelToModelInfo(sceneModels, info, models, pillar ? generator.raiseHeight : 0.0f);

    const ModelSet chosen = setOf(models);
    std::vector<int> indices;
    ModelPtrs ordered;
    std::vector<support::SupportDataParamPair> existing;
    for (size_t j = 0; j < sceneModels.size(); ++j) {
        const ModelPtr& model = sceneModels[j];
        // Walking the scene list rather than the request puts indices and ordered in the same
        // sequence. If the ordered scene is A, B, S and the request names S and A, indices become
        // 0 and 2 and ordered becomes A, S. A requested model that is not in the scene list gets
        // no index.
        if (!chosen.count(model.get())) {
            continue;
        }
        indices.push_back(static_cast<int>(j));
        ordered.push_back(model);
        // Supports already on the chosen models are handed to the generator along with the
        // request.
        for (const SupportPtr& s : model->supports()) {
            if (s) {
                existing.push_back({s->data(), s->param()});
            }
        }
    }

    EditManagerImpl::StructureLists lists;
    const int result =
        support::SupportGenerator().generateSupport(lists, indices, info, generator, existing, callback, user);
    // Only a zero result is converted. The lists are matched to ordered, not to models, because
    // the generator was given its indices in that sequence.
    if (result == 0) {
        EditManagerImpl::convertSupport(supports, lists, ordered, generator);
    }
    // Must follow the conversion, which reads the same connections to join the supports. It also
    // runs after a nonzero result.
    releaseJoins(lists);

    // Built even when the generator failed; callers drop the lists then.
    if (request.raftType != RAFT_NONE) {
        // One raft for each requested model, in the order of the request, using the height already
        // capped to the lift.
        for (const ModelPtr& model : models) {
            auto raft = std::make_shared<SupportRaft>();
            raft->makeRaft(static_cast<SupportRaftType>(request.raftType), model, request.raftOffset,
                           request.raftHeight);
            rafts.push_back(raft);
        }
    }
    return result;
}

// The generator's order of the scene's models: the mesh models, then the
// contour models that have contours.
ModelPtrs supportOrder(const ModelPtrs& models)
{
    ModelPtrs meshes;
    ModelPtrs contours;
    for (const ModelPtr& model : models) {
        if (PublicFunc::modelToMeshModel(model)) {
            meshes.push_back(model);
        } else if (SlcModelPtr slc = PublicFunc::modelToSlcModel(model)) {
            // A contour model without data is left out, as it is from the ModelInfo, so positions
            // in both stay in step.
            if (slc->data()) {
                contours.push_back(model);
            }
        }
    }
    meshes.insert(meshes.end(), contours.begin(), contours.end());
    return meshes;
}

} // namespace

// Describes the models to the generator and leaves the list in the generator's order. A lift
// changes only the matrix and box in the description; the models themselves are not moved. Entries
// are appended to info, so the callers here pass a fresh one.
void EditManagerImpl::convertModelToModelInfo(ModelPtrs& models, support::ModelInfo& info, const ModelPtrs& raised,
                                              float raiseHeight)
{
    info.aabb = zrmesh::AABB::invalid;
    const bool raise = raiseHeight > kRaiseEps;
    const ModelSet toRaise = raise ? setOf(raised) : ModelSet();
    for (const ModelPtr& model : models) {
        if (!model) {
            continue;
        }
        zrmesh::Matrix4 matrix = model->fullTransformedMatrix();
        zrmesh::AABB box = model->aabb();
        if (raise && toRaise.count(model.get())) {
            // The lift sets the height of the box's bottom instead of adding to it: with a raise
            // of 5, a model whose bottom is at 2 goes up by 3, and one at 0 goes up by 5.
            const float dz = raiseHeight - box.min.z;
            // Multiplied from the left, so the shift comes after the model's own transform and
            // runs along the scene's z. The box is moved by the same amount to stay in agreement.
            matrix = translationMatrix(zrmesh::Vector3(0.0f, 0.0f, dz)) * matrix;
            box.min.z += dz;
            box.max.z += dz;
        }
        info.aabb.merge(box);
        if (MeshModelPtr mesh = PublicFunc::modelToMeshModel(model)) {
            info.meshes.push_back({mesh->getModelMesh(), matrix, box});
        } else if (SlcModelPtr slc = PublicFunc::modelToSlcModel(model)) {
            // Contour models without data have nothing to support.
            if (slc->data()) {
                info.slcModels.push_back({slc->data()->data(), matrix, box});
            }
        }
    }
    // Gives the list the numbering of info, meshes first and then contour models. Null entries
    // were skipped above.
    models = supportOrder(models);
}

// Makes one support with its parent and type but without joins, which the list forms add
// afterwards. The structure must not be null.
SupportPtr EditManagerImpl::convertSupport(const support::SupportStructurePtr& structure, const ModelPtr& parent,
                                           const support::SupportParam& param)
{
    auto s = std::make_shared<Support>(*structure, param);
    s->setParentModel(parent);
    s->setSupportType(structure->type);
    return s;
}

// Works in two passes because a structure can be joined to one that comes later in the lists:
// first every support is made, then the joins are looked up. Results are appended, so out is not
// cleared here.
void EditManagerImpl::convertSupport(SupportPtrs& out, const StructureLists& lists, const ModelPtrs& models,
                                     const support::SupportParam& param)
{
    // lists[i] holds the structures of models[i], and the loop indexes both together. The check is
    // gone in builds that define NDEBUG.
    assert(lists.size() == models.size() && "one structure list per model");
    MadeSupports made;
    for (size_t i = 0; i < lists.size(); ++i) {
        for (const support::SupportStructurePtr& structure : lists[i]) {
            if (structure) {
                SupportPtr s = convertSupport(structure, models[i], param);
                out.push_back(s);
                made.emplace(structure.get(), s);
            }
        }
    }
    for (const auto& list : lists) {
        for (const support::SupportStructurePtr& structure : list) {
            if (structure) {
                joinAsGenerated(*structure, made.at(structure.get()), made);
            }
        }
    }
}

// The form for one model whose new structures may also join supports that exist already, found by
// index in the map. Unlike the form above, it replaces the contents of out.
void EditManagerImpl::convertSupport(SupportPtrs& out, const std::vector<support::SupportStructurePtr>& structures,
                                     const ModelPtr& model, const support::SupportParam& param,
                                     const std::map<int, SupportPtr>& existing)
{
    out.clear();
    out.reserve(structures.size());
    MadeSupports made;
    for (const support::SupportStructurePtr& structure : structures) {
        if (structure) {
            SupportPtr s = convertSupport(structure, model, param);
            out.push_back(s);
            made.emplace(structure.get(), s);
        }
    }
    for (const support::SupportStructurePtr& structure : structures) {
        if (!structure) {
            continue;
        }
        const SupportPtr& s = made.at(structure.get());
        joinAsGenerated(*structure, s, made);
        // These indices are keys of the existing map. One that is missing there, or maps to null,
        // is skipped.
        for (int32_t index : structure->existingConnections) {
            const auto found = existing.find(index);
            if (found != existing.end() && found->second) {
                // Both sides are joined by hand, since the existing support has no structure in
                // this list and the loop never visits it. The new support names it as a post, and
                // it names the new one as a link.
                s->addConnection(found->second, true);
                found->second->addConnection(s, false);
            }
        }
    }
}

// Prepares for the whole scene, then stores the model order in the cache, where generateSupport
// without a scene list picks it up.
int EditManagerImpl::prepareForSupport(const SupportParam& param, ProcessCB callback, void* user)
{
    const ModelPtrs models = Singleton<Scene>::instance()->getModel();
    const int result = prepareForSupport(models, param, callback, user);
    supportPrepared(models);
    return result;
}

// Takes the scene as an argument and leaves the cache alone; supportPrepared does that part.
// Nothing is raised at this stage, hence the empty list and zero height.
int EditManagerImpl::prepareForSupport(const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                                       void* user)
{
    ModelPtrs models = sceneModels;
    support::ModelInfo info;
    convertModelToModelInfo(models, info, {}, 0.0f);
    support::SupportGenerator().prepareForSupport(info, param.supportParam, callback, user);
    return 0;
}

// Stores the models in the generator's order, so a later generation starts from the same numbering
// as the preparation.
void EditManagerImpl::supportPrepared(const ModelPtrs& sceneModels)
{
    cache()->setSceneModels(supportOrder(sceneModels));
}

int EditManagerImpl::generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtr& model,
                                     const SupportParam& param, ProcessCB callback, void* user)
{
    return generateSupport(supports, rafts, ModelPtrs{model}, param, callback, user);
}

// Takes the scene's models from the cache, so supportPrepared or supportGenerated has to have
// stored them first. The results are noted in the cache and in supportModels, for addSupport to
// use.
int EditManagerImpl::generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                                     const SupportParam& param, ProcessCB callback, void* user)
{
    return generateGuarded(supports, rafts, models, [&]() {
        ModelPtrs sceneModels = cache()->sceneModels();
        const SupportParam request = effectiveRequest(param);
        const int generated = generateFor(supports, rafts, models, sceneModels, request, callback, user);
        // The request is remembered only on success, and in its effective form, with the raft
        // dropped or capped.
        if (generated == 0) {
            cache()->setModeSupportParam(request);
        }
        cache()->setSceneModels(sceneModels);
        // Noted after a nonzero result too, but not after an exception, which leaves the lambda
        // before this point.
        supportModels = models;
        return generated;
    });
}

// The same generation with the scene passed in: neither the cache nor supportModels is read or
// written. supportGenerated makes those three updates as a separate step.
int EditManagerImpl::generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                                     const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                                     void* user)
{
    return generateGuarded(supports, rafts, models, [&]() {
        ModelPtrs ordered = sceneModels;
        return generateFor(supports, rafts, models, ordered, effectiveRequest(param), callback, user);
    });
}

int EditManagerImpl::generateGuarded(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                                     const std::function<int()>& generate)
{
    // Both outputs start empty, so a reused list never hands on rafts of an
    // earlier generation.
    supports.clear();
    rafts.clear();
    // An empty request gives 1 without calling the generator.
    if (models.empty()) {
        return 1;
    }
    // Tells an exception apart from a nonzero result: the flag is cleared only once generate has
    // returned. After an ordinary nonzero result the lists are therefore not emptied here.
    bool failed = true;
    const int result = runGuarded("Unknown Error: %s\n", [&]() {
        const int generated = generate();
        failed = false;
        return generated;
    });
    if (failed) {
        // Nothing half made leaves a failed generation.
        supports.clear();
        rafts.clear();
    }
    return result;
}

// Takes the same arguments as the generation, so effectiveRequest arrives at the same request
// again. It must run before addSupport, which reads supportModels.
void EditManagerImpl::supportGenerated(const ModelPtrs& models, const ModelPtrs& sceneModels,
                                       const SupportParam& param)
{
    cache()->setModeSupportParam(effectiveRequest(param));
    cache()->setSceneModels(supportOrder(sceneModels));
    supportModels = models;
}

float EditManagerImpl::supportModelRaiseUp()
{
    return cache()->modelUp();
}

bool EditManagerImpl::addSupport(const SupportPtrs& supports, const SupportRaftPtrs& rafts)
{
    // With nothing to add, no command is recorded and supportModels stays as it was.
    if (supports.empty() && rafts.empty()) {
        return true;
    }
    // One undo step: lifts the generated models, swaps in their rafts and
    // hangs the supports on.
    record(new SupportAddCommand(supports, rafts, supportModels, true));
    // The noted models serve one command only; the next addSupport needs a new generation to name
    // its models.
    supportModels.clear();
    return true;
}

} // namespace graph
