#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "BuildRows.h"
#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "core/Prefault.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

using zrmesh::Vector3;
using zrmesh::shell_t;

std::vector<uint8_t> ModelRepairImpl::startFaceFlood()
{
    std::vector<Face>& faces = repairMesh.faces;
    std::vector<uint8_t> state(faces.size());
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            faces[i].flags &= ~static_cast<uint32_t>(kFaceVisited);
            state[i] = faces[i].isDeleted() ? kStateDeleted : 0;
        }
    });
    return state;
}

void ModelRepairImpl::buildCrossFaces()
{
    const std::vector<Face>& faces = repairMesh.faces;
    if (faces.size() > kFaceBits) {
        throw std::length_error("too many faces for the shell search");
    }
    m_cross = rawVector<uint32_t>(3 * faces.size());
    // Both steps are the same from either side of an edge: the lower face of
    // a pair works them out for both, each normal taken once per pair. The
    // two faces write different slots.
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t fi = first; fi < last; ++fi) {
            const Face& f = faces[fi];
            if (f.isDeleted()) {
                m_cross[3 * fi] = m_cross[3 * fi + 1] = m_cross[3 * fi + 2] = kNoFace;
                continue;
            }
            Vector3 normal;
            bool measured = false;
            for (int k = 0; k < 3; ++k) {
                int32_t e = f.edgeIds[k];
                IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[static_cast<size_t>(e)];
                uint32_t& out = m_cross[3 * fi + static_cast<size_t>(k)];
                if (onEdge.size() != 2 || (onEdge[0] != fi && onEdge[1] != fi)) {
                    out = onEdge.size() >= 2 ? kManyFaces : kNoFace;
                    continue;
                }
                uint32_t gi = onEdge[0] == fi ? onEdge[1] : onEdge[0];
                const Face& g = faces[gi];
                int kg = g.edgeSlot(e);
                if (gi < fi && kg >= 0) {
                    // Written by g.
                    continue;
                }
                if (!measured) {
                    normal = f.calNormal(repairMesh.coords);
                    measured = true;
                }
                // Both floods' tests need the two normals: the region flood's
                // is taken here too, and only its shell test waits for the
                // shells (markRegionSteps).
                const Vector3 ng = g.calNormal(repairMesh.coords);
                uint32_t step = kShellCross;
                if (kg >= 0 && g.vertexIds[(kg + 2) % 3] == f.vertexIds[(k + 2) % 3]) {
                    step = kShellSameFace;
                } else if (kg >= 0 && isFoldedOnto(f, normal, k, g, ng, kg)) {
                    step = kShellOverlay;
                }
                if (static_cast<double>(normal.dotProduct(ng)) >= -0.7) {
                    step |= kRegionStep;
                }
                out = gi | step;
                if (kg >= 0 && gi != fi) {
                    m_cross[3 * static_cast<size_t>(gi) + static_cast<size_t>(kg)] =
                        static_cast<uint32_t>(fi) | step;
                }
            }
        }
    });
}

void ModelRepairImpl::checkShells()
{
    std::vector<Face>& faces = repairMesh.faces;
    std::vector<uint8_t>& edgeFlags = repairMesh.edgeFlags;
    zrmesh::parallelRanges(edgeFlags.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t e = first; e < last; ++e) {
            edgeFlags[e] &= static_cast<uint8_t>(~kEdgeVisited);
        }
    });
    shells.clear();
    buildCrossFaces();
    std::vector<uint8_t> state = startFaceFlood();
    // Each flood fills one list kept from shell to shell; a shell's own list
    // is then made at its size, rather than grown by copying.
    RawVector<int32_t> found;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (state[i] & (kStateDeleted | kStateInShell)) {
            continue;
        }
        state[i] |= kStateVisited;
        found.clear();
        searchShell(static_cast<uint32_t>(i), found, state);
        if (found.empty()) {
            continue;
        }
        shell_t shell;
        reserveTouched(shell.faces, found.size());
        shell.faces.assign(found.begin(), found.end());
        shell.faceCount = static_cast<int32_t>(shell.faces.size());
        // A face is in one shell's list once: a large shell is marked on
        // every thread.
        const int32_t id = static_cast<int32_t>(shells.size());
        zrmesh::parallelRanges(shell.faces.size(), kRowSlice, [&](size_t first, size_t last) {
            for (size_t k = first; k < last; ++k) {
                const size_t f = static_cast<size_t>(shell.faces[k]);
                state[f] |= kStateInShell;
                faces[f].shellId = id;
            }
        });
        shell.isClosed = true;
        shell.isNoise = false;
        shells.push_back(std::move(shell));
    }
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            faces[i].flags = (faces[i].flags & ~static_cast<uint32_t>(kFaceInShell)) |
                             ((state[i] & kStateInShell) ? kFaceInShell : 0u);
        }
    });
    calShellVolums();

    std::stable_sort(shells.begin(), shells.end(), [](const shell_t& a, const shell_t& b) {
        if (a.faceCount != b.faceCount) {
            return a.faceCount > b.faceCount;
        }
        if (a.area != b.area) {
            return a.area > b.area;
        }
        return a.volume > b.volume;
    });

    std::vector<int32_t> sortedId(shells.size());
    for (size_t s = 0; s < shells.size(); ++s) {
        sortedId[static_cast<size_t>(faces[static_cast<size_t>(shells[s].faces.front())].shellId)] =
            static_cast<int32_t>(s);
        shells[s].id = static_cast<int32_t>(s);
    }
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            if (faces[i].flags & kFaceInShell) {
                faces[i].shellId = sortedId[static_cast<size_t>(faces[i].shellId)];
            }
        }
    });
    setFaceShellId();
    // Left as the search leaves them: faces of a shell visited, the rest and
    // all edges not.
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            uint32_t flags = faces[i].flags & ~static_cast<uint32_t>(kFaceVisited | kFaceInShell);
            faces[i].flags = flags | ((faces[i].flags & kFaceInShell) ? kFaceVisited : 0u);
        }
    });
    logShells();
}

