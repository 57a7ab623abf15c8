/*
 * Turns each mesh model of a list into its hollowed interior shell and hands models of other kinds
 * through as they are, keeping the order of the input. A mesh is described to the support
 * generator, and the shell that comes back is wrapped in a new mesh model with its volume
 * computed. The first mesh that yields no shell ends the run with kNoShell, and the models
 * appended up to then stay in out.
 */
#include "graph/ShellExtraction.h"

#include <cmath>

#include <support/ModelInfo.h>
#include <support/SupportGenerator.h>

#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

namespace graph {

namespace {

// The generator's description of one mesh model where it stands.
support::ModelInfo describe(const MeshModelPtr& model)
{
    support::ModelInfo info;
    const zrmesh::AABB& box = model->aabb();
    info.meshes.push_back({model->getModelMesh(), model->fullTransformedMatrix(), box});
    info.aabb = zrmesh::AABB::invalid;
    info.aabb.merge(box);
    return info;
}

// The caller passes its own line, so the log tells which of the checks failed.
int noShell(const MeshModel& model, int line)
{
    PublicFunc::printLog(__FILE__, line, "No Shell For Model (%s)!\n", model.name().c_str());
    return kNoShell;
}

} // namespace

int extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                      ProcessCB callback, void* user)
{
    const long n = static_cast<long>(models.size());
    for (long i = 0; i < n; ++i) {
        const ModelPtr& model = models[i];
        const MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
        if (!mesh) {
            out.push_back(model);
            continue;
        }
        if (!mesh->getModelMesh()) {
            return noShell(*mesh, __LINE__);
        }
        // Each model's hollowing runs within its own share of the progress.
        const int first = static_cast<int>(std::lround(100.0 * i / n));
        // With three models the shares are 0 to 33, 33 to 66 and 67 to 99; 100 is left for the
        // report after the last model.
        const int last = static_cast<int>((100 * i + 99) / n);
        std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> shell;
        support::SupportGenerator generator;
        generator.clearup();
        generator.makeInteriorShell(describe(mesh), shell, param, callback, user, first, last);
        generator.clearup();
        // The body alone would pass for a hollowed model.
        if (!shell.first || shell.first->m_indices.empty()) {
            return noShell(*mesh, __LINE__);
        }

        MeshModelPtr hollow = PublicFunc::addMeshIntoMeshModel(model, shell.first);
        if (!hollow) {
            return noShell(*mesh, __LINE__);
        }
        hollow->calcVolume();
        out.push_back(hollow);
        if (callback) {
            // Closes the model's share: the second of three reports 67.
            callback(static_cast<int>(std::lround(100.0 * (i + 1) / n)), user);
        }
    }
    return 0;
}

} // namespace graph
