#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "zrmesh/Matrix3.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Vector3.h"

namespace zrtest {

// What a face of a generated plate is.
enum class Part : uint8_t { Top, Bottom, Side, Chamfer, Wall, Floor, PegWall, PegTop };

// A bore (or a peg) in one cell of a plate.
struct BoreSpec {
    int cellX = 0;
    int cellY = 0;
    float radius = 2.0f;
    int segments = 32; // a multiple of 4
    // Depth along the axis; 0 or less makes a through bore.
    float depth = 0.0f;
    // Width of a 45 degree chamfer at the mouth.
    float chamfer = 0.0f;
    // Out of the bore through the top; tilted bores must be blind.
    zrmesh::Vector3 dir = zrmesh::Vector3::unitZ;
    // A pin of this height standing on the top instead of a bore.
    float pegHeight = 0.0f;
};

// A closed plate of cells x cells squares of the given size, thickness t,
// its top at z = t, with bores or pegs in some cells. Faces face outward
// (bore walls towards the axis); every face is tagged with its part.
class PlateMesh {
public:
    PlateMesh(int cells, float cellSize, float thickness, const std::vector<BoreSpec>& bores)
        : m_cells(cells), m_size(cellSize), m_t(thickness)
    {
        mesh = std::make_shared<zrmesh::Mesh>("plate");
        for (int level = 0; level < 2; ++level) {
            for (int j = 0; j <= cells; ++j) {
                for (int i = 0; i <= cells; ++i) {
                    mesh->m_vertices.emplace_back(static_cast<float>(i) * cellSize, static_cast<float>(j) * cellSize,
                                                  level == 0 ? thickness : 0.0f);
                }
            }
        }
        std::vector<const BoreSpec*> inCell(static_cast<size_t>(cells * cells), nullptr);
        for (const BoreSpec& b : bores) {
            inCell[static_cast<size_t>(b.cellY * cells + b.cellX)] = &b;
        }
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const BoreSpec* b = inCell[static_cast<size_t>(j * cells + i)];
                if (b) {
                    addBore(i, j, *b);
                } else {
                    addPlainCell(i, j, true);
                    addPlainCell(i, j, false);
                }
            }
        }
        addSides();
        mesh->generateNormal();
        mesh->updateBoundingBox();
    }

    std::set<int32_t> faces(Part part) const
    {
        std::set<int32_t> out;
        for (size_t f = 0; f < parts.size(); ++f) {
            if (parts[f] == part) {
                out.insert(static_cast<int32_t>(f));
            }
        }
        return out;
    }

    std::shared_ptr<zrmesh::Mesh> mesh;
    std::vector<Part> parts;
    // The bore of each face (-1 for the plate), in the order of the specs.
    std::vector<int> boreOfFace;