void ModelRepairImpl::logShells() const
{
    size_t inShells = 0;
    for (const shell_t& shell : shells) {
        inShells += shell.faces.size();
    }
    ZR_LOG(" get %d shell---- count=%d --- %d  \n", static_cast<int>(shells.size()), static_cast<int>(inShells),
           static_cast<int>(repairMesh.faces.size()));
}

void ModelRepairImpl::searchShell(uint32_t start, RawVector<int32_t>& found, std::vector<uint8_t>& state)
{
    std::vector<uint32_t> stack{start};
    std::vector<uint32_t> overlaid;
    // Edges need no visited mark here: seen from the far side, the face that
    // was left is already visited or in a shell.
    while (!stack.empty()) {
        uint32_t fi = stack.back();
        stack.pop_back();
        if (state[fi] & kStateInShell) {
            continue;
        }
        found.push_back(static_cast<int32_t>(fi));
        const uint32_t* across = &m_cross[3 * static_cast<size_t>(fi)];
        for (int k = 0; k < 3; ++k) {
            uint32_t c = across[k];
            if (c == kNoFace || c == kManyFaces) {
                continue;
            }
            uint32_t gi = c & kFaceBits;
            if (state[gi] & (kStateDeleted | kStateVisited | kStateInShell)) {
                continue;
            }
            switch (c & kShellStepBits) {
            case kShellSameFace:
                // Another face over the same three vertices.
                state[gi] |= kStateVisited;
                found.push_back(static_cast<int32_t>(gi));
                break;
            case kShellOverlay:
                overlaid.push_back(gi);
                break;
            default:
                stack.push_back(gi);
                state[gi] |= kStateVisited;
                break;
            }
        }
    }
    // A face folded onto this shell may still start a shell of its own.
    for (uint32_t gi : overlaid) {
        if (!(state[gi] & kStateInShell)) {
            state[gi] &= static_cast<uint8_t>(~kStateVisited);
        }
    }
}

