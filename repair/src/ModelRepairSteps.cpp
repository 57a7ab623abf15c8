#include <algorithm>
#include <stdexcept>
#include <string>

#include "BuildRows.h"
#include "FillHole.h"
#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "core/Prefault.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

namespace {

// A mesh array about to be written whole: when it must grow, its old block
// goes first rather than living beside the new one while it is copied over.
// True when it went.
template <typename Vector>
bool dropIfGrowing(Vector& v, size_t n)
{
    if (n > v.capacity()) {
        Vector().swap(v);
        return true;
    }
    return false;
}

} // namespace

bool ModelRepairImpl::repairAuto(zrmesh::HOLEFIX_MOD mode, float tolerance, int progressBase, ProgressCallback cb,
                                 void* user)
{
    const int base = progressBase == 1 ? 0 : 20;
    auto report = [&](int value) {
        if (cb) {
            cb(base + value, user);
        }
    };
    bool shellsDeleted = fixShell(tolerance, nullptr, nullptr);
    report(5);
    bool stitched = fixStitch(nullptr, nullptr);
    report(10);
    if (shellsDeleted && stitched) {
        zrmesh::meshCheck_t scratch;
        checkModel(scratch, 0, nullptr, nullptr);
    }
    report(30);
    fixIntersectFace(false, nullptr, nullptr);
    report(40);
    checkHoles();
    report(50);
    fixAllHole(mode, nullptr, nullptr);
    report(60);
    fixAllAntiNormals(nullptr, nullptr);
    report(70);
    bool written = updateMeshData(nullptr, nullptr);
    report(80);
    return written;
}

bool ModelRepairImpl::fixShell(float /*unused*/, ProgressCallback cb, void* user)
{
    auto isRemoved = [](const zrmesh::shell_t& shell) { return shell.faceCount <= 1 || shell.isNoise; };
    // A model made only of what the rules call noise (a small open sheet, a
    // tiny solid) would be deleted whole: its largest shell stays, and the
    // next check reports what is left.
    size_t keep = shells.size();
    bool anyStays = false;
    for (size_t k = 0; k < shells.size(); ++k) {
        if (shells[k].faces.empty()) {
            continue;
        }
        if (!isRemoved(shells[k])) {
            anyStays = true;
            break;
        }
        keep = std::min(keep, k);
    }
    if (anyStays) {
        keep = shells.size();
    } else if (keep < shells.size()) {
        ZR_LOG("fixShell-----every shell is noise, shell %d stays\n", static_cast<int>(keep));
    }
    bool deleted = false;
    const size_t count = shells.size();
    for (size_t k = 0; k < count; ++k) {
        zrmesh::shell_t& shell = shells[k];
        if (k != keep && isRemoved(shell)) {
            for (int32_t f : shell.faces) {
                repairMesh.deleteFace(static_cast<uint32_t>(f));
            }
            shell.faces.clear();
            shell.faceCount = 0;
            deleted = true;
        }
        if (cb) {
            cb(static_cast<int>(k * 50 / count), user);
        }
    }
    if (cb) {
        cb(50, user);
    }
    return deleted;
}

