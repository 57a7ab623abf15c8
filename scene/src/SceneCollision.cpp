/*
 * Judges whether a scene can be printed and finds models that run into each other.
 * collisionModelInfos() copies what the check needs out of the scene, collisionCheck() turns each
 * entry into a voxel grid and sets its collide flag, and setModelCollision() writes such flags to
 * the models. Grids are cached between checks, keyed by source data, matrix and box, so an unmoved
 * model is not voxelized again. Voxelizing and testing run in parallel with one result slot per
 * index, and the results are merged afterwards on the calling thread.
 */
#include "graph/SceneCollision.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

#include <packing3D/PackItem.h>
#include <packing3D/Voxelizer.h>

#include "zrmesh/Parallel.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/SlcModel.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Vector3;
using Grid = CollisionGridCache::Grid;

void registerPrintableType()
{
    // The static makes the registration happen once, however often the function is called.
    static const int id = qRegisterMetaType<PrintableType>("graph::PrintableType");
    (void)id;
}

namespace {

// Registered with the library so queued signals work without an explicit call.
const bool kPrintableTypeRegistered = (registerPrintableType(), true);

std::shared_ptr<zrmesh::slc_data_t> slcContours(const Model& model)
{
    const auto* slc = dynamic_cast<const SlcModel*>(&model);
    if (!slc || !slc->data()) {
        return nullptr;
    }
    return slc->data()->data();
}

} // namespace

// Position faults are looked for in all models before mesh errors, so an out-of-frame or floating
// model hides a mesh error elsewhere. An empty scene counts as printable.
PrintableType checkPrintable(const Scene& scene)
{
    const std::vector<ModelPtr>& models = scene.getModel();
    for (const ModelPtr& model : models) {
        const AABB& box = model->allAABB();
        if (!scene.isAABBInFrame(box)) {
            return PRINTABLE_OUT_OF_FRAME;
        }
        // The tolerance absorbs rounding: a lowest point at 0.00005 still counts as resting on the
        // platform, one at 0.001 as floating.
        if (box.min.z > 0.0001f) {
            return PRINTABLE_FLOATING;
        }
    }
    for (const ModelPtr& model : models) {
        if (PublicFunc::isMeshModel(model) && static_cast<const MeshModel&>(*model).meshCheckState() == 1) {
            return PRINTABLE_MESH_ERROR;
        }
    }
    return PRINTABLE;
}

bool hasSupportRaft(const Scene& scene)
{
    const std::vector<ModelPtr>& models = scene.getModel();
    return std::any_of(models.begin(), models.end(), [](const ModelPtr& m) { return m && m->supportRaft(); });
}

bool hasSlcModel(const Scene& scene)
{
    const std::vector<ModelPtr> models = scene.getModel();
    // typeid asks for exactly SlcModel, so a derived class would not count here, although the
    // dynamic_cast in slcContours() would accept it.
    return std::any_of(models.begin(), models.end(),
                       [](const ModelPtr& m) { return m && typeid(*m) == typeid(SlcModel); });
}

void collisionModelInfos(const Scene& scene, std::vector<CollisionInfo>& infos)
{
    const std::vector<ModelPtr>& models = scene.getModel();
    // The vector may be reused from an earlier check, so both sources and the flag are reset. An
    // entry that ends up with neither mesh nor contours gets no grid and is never reported as
    // colliding.
    infos.resize(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        CollisionInfo& info = infos[i];
        info.model = models[i];
        info.box = models[i]->aabb();
        info.matrix = models[i]->fullTransformedMatrix();
        info.collide = false;
        info.mesh.reset();
        info.slc.reset();
        if (auto mesh = PublicFunc::modelToMeshModel(models[i])) {
            info.mesh = mesh->getModelMesh();
        } else {
            info.slc = slcContours(*models[i]);
        }
    }
}

bool setModelCollision(Scene& scene, const std::map<std::shared_ptr<Model>, bool>& collisions)
{
    for (const auto& entry : collisions) {
        if (entry.first) {
            entry.first->setCollide(entry.second);
        }
    }
    // True if the scene has any update pending, including one that was there before the call.
    return scene.pendingUpdate() != UPDATE_NONE;
}

// ---- grid cache ----

const void* CollisionGridCache::sourceOf(const CollisionInfo& info)
{
    // The address serves as the identity of the geometry; it is null if the entry has neither
    // kind.
    return info.mesh ? static_cast<const void*>(info.mesh.get()) : static_cast<const void*>(info.slc.get());
}

