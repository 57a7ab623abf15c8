#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "AutoSupportFixtures.h"
#include "ModelSliceData.h"
#include "SupportPath.h"
#include "TestMeshes.h"
#include "support/IntPoint.h"
#include "support/SupportStructure.h"

namespace fixtures {

// A slice store over boxes merged into one model.
class BoxStore {
public:
    explicit BoxStore(std::initializer_list<std::pair<zrmesh::Vector3, zrmesh::Vector3>> boxes,
                      const support::SupportParam& p = programRequest())
    {
        auto mesh = std::make_shared<zrmesh::Mesh>();
        for (const auto& b : boxes) mesh->mergeMesh(*makeBox(b.first, b.second));
        mesh->generateNormal();
        models = modelsOf(mesh);
        store.sliceModel(models, p, nullptr, nullptr, 0, 8);
        store.optimizeData(p, nullptr, nullptr, 9, 10);
    }

    support::ModelInfo models;
    support::ModelSliceData store;
};

// A store whose only model lies far off the posts: every point query
// answers outside.
inline BoxStore& farStore()
{
    static BoxStore store({{{80, 80, 0}, {81, 81, 1}}});
    return store;
}

// A path through (x, y) at the given layers, from the top down.
inline support::SupportPath post(double x, double y, std::vector<int> layers, bool hasBottom = false,
                                 bool onModel = false)
{
    support::SupportPath path;
    for (int layer : layers) path.points.emplace_back(support::mmToIntPoint(x, y), layer);
    path.normal = zrmesh::Vector3::negativeUnitZ;
    path.hasBottom = hasBottom;
    path.bottomOnModel = onModel;
    path.id = 0;
    return path;
}

// Breaks the cycles between linked structures, as their receiver does.
inline void releaseStructures(const std::vector<support::SupportStructurePtr>& structures)
{
    for (const support::SupportStructurePtr& s : structures) s->connections.clear();
}

inline std::vector<int> layersOf(const support::SupportPath& path)
{
    std::vector<int> out;
    for (const support::SupportPoint& p : path.points) out.push_back(p.layer);
    return out;
}

} // namespace fixtures
