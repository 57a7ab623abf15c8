/*
 * Makes a copy with a base for each mesh model that can take one and reports it through five
 * output lists. The lists grow in step, so one index gives the old model, its replacement, the
 * centre, the direction and the flag. Models that cannot be treated are skipped and the return
 * value is 0 regardless, so the outcome shows only in what was appended.
 */
#include "graph/DentalBase.h"

#include "graph/DentalMakeBase.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

namespace graph {

int generateDentalBase(const ModelPtrs& models, ModelPtrs& oldModels, ModelPtrs& newModels,
                       std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& directions,
                       std::vector<bool>& openFlags, const DentalBaseParam& param, ProcessCB, void*)
{
    for (const ModelPtr& model : models) {
        const MeshModelPtr source = PublicFunc::modelToMeshModel(model);
        // Results are marked m_fixed further down, so a model that already has its base is not
        // given a second one.
        if (!source || !source->getModelMesh() || source->getModelMesh()->m_fixed) {
            continue;
        }
        // The source mesh is left alone: the GUI thread may be reading it.
        auto result = std::make_shared<zrmesh::Mesh>();
        zrmesh::Vector3 centre, direction;
        bool smallHolesRemoved = false;
        DentalMakeBase maker;
        if (!maker.makeBase({source->getModelMesh(), source->fullTransformedMatrix()}, param, result, centre,
                            direction, smallHolesRemoved)) {
            continue;
        }
        result->generateNormal();
        result->updateBoundingBox();
        result->m_name = source->name();
        result->m_fixed = true;
        auto based = std::make_shared<MeshModel>(result);
        based->setSequence(source->sequence());
        // makeBase() has already applied the source's full matrix to the vertices; carrying that
        // matrix over would place the model twice.
        based->setInitMatrix(zrmesh::Matrix4::identity);
        based->clearDirtyFlag();
        based->setMeshCheckState(smallHolesRemoved ? 1 : 2);
        based->calcVolume();

        oldModels.push_back(model);
        newModels.push_back(based);
        centres.push_back(centre);
        directions.push_back(direction);
        openFlags.push_back(smallHolesRemoved);
    }
    return 0;
}

} // namespace graph