// Comparing bytes means that 0.0 and -0.0 differ, which costs no more than an extra voxelization.
bool CollisionGridCache::sameKey(const Entry& entry, const CollisionInfo& info)
{
    // Bit equality: a matrix or box that changed at all gets a new grid.
    if (entry.sourceAddress != sourceOf(info) || std::memcmp(&entry.matrix, &info.matrix, sizeof(info.matrix)) != 0 ||
        std::memcmp(&entry.box.min, &info.box.min, sizeof(Vector3)) != 0 ||
        std::memcmp(&entry.box.max, &info.box.max, sizeof(Vector3)) != 0) {
        return false;
    }
    // Alive, so the address still names the mesh the grid was made of.
    return !entry.source.expired();
}

Grid CollisionGridCache::find(const CollisionInfo& info) const
{
    if (!sourceOf(info)) {
        return nullptr;
    }
    // The grid pointer is copied out under the lock, so the caller can go on using it after keep()
    // or clear() has dropped the entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (sameKey(entry, info)) {
            return entry.grid;
        }
    }
    return nullptr;
}

void CollisionGridCache::keep(const std::vector<CollisionInfo>& infos, const std::vector<Grid>& grids)
{
    // The new list replaces the old one completely, so the cache holds no more than the grids of
    // the latest check and models that are gone drop out.
    std::vector<Entry> entries;
    entries.reserve(infos.size());
    for (size_t i = 0; i < infos.size() && i < grids.size(); ++i) {
        // An entry without a grid is not remembered, so the next check tries to voxelize it again.
        if (!grids[i] || !sourceOf(infos[i])) {
            continue;
        }
        Entry entry;
        if (infos[i].mesh) {
            entry.source = std::shared_ptr<const void>(infos[i].mesh);
        } else {
            entry.source = std::shared_ptr<const void>(infos[i].slc);
        }
        entry.sourceAddress = sourceOf(infos[i]);
        entry.matrix = infos[i].matrix;
        entry.box = infos[i].box;
        entry.grid = grids[i];
        entries.push_back(std::move(entry));
    }
    // Only the swap happens under the lock. The lock is released before the old entries, now in
    // the local vector, are destroyed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.swap(entries);
}

void CollisionGridCache::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

size_t CollisionGridCache::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// ---- the check ----