private:
    uint32_t grid(int i, int j, bool top) const
    {
        return static_cast<uint32_t>((top ? 0 : (m_cells + 1) * (m_cells + 1)) + j * (m_cells + 1) + i);
    }
    uint32_t addVertex(const zrmesh::Vector3& p)
    {
        mesh->m_vertices.push_back(p);
        return static_cast<uint32_t>(mesh->m_vertices.size() - 1);
    }
    void addFace(uint32_t a, uint32_t b, uint32_t c, Part part, bool flip = false)
    {
        mesh->m_indices.push_back(a);
        mesh->m_indices.push_back(flip ? c : b);
        mesh->m_indices.push_back(flip ? b : c);
        parts.push_back(part);
        boreOfFace.push_back(m_currentBore);
    }
    void addPlainCell(int i, int j, bool top)
    {
        Part part = top ? Part::Top : Part::Bottom;
        addFace(grid(i, j, top), grid(i + 1, j, top), grid(i + 1, j + 1, top), part, !top);
        addFace(grid(i, j, top), grid(i + 1, j + 1, top), grid(i, j + 1, top), part, !top);
    }
    // The cell's corners to a rim (counter-clockwise seen from above):
    // each rim segment fans to the corner of its quarter, and a triangle of
    // two corners spans each change of quarter.
    void addAnnulus(int i, int j, bool top, const std::vector<uint32_t>& rim, const zrmesh::Vector3& centre)
    {
        Part part = top ? Part::Top : Part::Bottom;
        uint32_t corners[4] = {grid(i + 1, j + 1, top), grid(i, j + 1, top), grid(i, j, top), grid(i + 1, j, top)};
        const size_t n = rim.size();
        auto quarter = [&](size_t k) {
            zrmesh::Vector3 mid = (mesh->m_vertices[rim[k]] + mesh->m_vertices[rim[(k + 1) % n]]) * 0.5f - centre;
            double angle = std::atan2(static_cast<double>(mid.y), static_cast<double>(mid.x));
            if (angle < 0.0) {
                angle += 2.0 * M_PI;
            }
            return static_cast<int>(angle / (M_PI / 2.0)) % 4;
        };
        for (size_t k = 0; k < n; ++k) {
            int q = quarter(k);
            addFace(rim[k], corners[q], rim[(k + 1) % n], part, !top);
            int qNext = quarter((k + 1) % n);
            if (qNext != q) {
                addFace(rim[(k + 1) % n], corners[q], corners[qNext], part, !top);
            }
        }
    }
    // Rings joined by quads, the first ring uppermost; faces towards the
    // axis, or away from it for a peg.
    void addBand(const std::vector<uint32_t>& upper, const std::vector<uint32_t>& lower, Part part, bool outward)
    {
        const size_t n = upper.size();
        for (size_t k = 0; k < n; ++k) {
            size_t k1 = (k + 1) % n;
            addFace(upper[k], upper[k1], lower[k], part, outward);
            addFace(upper[k1], lower[k1], lower[k], part, outward);
        }
    }
    void addFan(const zrmesh::Vector3& centre, const std::vector<uint32_t>& ring, Part part, bool down)
    {
        uint32_t c = addVertex(centre);
        const size_t n = ring.size();
        for (size_t k = 0; k < n; ++k) {
            addFace(c, ring[k], ring[(k + 1) % n], part, down);
        }
    }
    void addBore(int i, int j, const BoreSpec& b)
    {
        ++m_boreCount;
        m_currentBore = m_boreCount - 1;
        const zrmesh::Vector3 centre((static_cast<float>(i) + 0.5f) * m_size, (static_cast<float>(j) + 0.5f) * m_size,
                                     m_t);
        zrmesh::Vector3 d = b.dir.normalisedCopy();
        zrmesh::Vector3 u = std::fabs(d.z) > 0.9f ? zrmesh::Vector3::unitX : zrmesh::Vector3::unitZ;
        u = (u - d * u.dotProduct(d)).normalisedCopy();
        zrmesh::Vector3 v = d.crossProduct(u);
        const int n = b.segments;
        // Points of the bore's circle at axial offset s from the mouth
        // centre, and where each generator line meets the plane z = level.
        auto circle = [&](int k, float radius) {
            double a = 2.0 * M_PI * k / n;
            return centre + u * (radius * static_cast<float>(std::cos(a))) +
                   v * (radius * static_cast<float>(std::sin(a)));
        };
        auto ring = [&](float radius, float s) {
            std::vector<uint32_t> out;
            for (int k = 0; k < n; ++k) {
                out.push_back(addVertex(circle(k, radius) + d * s));
            }
            return out;
        };
        auto ringAtLevel = [&](float radius, float level) {
            std::vector<uint32_t> out;
            for (int k = 0; k < n; ++k) {
                zrmesh::Vector3 p = circle(k, radius);
                out.push_back(addVertex(p + d * ((level - p.z) / d.z)));
            }
            return out;
        };

        if (b.pegHeight > 0.0f) {
            std::vector<uint32_t> base = ring(b.radius, 0.0f);
            std::vector<uint32_t> tip = ring(b.radius, b.pegHeight);
            addAnnulus(i, j, true, base, centre);
            addBand(tip, base, Part::PegWall, true);
            addFan(centre + d * b.pegHeight, tip, Part::PegTop, false);
            addPlainCell(i, j, false);
            m_currentBore = -1;
            return;
        }

        std::vector<uint32_t> mouth = ringAtLevel(b.radius + b.chamfer, m_t);
        addAnnulus(i, j, true, mouth, centre);
        std::vector<uint32_t> upper = mouth;
        if (b.chamfer > 0.0f) {
            std::vector<uint32_t> inner = ring(b.radius, -b.chamfer);
            addBand(upper, inner, Part::Chamfer, false);
            upper = inner;
        }
        if (b.depth > 0.0f) {
            std::vector<uint32_t> bottom = ring(b.radius, -b.depth);
            addBand(upper, bottom, Part::Wall, false);
            addFan(centre - d * b.depth, bottom, Part::Floor, false);
            addPlainCell(i, j, false);
        } else {
            std::vector<uint32_t> bottom = ringAtLevel(b.radius, 0.0f);
            addBand(upper, bottom, Part::Wall, false);
            zrmesh::Vector3 low = centre + d * (-m_t / d.z);
            addAnnulus(i, j, false, bottom, low);
        }
        m_currentBore = -1;
    }
    void addSides()
    {
        // The outline counter-clockwise seen from above.
        std::vector<std::pair<int, int>> outline;
        for (int i = 0; i < m_cells; ++i) {
            outline.emplace_back(i, 0);
        }
        for (int j = 0; j < m_cells; ++j) {
            outline.emplace_back(m_cells, j);
        }
        for (int i = m_cells; i > 0; --i) {
            outline.emplace_back(i, m_cells);
        }
        for (int j = m_cells; j > 0; --j) {
            outline.emplace_back(0, j);
        }
        for (size_t k = 0; k < outline.size(); ++k) {
            auto a = outline[k];
            auto b = outline[(k + 1) % outline.size()];
            uint32_t ta = grid(a.first, a.second, true), tb = grid(b.first, b.second, true);
            uint32_t ba = grid(a.first, a.second, false), bb = grid(b.first, b.second, false);
            addFace(ba, bb, tb, Part::Side);
            addFace(ba, tb, ta, Part::Side);
        }
    }

    int m_cells;
    float m_size;
    float m_t;
    int m_boreCount = 0;
    int m_currentBore = -1;
};

