/*
 * Folds results into one running 64-bit hash, so that two of them compare as a single number. The
 * check and mesh methods feed their fields in a fixed order through value and list, which both end
 * in bytes. The hash carries over between calls, so both sides of a comparison must make the same
 * calls in the same order from a new Digest.
 */
#pragma once

// A digest of what a check and the written mesh let a caller see, for the
// tests that compare repair results.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrrepair/MeshCheck.h"

namespace zrtest {

using zrmesh::Mesh;

// FNV-1a over everything a caller can see.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ c[i]) * 1099511628211ull;
        }
    }
    // Hashes the object's raw bytes, so T must hold no pointers or padding; 0.0f and -0.0f count
    // as different.
    template <class T>
    void value(const T& v)
    {
        bytes(&v, sizeof v);
    }
    template <class T>
    void list(const std::vector<T>& v)
    {
        // The length goes in first to keep list borders apart: {1},{2,3} feeds 1,1,2,2,3 but
        // {1,2},{3} feeds 2,1,2,1,3.
        value(v.size());
        if (!v.empty()) {
            bytes(v.data(), v.size() * sizeof(T));
        }
    }
    void check(const zrmesh::meshCheck_t& c)
    {
        value(c.errLevel);
        value(c.shells.size());
        for (const zrmesh::shell_t& s : c.shells) {
            list(s.faces);
            value(s.volume);
            value(s.area);
            value(s.faceCount);
            value(s.isClosed);
            value(s.isNoise);
            value(s.id);
        }
        value(c.antiNormals.size());
        for (const auto& region : c.antiNormals) {
            list(region);
        }
        value(c.intersectFaces.size());
        for (const auto& perShell : c.intersectFaces) {
            value(perShell.size());
            for (const zrmesh::intersectface_t& f : perShell) {
                value(f.faceId);
                list(f.intersectFaces);
            }
        }
        list(c.overlapFaces);
        value(c.holes.size());
        for (const zrmesh::hole_t& hole : c.holes) {
            value(hole.shellId);
            value(hole.type);
            list(hole.vertexIds);
            list(hole.points);
        }
        list(c.isolateFaces);
        list(c.delFaces);
        value(c.errEdgeCount);
        value(c.faceCount);
    }
    // Face flags are left out, so meshes differing only there digest alike.
    void mesh(const Mesh& m)
    {
        list(m.m_vertices);
        list(m.m_indices);
        list(m.m_faceShellIds);
    }
};

} // namespace zrtest