bool ModelRepairImpl::fixStitch(ProgressCallback cb, void* user)
{
    std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    // The pieces of the split faces, appended after the faces there are.
    std::vector<Face> made;
    const size_t madeFrom = faces.size();
    std::vector<uint32_t> split;
    std::vector<std::pair<double, int32_t>> mids;
    const size_t records = stitchEdges.size();
    size_t completed = 0;
    for (const stitchEdge_t& record : stitchEdges) {
        if (record.edgeId < 0 || static_cast<size_t>(record.edgeId) >= repairMesh.edges.size()) {
            continue;
        }
        IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[static_cast<size_t>(record.edgeId)];
        if (onEdge.empty() || (repairMesh.edgeFlags[static_cast<size_t>(record.edgeId)] & kEdgeOrphan)) {
            continue;
        }
        const uint32_t fi = onEdge.front();
        Face& f = faces.at(fi);
        if (f.isDeleted()) {
            continue;
        }
        int32_t c = record.startVertexId;
        int32_t d = record.endVertexId;
        int32_t g = -1;
        for (int32_t v : f.vertexIds) {
            if (v != c && v != d) {
                g = v;
                break;
            }
        }
        if (g < 0) {
            continue;
        }
        const int32_t* v = f.vertexIds;
        if ((v[0] == d && v[1] == c) || (v[1] == d && v[2] == c) || (v[2] == d && v[0] == c)) {
            std::swap(c, d);
        }
        const zrmesh::Vector3& pc = coords.at(static_cast<size_t>(c));
        mids.clear();
        for (int32_t m : record.midVertexIds) {
            mids.emplace_back(static_cast<double>(coords.at(static_cast<size_t>(m)).distance(pc)), m);
        }
        std::stable_sort(mids.begin(), mids.end(),
                         [](const std::pair<double, int32_t>& a, const std::pair<double, int32_t>& b) {
                             return a.first < b.first;
                         });
        // Unlinked from the topology only once every record has been read,
        // so that later records see the edges as they were.
        f.flags |= kFaceDeleted;
        split.push_back(fi);
        const int32_t shellId = f.shellId;
        auto make = [&](int32_t a, int32_t b, int32_t e) {
            made.emplace_back(a, b, e);
            Face& nf = made.back();
            // Its corners checked now, before the mesh changes.
            nf.calBox(coords);
            nf.shellId = shellId;
            const int32_t id = static_cast<int32_t>(madeFrom + made.size() - 1);
            if (shellId >= 0 && static_cast<size_t>(shellId) < shells.size()) {
                shells[static_cast<size_t>(shellId)].faces.push_back(id);
            }
        };
        for (const auto& mid : mids) {
            const int32_t m = mid.second;
            if (m != c && m != g && c != g) {
                make(c, m, g);
                c = m;
            }
        }
        if (c != d && d != g && c != g) {
            make(c, d, g);
            ++completed;
            if (cb) {
                cb(static_cast<int>(completed * 45 / records), user);
            }
        }
    }
    // The pieces go in while the split faces still hold their edges, so
    // they share those edges instead of making second ones beside edges a
    // split face alone held; then the split faces leave, and each piece is
    // linked to the face across each of its edges.
    for (size_t m = 0; m < made.size(); ++m) {
        repairMesh.addNewFace(made[m], static_cast<int32_t>(madeFrom + m));
    }
    for (uint32_t fi : split) {
        repairMesh.deleteFace(fi);
    }
    for (size_t m = 0; m < made.size(); ++m) {
        const uint32_t id = static_cast<uint32_t>(madeFrom + m);
        for (int32_t e : faces[id].edgeIds) {
            IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[static_cast<size_t>(e)];
            if (onEdge.size() == 2) {
                const uint32_t other = onEdge[0] == id ? onEdge[1] : onEdge[0];
                repairMesh.adjFaceIds.appendUnique(id, other);
                repairMesh.adjFaceIds.appendUnique(other, id);
            }
        }
    }
    if (cb) {
        cb(50, user);
    }
    return completed > 0;
}

