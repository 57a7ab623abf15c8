#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>

#include "graph/CollisionInfo.h"

namespace packing3D {
class PackItem;
}

namespace graph {

class Scene;

// The printability of the scene: every model's full box inside the build
// volume and starting on the platform (first failing model decides, the
// volume test first), then every mesh sound. 0 for an empty scene.
PrintableType checkPrintable(const Scene& scene);
bool hasSupportRaft(const Scene& scene);
// A model whose type is exactly SlcModel.
bool hasSlcModel(const Scene& scene);

// GUI thread: one entry per scene model, in list order, collide false, with
// the model's current mesh or contour data taken into the entry.
void collisionModelInfos(const Scene& scene, std::vector<CollisionInfo>& infos);

// Voxel grids of earlier checks, reused while an entry's mesh (or contours),
// matrix and box stay the same. Holds the grids of the latest check only and
// never keeps a mesh alive. Checks on different threads may share one.
class CollisionGridCache {
public:
    using Grid = std::shared_ptr<const packing3D::PackItem>;

    // Null when the entry's grid is not cached.
    Grid find(const CollisionInfo& info) const;
    // Replaces the content by the grids of one check (null grids are skipped).
    void keep(const std::vector<CollisionInfo>& infos, const std::vector<Grid>& grids);
    void clear();
    size_t size() const;

private:
    struct Entry {
        std::weak_ptr<const void> source;
        const void* sourceAddress = nullptr;
        zrmesh::Matrix4 matrix;
        zrmesh::AABB box;
        Grid grid;
    };
    static const void* sourceOf(const CollisionInfo& info);
    static bool sameKey(const Entry& entry, const CollisionInfo& info);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Any thread: sets the collide fields of the entries whose models overlap
// another's; fewer than two entries change nothing. Reads only the entries
// (their mesh and contour snapshots), never the live models. The first form
// uses one cache shared by the whole program.
void collisionCheck(std::vector<CollisionInfo>& infos);
void collisionCheck(std::vector<CollisionInfo>& infos, CollisionGridCache& cache);

// GUI thread: each model's collide flag in map order; true when the scene
// has an update pending afterwards.
bool setModelCollision(Scene& scene, const std::map<std::shared_ptr<Model>, bool>& collisions);

// The collision grid of one entry at the check's 0.2 mm cells (null when it
// cannot be voxelized); the check's own step, open for tests and timing.
std::shared_ptr<packing3D::PackItem> voxelizeCollisionEntry(const CollisionInfo& info);

constexpr float kCollisionVoxelSize = 0.2f;

} // namespace graph
