#pragma once

// Models with support pieces, rafts and drain holes made in code for the
// export and engine-file tests, and the engine's own view of what was
// written.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include <zrslicer/disk_file.h>
#include <zrslicer/slc_data.h>
#include <zrslicer/slc_loader.h>
#include <zrslicer/stl_loader.h>
#include <zrslicer/tri_mesh.h>
#include <zrslicer/zrm_loader.h>

#include "TestMeshes.h"
#include "TestParts.h"
#include "graph/MeshModel.h"
#include "graph/SupportRaft.h"

namespace testexport {

using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;

inline Matrix4 translation(float x, float y, float z)
{
    Matrix4 m = Matrix4::identity;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

inline Matrix4 mirrorX()
{
    Matrix4 m = Matrix4::identity;
    m.m[0][0] = -1.0f;
    return m;
}

// A 10 mm cube model placed by the matrix.
inline graph::MeshModelPtr cubeModel(const Matrix4& placement = Matrix4::identity)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    model->setInitMatrix(placement);
    return model;
}

// A small box (12 triangles) as the unit mesh of a support piece.
inline std::shared_ptr<Mesh> pieceMesh()
{
    return testmesh::box(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
}

// One support of the given piece kinds, each a small box placed below the
// model at x = 2 * position.
inline std::shared_ptr<testpart::FakeSupport> supportOf(const std::vector<support::SupportMeshType>& kinds)
{
    auto s = std::make_shared<testpart::FakeSupport>();
    for (size_t i = 0; i < kinds.size(); ++i) {
        support::MeshTypeInfo piece;
        piece.type = kinds[i];
        piece.mesh = pieceMesh();
        piece.matrix = translation(2.0f * static_cast<float>(i), 0, -3);
        s->pieces.push_back(piece);
    }
    return s;
}

inline graph::SupportRaftPtr raftUnder()
{
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-5, -5, 0), Vector3(15, 15, 1)));
    raft->setTransformMatrix(translation(0, 0, -4));
    return raft;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The engine reading a file written for it.
inline zrslicer::TriMesh engineZrm(const std::string& path)
{
    return zrslicer::ZrmLoader::load(std::make_shared<zrslicer::DiskFile>(path));
}

inline zrslicer::TriMesh engineStl(const std::string& path)
{
    return zrslicer::StlLoader::load(std::make_shared<zrslicer::DiskFile>(path));
}

inline zrslicer::SlcData engineSlc(const std::string& path)
{
    return zrslicer::SlcLoader::load(std::make_shared<zrslicer::DiskFile>(path));
}

// Twice the signed volume of a closed engine mesh times 3 (micrometres^3):
// positive when its faces point outward.
inline double engineSignedVolume(const zrslicer::TriMesh& mesh)
{
    double sum = 0.0;
    for (const zrslicer::tri_face_t& f : mesh.faces) {
        const auto& a = mesh.vertices[static_cast<size_t>(f.vertex[0])];
        const auto& b = mesh.vertices[static_cast<size_t>(f.vertex[1])];
        const auto& c = mesh.vertices[static_cast<size_t>(f.vertex[2])];
        sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
               double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
               double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return sum;
}

} // namespace testexport