bool ModelRepairImpl::fixIntersectFace(bool deleteAll, ProgressCallback cb, void* user)
{
    std::vector<Face>& faces = repairMesh.faces;
    SparseIdLists<int32_t>& cuts = repairMesh.intersectFaceIds;
    // The face with the most cuts goes first; of equals, the larger.
    std::stable_sort(intersectFaceList.begin(), intersectFaceList.end(), [&](int32_t a, int32_t b) {
        const size_t na = cuts[static_cast<size_t>(a)].size();
        const size_t nb = cuts[static_cast<size_t>(b)].size();
        if (na != nb) {
            return na > nb;
        }
        return repairMesh.facePerimeter(static_cast<size_t>(a)) > repairMesh.facePerimeter(static_cast<size_t>(b));
    });
    if (cb) {
        cb(20, user);
    }
    std::vector<uint32_t> doomed;
    std::vector<uint8_t> handled;
    for (int32_t fi : intersectFaceList) {
        const size_t f = static_cast<size_t>(fi);
        Face& face = faces.at(f);
        if (face.isDeleted()) {
            continue;
        }
        const std::vector<int32_t> partners = cuts[f].toVector();
        if (partners.empty()) {
            // Every partner went before it: it cuts nothing any more.
            if (deleteAll) {
                face.flags |= kFaceDeleted;
                doomed.push_back(static_cast<uint32_t>(fi));
            }
            continue;
        }
        face.flags |= kFaceDeleted;
        doomed.push_back(static_cast<uint32_t>(fi));
        const std::vector<uint32_t> neighbours = repairMesh.adjFaceIds[f].toVector();
        handled.assign(neighbours.size(), 0);
        for (int32_t pi : partners) {
            const size_t p = static_cast<size_t>(pi);
            cuts.removeFirst(p, fi);
            for (size_t k = 0; k < neighbours.size(); ++k) {
                if (handled[k]) {
                    continue;
                }
                const uint32_t n = neighbours[k];
                if (n == static_cast<uint32_t>(pi)) {
                    faces.at(p).flags |= kFaceDeleted;
                    doomed.push_back(n);
                    handled[k] = 1;
                } else if (repairMesh.adjFaceIds.contains(p, n)) {
                    doomed.push_back(n);
                    handled[k] = 1;
                }
            }
        }
        cuts.clearRow(f);
    }
    if (cb) {
        cb(40, user);
    }
    const bool spared = spareWholeShells(doomed);
    for (uint32_t f : doomed) {
        repairMesh.deleteFace(f);
    }
    intersectFaceList.clear();
    if (cb) {
        cb(50, user);
    }
    return !spared;
}

bool ModelRepairImpl::spareWholeShells(std::vector<uint32_t>& doomed)
{
    if (doomed.empty()) {
        return false;
    }
    std::vector<Face>& faces = repairMesh.faces;
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // Faces without a valid shell count as one more shell at the end.
    const size_t outside = shells.size();
    auto shellOf = [&](size_t f) {
        const int32_t s = faces[f].shellId;
        return s >= 0 && static_cast<size_t>(s) < outside ? static_cast<size_t>(s) : outside;
    };
    struct Tally {
        size_t live = 0;
        size_t lost = 0;
    };
    std::vector<Tally> tally(outside + 1);
    // The doomed faces carry the deleted flag already; deleteFace has not
    // run on them.
    size_t next = 0;
    for (size_t f = 0; f < faces.size(); ++f) {
        const bool isDoomed = next < doomed.size() && doomed[next] == f;
        if (isDoomed) {
            ++next;
            ++tally[shellOf(f)].lost;
        }
        if (isDoomed || !faces[f].isDeleted()) {
            ++tally[shellOf(f)].live;
        }
    }
    bool spared = false;
    for (size_t s = 0; s < tally.size(); ++s) {
        if (tally[s].lost > 0 && tally[s].lost >= tally[s].live) {
            spared = true;
            ZR_LOG("fixIntersectFace-----shell %d would lose every face, kept\n", static_cast<int>(s));
        }
    }
    if (!spared) {
        return false;
    }
    size_t kept = 0;
    for (uint32_t f : doomed) {
        const Tally& t = tally[shellOf(f)];
        if (t.lost >= t.live) {
            faces[f].flags &= ~static_cast<uint32_t>(kFaceDeleted);
        } else {
            doomed[kept++] = f;
        }
    }
    doomed.resize(kept);
    return true;
}

bool ModelRepairImpl::fixAllHole(zrmesh::HOLEFIX_MOD mode, ProgressCallback cb, void* user)
{
    fillHoles(holes, mode);
    if (cb) {
        cb(20, user);
    }
    return true;
}