void ModelRepairImpl::calShellVolums()
{
    const std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    const size_t count = shells.size();
    if (count == 0) {
        return;
    }
    // Summed in face order, in double, rather than in the scattered order of
    // the flood: per slice of fixed size, then the slices in order, so the
    // sums do not depend on the number of threads.
    constexpr size_t kSlice = 1 << 16;
    const size_t slices = (faces.size() + kSlice - 1) / kSlice;
    const bool split = count <= 1024 && slices > 1;
    const size_t parts = split ? slices : 1;
    auto sliceRange = [&](size_t part, size_t& first, size_t& last) {
        first = split ? part * kSlice : 0;
        last = split ? std::min(faces.size(), (part + 1) * kSlice) : faces.size();
    };
    // Per part and shell: area and the three coordinate sums.
    std::vector<double> sums(4 * count * parts, 0.0);
    zrmesh::parallelRanges(parts, 1, [&](size_t p0, size_t p1) {
        for (size_t part = p0; part < p1; ++part) {
            double* out = &sums[4 * count * part];
            size_t first, last;
            sliceRange(part, first, last);
            for (size_t i = first; i < last; ++i) {
                const Face& f = faces[i];
                if (!(f.flags & kFaceInShell)) {
                    continue;
                }
                double* shellSum = out + 4 * static_cast<size_t>(f.shellId);
                shellSum[0] += repairMesh.faceArea(i);
                for (int32_t v : f.vertexIds) {
                    const Vector3& p = coords.at(static_cast<size_t>(v));
                    shellSum[1] += p.x;
                    shellSum[2] += p.y;
                    shellSum[3] += p.z;
                }
            }
        }
    });
    std::vector<double> total(4 * count, 0.0);
    for (size_t part = 0; part < parts; ++part) {
        for (size_t k = 0; k < 4 * count; ++k) {
            total[k] += sums[4 * count * part + k];
        }
    }
    std::vector<Vector3> centre(count);
    for (size_t s = 0; s < count; ++s) {
        double n = 3.0 * static_cast<double>(shells[s].faces.size());
        centre[s] = Vector3(static_cast<float>(total[4 * s + 1] / n), static_cast<float>(total[4 * s + 2] / n),
                            static_cast<float>(total[4 * s + 3] / n));
        shells[s].area = static_cast<float>(total[4 * s]);
    }
    std::vector<double> volumes(count * parts, 0.0);
    zrmesh::parallelRanges(parts, 1, [&](size_t p0, size_t p1) {
        for (size_t part = p0; part < p1; ++part) {
            size_t first, last;
            sliceRange(part, first, last);
            for (size_t i = first; i < last; ++i) {
                const Face& f = faces[i];
                if (f.flags & kFaceInShell) {
                    size_t s = static_cast<size_t>(f.shellId);
                    volumes[count * part + s] += f.calSignedVolume(coords, centre[s]);
                }
            }
        }
    });
    for (size_t s = 0; s < count; ++s) {
        double volume = 0.0;
        for (size_t part = 0; part < parts; ++part) {
            volume += volumes[count * part + s];
        }
        shells[s].volume = static_cast<float>(volume);
    }
}

bool ModelRepairImpl::isTwoAdjFaceOverlay(int32_t edge, const Face& f, const Face& g) const
{
    int k = f.edgeSlot(edge);
    int kg = g.edgeSlot(edge);
    if (k < 0 || kg < 0) {
        return false;
    }
    const size_t n = repairMesh.coords.size();
    for (const Face* face : {&f, &g}) {
        for (int32_t v : face->vertexIds) {
            if (v < 0 || static_cast<size_t>(v) >= n) {
                throw std::out_of_range("vertex " + std::to_string(v) + " of " + std::to_string(n));
            }
        }
    }
    return isFoldedOnto(f, f.calNormal(repairMesh.coords), k, g, g.calNormal(repairMesh.coords), kg);
}

bool ModelRepairImpl::isFoldedOnto(const Face& f, const Vector3& nf, int k, const Face& g, const Vector3& ng,
                                   int kg) const
{
    const Coords& coords = repairMesh.coords;
    if (std::fabs(static_cast<double>(nf.dotProduct(ng))) <= 0.99) {
        return false;
    }
    // The edge's ends, smaller id first.
    int32_t a = f.vertexIds[k];
    int32_t b = f.vertexIds[(k + 1) % 3];
    const Vector3& pa = coords[static_cast<size_t>(std::min(a, b))];
    Vector3 ab = coords[static_cast<size_t>(std::max(a, b))] - pa;
    Vector3 sideF = (coords[static_cast<size_t>(f.vertexIds[(k + 2) % 3])] - pa).crossProduct(ab);
    Vector3 sideG = (coords[static_cast<size_t>(g.vertexIds[(kg + 2) % 3])] - pa).crossProduct(ab);
    return sideF.dotProduct(sideG) > 0.0f;
}

void ModelRepairImpl::setFaceShellId()
{
    // The faces of the shells carry their shell's id and kFaceInShell.
    const std::vector<Face>& faces = repairMesh.faces;
    zrmesh::Mesh* mesh = repairMesh.mesh.get();
    if (!mesh) {
        return;
    }
    mesh->m_faceShellIds.assign(faces.size(), -1);
    mesh->m_shellsNum = static_cast<uint32_t>(shells.size());
    int32_t* ids = mesh->m_faceShellIds.data();
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            if (faces[i].flags & kFaceInShell) {
                ids[i] = faces[i].shellId;
            }
        }
    });
}

} // namespace zrrepair