std::shared_ptr<packing3D::PackItem> voxelizeCollisionEntry(const CollisionInfo& info)
{
    if (!info.mesh && !info.slc) {
        return nullptr;
    }
    std::shared_ptr<packing3D::PackItem> item;
    try {
        item = std::make_shared<packing3D::PackItem>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const bool ok = info.mesh
                        ? packing3D::Voxelizer::voxelizeMesh(info.mesh, info.matrix, info.box, kCollisionVoxelSize, item)
                        : packing3D::Voxelizer::voxelizeMesh(info.slc, info.matrix, info.box, kCollisionVoxelSize, item);
    if (!ok) {
        // A stale stop request must not fail the next model too.
        packing3D::Voxelizer::isForceStop(false);
        return nullptr;
    }
    // The grid carries the matrix and the lower corner of the box it was made for, which are part
    // of its cache key.
    item->modelMatrix = info.matrix;
    item->fixedPos = info.box.min;
    return item;
}

namespace {

struct Cells {
    int x, y, z;
};

// Cell counts of a checker's container over a size in mm.
int cellsAlong(float size, float v)
{
    // The negated test also catches NaN, and the upper limit is checked before the cast, because
    // converting a float beyond the int range is undefined. With v = 0.5, a size of 10.4 gives 20
    // cells.
    const float n = size / v;
    if (!(n >= 1.0f)) {
        return 1;
    }
    return n >= 2147483647.0f ? 2147483647 : std::max(1, int(n));
}

// Calls f(x) for every set cell x in [x0, x1) of the row starting at flat
// index rowStart.
template <class F>
void forSetCellsInRow(const packing3D::PackItem& g, int64_t rowStart, int x0, int x1, F f)
{
    // Cells are read up to 32 at a time, with the first cell in the highest bit. For a word of
    // 0x90000000 the leading-zero count gives 0 and then 3, so f is called with x and x + 3. The
    // loop ends at zero, for which the count is undefined.
    for (int x = x0; x < x1; x += 32) {
        uint32_t w = g.getBitCnt(int(rowStart + x), std::min(32, x1 - x));
        while (w != 0u) {
            const int k = __builtin_clz(w);
            w &= ~(0x80000000u >> k);
            f(x + k);
        }
    }
}

// hit lists the indices of later entries struck by the tested one; collided speaks for the tested
// entry itself.
struct EntryResult {
    bool collided = false;
    std::vector<size_t> hit;
};

// The test of entry k against every later entry whose box meets its box, in
// the frame and cell rounding of a checker sized to the union of the boxes,
// but with only the meeting region marked and read: the cells of that region
// hold the id of the last other whose cells or one-cell border cover them.
EntryResult testEntry(size_t k, const std::vector<CollisionInfo>& infos, const std::vector<Grid>& grids)
{
    EntryResult result;
    const float v = kCollisionVoxelSize;
    const AABB& b = infos[k].box;
    std::vector<size_t> others;
    AABB m = AABB::invalid;
    // Starting after k tests each pair once: of three entries, 0 is tested against 1 and 2, and 1
    // against 2.
    for (size_t j = k + 1; j < infos.size(); ++j) {
        if (infos[j].box.intersect(b)) {
            others.push_back(j);
            m.merge(infos[j].box);
        }
    }
    if (others.empty() || !grids[k]) {
        return result;
    }
    const packing3D::PackItem& item = *grids[k];
    AABB u = b;
    u.merge(m);
    // Taking the lower corner of the union as origin keeps the cell positions of all boxes
    // involved from being negative.
    const Vector3 origin = u.min;
    const Vector3 size = u.getSize();
    const int numX = cellsAlong(size.x + 0.4f, v), numY = cellsAlong(size.y + 0.4f, v),
              numZ = cellsAlong(size.z + 0.4f, v);
    // A checker with more cells than 32-bit indices hold keeps none.
    if (uint64_t(numX) * uint64_t(numY) * uint64_t(numZ) > 0xFFFFFFFFull ||
        uint64_t(numX) * uint64_t(numY) > 0x7FFFFFFFull) {
        return result;
    }
    // The region is the overlap of this box with the union of the others. Along one axis, 0..10
    // against 8..20 leaves 8..10, but a further box at -5..2 stretches the union to -5..20 and the
    // region to all of 0..10.
    const Vector3 lo = Vector3(std::max(b.min.x, m.min.x), std::max(b.min.y, m.min.y), std::max(b.min.z, m.min.z)) -
                       origin;
    const Vector3 hi = Vector3(std::min(b.max.x, m.max.x), std::min(b.max.y, m.max.y), std::min(b.max.z, m.max.z)) -
                       origin;
    const Vector3 fixedPos = b.min - origin;

    // The tested grid goes to the nearest cell in x and y, z is truncated.
    auto nearest = [v](float mm) { return int(double(mm / v) + 0.5); };
    // With v = 0.5, a position of 1.3 mm lies at 2.6 cells: x and y round it to 3, z cuts it to 2.
    const int ix = nearest(fixedPos.x), iy = nearest(fixedPos.y), iz = int(fixedPos.z / v);
    // The range is half-open, in the tested grid's own cells, and clipped to both the grid and the
    // container. Region cells 8 to 12 with ix = 5, sizeX = 10 and numX = 14 give xs = 3 and xe =
    // 7.
    const int xs = std::max({nearest(lo.x) - ix, 0, -ix}), xe = std::min({nearest(hi.x) - ix, item.sizeX, numX - ix});
    const int ys = std::max({nearest(lo.y) - iy, 0, -iy}), ye = std::min({nearest(hi.y) - iy, item.sizeY, numY - iy});
    const int zs = std::max({int(std::floor(lo.z / v)) - iz, 0, -iz});
    const int ze = std::min({int(std::floor(hi.z / v)) - iz, item.sizeZ, numZ - iz});
    // A region that comes out without a cell on some axis means no collision.
    if (xs >= xe || ys >= ye || zs >= ze) {
        return result;
    }
    // The region in container cells.
    const Cells r0{ix + xs, iy + ys, iz + zs};
    const int w = xe - xs, h = ye - ys, d = ze - zs;
    // One number per region cell, where 0 means free; that is why the ids below start at 1. The
    // allocation can throw, and collisionCheck() catches that.
    std::vector<uint32_t> occupant(size_t(w) * size_t(h) * size_t(d), 0u);
    auto at = [&](int x, int y, int z) { return (size_t(z) * size_t(h) + size_t(y)) * size_t(w) + size_t(x); };

    for (size_t l = 0; l < others.size(); ++l) {
        const Grid& other = grids[others[l]];
        if (!other) {
            continue;
        }
        const packing3D::PackItem& g = *other;
        const Vector3 f = infos[others[l]].box.min - origin;
        const Cells p{int(f.x / v), int(f.y / v), int(f.z / v)};
        // Cells of the other whose border can reach the region.
        const int gx0 = std::max(0, r0.x - 1 - p.x), gx1 = std::min(g.sizeX, r0.x + w + 1 - p.x);
        // One extra cell is read on each side because a cell just outside still has its border
        // inside. With r0.y = 10, h = 4 and p.y = 7 the rows 2 to 7 are read, which are container
        // cells 9 to 14.
        const int gy0 = std::max(0, r0.y - 1 - p.y), gy1 = std::min(g.sizeY, r0.y + h + 1 - p.y);
        const int gz0 = std::max(0, r0.z - 1 - p.z), gz1 = std::min(g.sizeZ, r0.z + d + 1 - p.z);
        const uint32_t id = uint32_t(l + 1);
        for (int gz = gz0; gz < gz1; ++gz) {
            for (int gy = gy0; gy < gy1; ++gy) {
                const int cy = p.y + gy - r0.y, cz = p.z + gz - r0.z;
                forSetCellsInRow(g, g.indexOf(0, gy, gz), gx0, gx1, [&](int gx) {
                    const int cx = p.x + gx - r0.x;
                    // Each set cell marks the 3 by 3 by 3 block around it, clipped to the region.
                    // A cell at cx = -1 lies outside and marks only x = 0.
                    const int xa = std::max(0, cx - 1), xb = std::min(w - 1, cx + 1);
                    for (int z = std::max(0, cz - 1); z <= std::min(d - 1, cz + 1); ++z) {
                        for (int y = std::max(0, cy - 1); y <= std::min(h - 1, cy + 1); ++y) {
                            uint32_t* row = &occupant[at(0, y, z)];
                            for (int x = xa; x <= xb; ++x) {
                                row[x] = id;
                            }
                        }
                    }
                });
            }
        }
    }

    std::vector<char> hits(others.size(), 0);
    size_t distinct = 0;
    // Once each of the others has been hit, further cells cannot add anything, so the search stops
    // after the current row.
    for (int z = zs; z < ze && distinct < others.size(); ++z) {
        for (int y = ys; y < ye && distinct < others.size(); ++y) {
            // The occupant array starts at the region's corner, so the grid's own cell numbers are
            // reduced by xs, ys and zs.
            const uint32_t* row = &occupant[at(0, y - ys, z - zs)];
            forSetCellsInRow(item, item.indexOf(0, y, z), xs, xe, [&](int x) {
                const uint32_t id = row[x - xs];
                if (id != 0u) {
                    result.collided = true;
                    if (!hits[id - 1]) {
                        hits[id - 1] = 1;
                        ++distinct;
                    }
                }
            });
        }
    }
    for (size_t l = 0; l < others.size(); ++l) {
        if (hits[l]) {
            result.hit.push_back(others[l]);
        }
    }
    return result;
}

// Runs work(i) for i in [0, count) on the shared pool, each worker taking
// the next index; results go to per-index slots.
template <class F>
void forEachIndex(size_t count, F work)
{
    zrmesh::parallelFor(count, work);
}

CollisionGridCache& sharedGridCache()
{
    // Created on first use and kept until the program ends, so grids survive from one check to the
    // next. Its mutex allows checks from several threads.
    static CollisionGridCache cache;
    return cache;
}

} // namespace

void collisionCheck(std::vector<CollisionInfo>& infos)
{
    collisionCheck(infos, sharedGridCache());
}

void collisionCheck(std::vector<CollisionInfo>& infos, CollisionGridCache& cache)
{
    const size_t n = infos.size();
    // A single model has nothing to hit. The flags and the cache are left untouched in that case.
    if (n < 2) {
        return;
    }
    std::vector<Grid> grids(n);
    std::vector<size_t> missing;
    for (size_t i = 0; i < n; ++i) {
        grids[i] = cache.find(infos[i]);
        if (!grids[i]) {
            missing.push_back(i);
        }
    }
    // Only entries without a cached grid are voxelized. missing maps the job number to the entry:
    // with missing = {1, 4}, job 1 fills grids[4]. No two jobs write the same slot, so no lock is
    // needed.
    forEachIndex(missing.size(), [&](size_t i) { grids[missing[i]] = voxelizeCollisionEntry(infos[missing[i]]); });
    cache.keep(infos, grids);

    std::vector<EntryResult> results(n);
    forEachIndex(n, [&](size_t k) {
        try {
            results[k] = testEntry(k, infos, grids);
        } catch (const std::bad_alloc&) {
            // Without memory for its region the model is not found colliding.
            results[k] = EntryResult();
        }
    });
    for (CollisionInfo& info : infos) {
        info.collide = false;
    }
    // Merged after the parallel part, because several entries can flag the same later one. If
    // entry 0 hit entry 2, both are set here, although entry 2's own test never looked back at 0.
    for (size_t k = 0; k < n; ++k) {
        if (results[k].collided) {
            infos[k].collide = true;
            for (size_t m : results[k].hit) {
                infos[m].collide = true;
            }
        }
    }
}

} // namespace graph