bool ModelRepairImpl::fixHole(const std::vector<int>& holeIndices, zrmesh::HOLEFIX_MOD mode)
{
    std::vector<zrmesh::hole_t> chosen;
    for (int h : holeIndices) {
        if (h >= 0 && static_cast<size_t>(h) < holes.size()) {
            chosen.push_back(holes[static_cast<size_t>(h)]);
        }
    }
    fillHoles(chosen, mode);
    return true;
}

void ModelRepairImpl::fillHoles(const std::vector<zrmesh::hole_t>& toFill, zrmesh::HOLEFIX_MOD mode)
{
    const size_t before = repairMesh.faces.size();
    {
        FillHole filler(&repairMesh, toFill);
        filler.fillAllHole(mode, true);
    }
    for (size_t i = before; i < repairMesh.faces.size(); ++i) {
        int32_t shellId = repairMesh.faces[i].shellId;
        if (shellId >= 0 && static_cast<size_t>(shellId) < shells.size()) {
            shells[static_cast<size_t>(shellId)].faces.push_back(static_cast<int32_t>(i));
        }
    }
}

bool ModelRepairImpl::fixAntiNormals(const std::vector<int>& faces)
{
    for (int f : faces) {
        repairMesh.faces.at(static_cast<size_t>(f)).flip();
    }
    return true;
}

bool ModelRepairImpl::fixAllAntiNormals(ProgressCallback cb, void* user)
{
    const size_t count = antiNormals.size();
    for (size_t k = 0; k < count; ++k) {
        for (int32_t f : antiNormals[k]) {
            repairMesh.faces.at(static_cast<size_t>(f)).flip();
        }
        if (cb) {
            cb(static_cast<int>((k + 1) * 50 / count), user);
        }
    }
    if (cb) {
        cb(50, user);
    }
    return true;
}

bool ModelRepairImpl::updateMeshData(ProgressCallback cb, void* user)
{
    std::vector<Face>& faces = repairMesh.faces;
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh || faces.empty() || repairMesh.vertexCount() == 0) {
        if (cb) {
            cb(50, user);
        }
        return false;
    }
    const size_t faceCount = faces.size();
    // Faces a repair added make the arrays grow; the pages of the dropped
    // ones go back before the new ones are made.
    bool dropped = dropIfGrowing(mesh->m_faceShellIds, faceCount);
    dropped = dropIfGrowing(mesh->m_faceFlags, faceCount) || dropped;
    dropped = dropIfGrowing(mesh->m_indices, 3 * faceCount) || dropped;
    dropped = dropIfGrowing(mesh->m_vertices, repairMesh.vertexCount()) || dropped;
    dropped = dropIfGrowing(mesh->m_normals, faceCount) || dropped;
    if (dropped) {
        releaseFreedMemory();
    }
    mesh->m_faceShellIds.assign(faceCount, 0);
    mesh->m_faceFlags.assign(faceCount, zrmesh::FaceFlags());
    mesh->m_shellsNum = static_cast<uint32_t>(shells.size());
    mesh->m_indices.resize(3 * faceCount);
    mesh->m_vertices.resize(repairMesh.vertexCount());
    // Each vertex and face writes only its own slots.
    zrmesh::parallelRanges(repairMesh.vertexCount(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            mesh->m_vertices[i] = repairMesh.coords[i];
        }
    });
    if (cb) {
        cb(30, user);
    }
    zrmesh::parallelRanges(faceCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t j = first; j < last; ++j) {
            Face& f = faces[j];
            for (int k = 0; k < 3; ++k) {
                mesh->m_indices[3 * j + static_cast<size_t>(k)] = static_cast<uint32_t>(f.vertexIds[k]);
            }
            mesh->m_faceShellIds[j] = f.shellId;
            if (!f.isDeleted() && f.hasRepeatedCorner()) {
                f.flags |= kFaceDeleted;
            }
            if (f.isDeleted()) {
                mesh->setFaceBitFlag(static_cast<int>(j), zrmesh::FaceBitBad, true);
            }
        }
    });
    if (cb) {
        cb(40, user);
    }
    mesh->generateNormal();
    if (cb) {
        cb(50, user);
    }
    return true;
}