// A detector over a mesh with the edge table and the face normals made (and
// the feature lines, when asked), as the search has them after its first
// steps.
struct PreparedHole {
    explicit PreparedHole(const zrmesh::Mesh& mesh, bool featureLines = false)
        : hole(mesh.m_vertices, mesh.m_indices, faces, axis)
    {
        EXPECT_TRUE(hole.calcLines());
        hole.calcFaceNormals();
        if (featureLines) {
            hole.calcPtToLineMap();
        }
    }
    std::set<int32_t> faces;
    zrmesh::Vector3 axis;
    zrmesh::MeshHole hole;
};

// A detector over bare vertices, for the steps that only read positions or
// the detector's own lists.
struct BareHole {
    explicit BareHole(std::vector<zrmesh::Vector3> points = {})
        : vertices(std::move(points)), hole(vertices, indices, faces, axis)
    {
    }
    std::vector<zrmesh::Vector3> vertices;
    std::vector<uint32_t> indices;
    std::set<int32_t> faces;
    zrmesh::Vector3 axis;
    zrmesh::MeshHole hole;
};

// The mesh turned by a rotation about the origin.
inline std::shared_ptr<zrmesh::Mesh> rotated(const zrmesh::Mesh& mesh, const zrmesh::Matrix3& rotation)
{
    auto out = std::make_shared<zrmesh::Mesh>(mesh);
    for (zrmesh::Vector3& p : out->m_vertices) {
        p = rotation * p;
    }
    out->generateNormal();
    out->updateBoundingBox();
    return out;
}

} // namespace zrtest
