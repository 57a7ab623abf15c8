/*
 * Runs the building of the cavity's inner surface, from layer data to the finished index list.
 * makeInteriorShell converts the parameters to units, lets the interior stage fill in the
 * cavities, has makeShellMesh emit one batch per change of cavity, and ends with processIndexs.
 * Vertices enter the output mesh batch by batch, while triangles wait in two separate lists, since
 * the winding fix takes the horizontal ones and the walls apart.
 */
#include "HollowMesh.h"

#include "PlaneTriProc.h"

namespace support {

HollowMesh::HollowMesh() { weldMap.max_load_factor(1.0f); }

void HollowMesh::setCallback(ProgressCallback cb, void* user, float start, float end)
{
    callback = cb;
    userData = user;
    progressStart = start;
    progressSpan = end - start;
    interior.setCallback(cb, user, start, start + 0.85f * (end - start));
}

void HollowMesh::initVals(const HollowParam& param)
{
    precision = hollowUnits(param.precision);
    const int64_t s = hollowUnits(param.spanTolerance);
    // The square of 2s: s = 50 units gives 4 x 50 x 50 = 10000 square units.
    minPlaneArea = 4 * s * s;
    interior.initVals(param);
}

void HollowMesh::makeInteriorShell(HollowData& data, zrmesh::Mesh& mesh, const HollowParam& param)
{
    initVals(param);
    interior.makeInterior(data);
    makeShellMesh(data, mesh);
    processIndexs(mesh);
    // Vertices without a single triangle are no shell: a mesh without any
    // vertex tells the caller that the model had no room for a cavity.
    if (mesh.m_indices.empty()) std::vector<zrmesh::Vector3>().swap(mesh.m_vertices);
}

void HollowMesh::makeShellMesh(HollowData& data, zrmesh::Mesh& mesh)
{
    std::vector<HollowLayer>& layers = data.layers;
    const size_t count = layers.size();
    size_t a = 0;
    for (size_t j = 1; j < count; ++j) {
        if (callback) {
            const float f = static_cast<float>(j - 1) / static_cast<float>(count - 1);
            callback(static_cast<int>(f * 0.15f * progressSpan + progressStart + 0.85f * progressSpan), userData);
        }
        const float z = static_cast<float>(static_cast<double>(static_cast<int64_t>(j) * precision) / kUnitsPerMM);
        // Equal cavities: the base layer's walls reach higher.
        if (!makePlaneMesh(layers[a], layers[j], z)) continue;
        // Same formula as z, so this height is the exact float the batch before used for its top;
        // welding compares heights for equality. With layers 3 to 6 alike and 7 different, the
        // walls run from 3 to 7 steps.
        const float bottom =
            static_cast<float>(static_cast<double>(static_cast<int64_t>(a) * precision) / kUnitsPerMM);
        makeSideMesh(layers[a], z, bottom);
        dumpMesh(mesh);
        std::vector<HollowPoly>().swap(layers[a].polys);
        a = j;
    }
}

void HollowMesh::processIndexs(zrmesh::Mesh& mesh)
{
    PlaneTriProc::fixPlaneTriWinding(planeTriangles, sideTriangles);
    mesh.m_indices.reserve(mesh.m_indices.size() + planeTriangles.size() + sideTriangles.size());
    for (int32_t v : planeTriangles) mesh.m_indices.push_back(static_cast<uint32_t>(v));
    for (int32_t v : sideTriangles) mesh.m_indices.push_back(static_cast<uint32_t>(v));
    std::vector<int32_t>().swap(planeTriangles);
    std::vector<int32_t>().swap(sideTriangles);
}

} // namespace support