bool ModelRepairImpl::updateRepairMeshData()
{
    const std::vector<Face>& faces = repairMesh.faces;
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh || faces.empty() || repairMesh.vertexCount() == 0) {
        return false;
    }
    // The shells' lists joined end to end: slot p is entry p - start[s] of
    // shell s. Live faces are written in slot order, their corners numbered
    // in order of first use; on several threads both are worked out slice
    // by slice, as counts first and then as offsets.
    const size_t shellCount = shells.size();
    std::vector<size_t> start(shellCount + 1, 0);
    for (size_t s = 0; s < shellCount; ++s) {
        start[s + 1] = start[s] + shells[s].faces.size();
    }
    const size_t slots = start[shellCount];
    constexpr size_t kSlice = 1 << 12;
    const size_t slices = (slots + kSlice - 1) / kSlice;
    // Calls visit(slot, face) for the live faces of slice k, in order.
    auto forSlice = [&](size_t k, auto&& visit) {
        const size_t first = k * kSlice;
        const size_t last = std::min(slots, first + kSlice);
        size_t s = static_cast<size_t>(std::upper_bound(start.begin(), start.end(), first) - start.begin()) - 1;
        for (size_t p = first; p < last; ++p) {
            while (p >= start[s + 1]) {
                ++s;
            }
            const size_t f = static_cast<size_t>(shells[s].faces[p - start[s]]);
            if (!faces.at(f).isDeleted()) {
                visit(p, f, s);
            }
        }
    };
    const size_t vertexCount = repairMesh.vertexCount();
    std::vector<size_t> written(slices + 1, 0);
    zrmesh::parallelRanges(slices, 1, [&](size_t k0, size_t k1) {
        for (size_t k = k0; k < k1; ++k) {
            size_t n = 0;
            forSlice(k, [&](size_t, size_t f, size_t) {
                for (int32_t v : faces[f].vertexIds) {
                    if (v < 0 || static_cast<size_t>(v) >= vertexCount) {
                        throw std::out_of_range("face " + std::to_string(f) + " names vertex " + std::to_string(v));
                    }
                }
                ++n;
            });
            written[k + 1] = n;
        }
    });
    for (size_t k = 0; k < slices; ++k) {
        written[k + 1] += written[k];
    }
    const size_t faceCount = written[slices];
    if (faceCount == 0) {
        // Nothing would be left of the model: keep what the mesh holds.
        return false;
    }
    // The corner table would not fit the new numbers: it goes before the
    // new lists are made rather than beside them.
    dropCornerTable();
    std::vector<uint32_t> indices;
    reserveTouched(indices, 3 * faceCount);
    indices.resize(3 * faceCount);
    std::vector<int32_t> shellIds;
    reserveTouched(shellIds, faceCount);
    shellIds.resize(faceCount);
    std::vector<zrmesh::Vector3> positions;
    if (zrmesh::threadCount() <= 1) {
        // On one thread the slots are visited in order, so a vertex is
        // numbered at its first use in the same pass: no atomics, and no
        // second and third pass over the corners.
        constexpr uint32_t kNone = ~0u;
        RawVector<uint32_t> number = rawVector<uint32_t>(vertexCount);
        std::fill(number.begin(), number.end(), kNone);
        uint32_t used = 0;
        size_t m = 0;
        for (size_t k = 0; k < slices; ++k) {
            forSlice(k, [&](size_t, size_t f, size_t s) {
                for (int c = 0; c < 3; ++c) {
                    uint32_t& n = number[static_cast<uint32_t>(faces[f].vertexIds[c])];
                    if (n == kNone) {
                        n = used++;
                    }
                    indices[3 * m + static_cast<size_t>(c)] = n;
                }
                shellIds[m] = shells[s].id;
                ++m;
            });
        }
        reserveTouched(positions, used);
        positions.resize(used);
        for (size_t v = 0; v < vertexCount; ++v) {
            if (number[v] != kNone) {
                positions[number[v]] = repairMesh.coords[v];
            }
        }
    } else {
        // Per vertex, the first corner (3 x written face + k) that uses it;
        // fresh memory is faulted in on every thread before it is filled.
        constexpr uint64_t kUnused = ~uint64_t(0);
        RawVector<uint64_t> firstUse = rawVector<uint64_t>(vertexCount);
        zrmesh::parallelRanges(vertexCount, kSlice, [&](size_t first, size_t last) {
            std::fill(firstUse.begin() + static_cast<std::ptrdiff_t>(first),
                      firstUse.begin() + static_cast<std::ptrdiff_t>(last), kUnused);
        });
        zrmesh::parallelRanges(slices, 1, [&](size_t k0, size_t k1) {
            for (size_t k = k0; k < k1; ++k) {
                size_t m = written[k];
                forSlice(k, [&](size_t, size_t f, size_t s) {
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t v = static_cast<uint32_t>(faces[f].vertexIds[c]);
                        const uint64_t corner = 3 * m + static_cast<uint64_t>(c);
                        indices[corner] = v;
                        uint64_t seen = __atomic_load_n(&firstUse[v], __ATOMIC_RELAXED);
                        while (corner < seen &&
                               !__atomic_compare_exchange_n(&firstUse[v], &seen, corner, true, __ATOMIC_RELAXED,
                                                            __ATOMIC_RELAXED)) {
                        }
                    }
                    shellIds[m] = shells[s].id;
                    ++m;
                });
            }
        });
        // A vertex's new number counts the first uses before its own.
        const size_t corners = 3 * faceCount;
        const size_t cornerSlices = (corners + kSlice - 1) / kSlice;
        std::vector<uint32_t> firsts(cornerSlices + 1, 0);
        auto isFirst = [&](size_t corner) { return firstUse[indices[corner]] == corner; };
        zrmesh::parallelRanges(cornerSlices, 1, [&](size_t k0, size_t k1) {
            for (size_t k = k0; k < k1; ++k) {
                uint32_t n = 0;
                for (size_t c = k * kSlice, end = std::min(corners, (k + 1) * kSlice); c < end; ++c) {
                    n += isFirst(c) ? 1 : 0;
                }
                firsts[k + 1] = n;
            }
        });
        for (size_t k = 0; k < cornerSlices; ++k) {
            firsts[k + 1] += firsts[k];
        }
        RawVector<uint32_t> number = rawVector<uint32_t>(vertexCount);
        reserveTouched(positions, firsts[cornerSlices]);
        positions.resize(firsts[cornerSlices]);
        zrmesh::parallelRanges(cornerSlices, 1, [&](size_t k0, size_t k1) {
            for (size_t k = k0; k < k1; ++k) {
                uint32_t n = firsts[k];
                for (size_t c = k * kSlice, end = std::min(corners, (k + 1) * kSlice); c < end; ++c) {
                    if (isFirst(c)) {
                        number[indices[c]] = n;
                        positions[n] = repairMesh.coords.at(indices[c]);
                        ++n;
                    }
                }
            }
        });
        zrmesh::parallelRanges(corners, kSlice, [&](size_t first, size_t last) {
            for (size_t c = first; c < last; ++c) {
                indices[c] = number[indices[c]];
            }
        });
    }
    mesh->m_vertices.swap(positions);
    mesh->m_indices.swap(indices);
    mesh->m_faceFlags.assign(shellIds.size(), zrmesh::FaceFlags());
    mesh->m_faceShellIds.swap(shellIds);
    mesh->m_shellsNum = static_cast<uint32_t>(shells.size());
    // Face and vertex numbers changed: what was derived from the old ones
    // would point at the wrong faces or past the new lists (the corner
    // table is gone already).
    mesh->m_holeFaces.clear();
    mesh->generateNormal();
    return true;
}

} // namespace zrrepair
