/*
 * Collects meshes with their matrices from scene models and hands them to the writer that fits the
 * file extension. Most formats take the model meshes and support parts as separate entries, while
 * 3MF export first merges each model with its supports into one transformed mesh. The model
 * overload of saveMesh therefore branches to save3mf before gathering, and both routes end in the
 * list overload. Other functions return support parts, sorted by role if wanted, or hole meshes
 * without writing, and SLC models have a save route of their own.
 */
#include "ModelWriter.h"

#include <algorithm>
#include <iterator>

#include <zrmesh/MeshLoader.h>

#include "zrmesh/Parallel.h"
#include "_3mfParser.h"
#include "graph/DataCache.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

namespace graph {

namespace {

const char* const kSource = "ModelWriter.cpp";
#define LOGMW(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

std::string utf8Of(const QString& path)
{
    // The named array keeps the bytes alive while the string copies them.
    const QByteArray bytes = path.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The text after the last "." of the file name itself, lower-cased.
std::string fileNameSuffix(const std::string& path)
{
    return PublicFunc::getFileExt(PublicFunc::getFileName(path));
}

void appendSupportMeshes(const Model& model, zrmesh::PlacedMeshList& out)
{
    // Gathered into a separate list and then appended, so entries already in out survive whatever
    // getSupportInfo does with its argument.
    zrmesh::PlacedMeshList parts;
    model.getSupportInfo(parts);
    out.insert(out.end(), parts.begin(), parts.end());
}

// Merged vertices are put through their matrices in parallel above this.
constexpr size_t kParallelVertices = 200000;

} // namespace

int ModelWriter::currentSupportType()
{
    const DataCache* cache = Singleton<DataCache>::instance();
    const bool inSupportMode = Singleton<Scene>::instance()->getRenderMode() == RENDER_MODE_SUPPORT;
    const SupportParam& param = inSupportMode ? cache->modeSupportParam() : cache->supportParam();
    return static_cast<int>(param.supportParam.type);
}

int ModelWriter::saveMesh(const QString& path, const zrmesh::PlacedMeshList& meshes, bool binaryStl,
                          ProcessCB callback, void* user)
{
    const std::string utf8 = utf8Of(path);
    const std::string ext = PublicFunc::getFileExt(utf8);
    if (ext == "stl" || ext == "obj" || ext == "zrm") {
        return zrmesh::MeshLoader::saveMesh(utf8, meshes, binaryStl, callback, user);
    }
    if (ext == "3mf") {
        // The other writers pass over entries without a mesh (a raft that
        // has none); the 3MF writer would refuse the whole list.
        zrmesh::PlacedMeshList present;
        present.reserve(meshes.size());
        std::copy_if(meshes.begin(), meshes.end(), std::back_inserter(present),
                     [](const zrmesh::PlacedMesh& pair) { return pair.first != nullptr; });
        // binaryStl, callback and user play no part here, so a 3MF save reports no progress
        // through the callback.
        return _3mfParser().saveModels(present, path);
    }
    LOGMW("Unsupport File Type(%s)!\n", ext.c_str());
    return 4;
}

int ModelWriter::saveMesh(const QString& path, const ModelPtrs& models, bool supports, bool binaryStl,
                          ProcessCB callback, void* user)
{
    if (fileNameSuffix(utf8Of(path)) == "3mf") {
        return save3mf(path, models, supports);
    }
    zrmesh::PlacedMeshList meshes;
    meshes.reserve(models.size());
    for (const ModelPtr& model : models) {
        // The conversion is also the filter: a model that yields no mesh model adds no mesh of its
        // own, though its supports are still gathered below. Models A and B give A, B, supports of
        // A, supports of B.
        if (MeshModelPtr mesh = PublicFunc::modelToMeshModel(model)) {
            meshes.emplace_back(mesh->getModelMesh(), mesh->fullTransformedMatrix());
        }
    }
    if (supports) {
        for (const ModelPtr& model : models) {
            if (model) {
                appendSupportMeshes(*model, meshes);
            }
        }
    }
    return saveMesh(path, meshes, binaryStl, callback, user);
}

int ModelWriter::save3mf(const QString& path, const ModelPtrs& models, bool supports)
{
    const bool withSupports = supports && currentSupportType() != 1;
    zrmesh::PlacedMeshList pairs;
    pairs.reserve(models.size());
    for (const ModelPtr& model : models) {
        MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
        if (!mesh) {
            continue;
        }
        zrmesh::PlacedMesh pair(mesh->getModelMesh(), mesh->fullTransformedMatrix());
        if (withSupports) {
            zrmesh::PlacedMeshList parts;
            mesh->getSupportInfo(parts);
            if (!parts.empty()) {
                // The model goes first, so its vertices and triangles lead the merged mesh.
                parts.insert(parts.begin(), pair);
                if (std::shared_ptr<zrmesh::Mesh> merged = mergeMeshes(parts)) {
                    // The merged vertices have already been through their matrices; keeping the
                    // model's matrix here would apply it twice.
                    pair = zrmesh::PlacedMesh(merged, zrmesh::Matrix4::identity);
                }
            }
        }
        pairs.push_back(pair);
    }
    return saveMesh(path, pairs, false, nullptr, nullptr);
}

std::shared_ptr<zrmesh::Mesh> ModelWriter::mergeMeshes(const zrmesh::PlacedMeshList& meshes)
{
    // Counting first lets the vertex array get its final size once. The loop below writes into it
    // by position, from several threads for large meshes, so it must not move.
    size_t vertexCount = 0;
    size_t indexCount = 0;
    bool any = false;
    for (const zrmesh::PlacedMesh& pair : meshes) {
        if (pair.first) {
            any = true;
            vertexCount += pair.first->m_vertices.size();
            indexCount += 3 * pair.first->faceCount();
        }
    }
    if (!any) {
        return nullptr;
    }
    auto merged = std::make_shared<zrmesh::Mesh>();
    merged->m_vertices.resize(vertexCount);
    merged->m_indices.reserve(indexCount);
    size_t base = 0;
    for (const zrmesh::PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const zrmesh::Mesh& mesh = *pair.first;
        const zrmesh::Matrix4& matrix = pair.second;
        const size_t n = mesh.m_vertices.size();
        zrmesh::Vector3* out = merged->m_vertices.data() + base;
        const size_t chunks = n < kParallelVertices ? 1 : zrmesh::threadCount();
        // Chunks write separate ranges of out and need no lock. The lambda refers to locals of
        // this loop, so this relies on parallelChunks returning only after the chunks are done.
        zrmesh::parallelChunks(n, chunks, [&](size_t, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                out[i] = matrix * mesh.m_vertices[i];
            }
        });
        // A mirroring matrix turns faces inside out; swapping two corners
        // turns them back (NaN is not negative).
        const bool mirrored = matrix.determinant() < 0.0f;
        // Shifts a mesh's indices past the vertices already placed. After a mesh of 8 vertices,
        // triangle (0, 1, 2) becomes (8, 9, 10), or (8, 10, 9) when mirrored.
        const uint32_t offset = static_cast<uint32_t>(base);
        const size_t faces = mesh.faceCount();
        for (size_t f = 0; f < faces; ++f) {
            const uint32_t a = mesh.m_indices[3 * f];
            const uint32_t b = mesh.m_indices[3 * f + 1];
            const uint32_t c = mesh.m_indices[3 * f + 2];
            // A corner beyond its own mesh would name another mesh's vertex.
            if (a >= n || b >= n || c >= n) {
                // Only the triangle is dropped. The vertices stay, so base still advances by n and
                // later offsets hold.
                continue;
            }
            merged->m_indices.push_back(a + offset);
            merged->m_indices.push_back((mirrored ? c : b) + offset);
            merged->m_indices.push_back((mirrored ? b : c) + offset);
        }
        base += n;
    }
    // The normals of the placed faces, not those of the unplaced meshes.
    merged->generateNormal();
    return merged;
}

zrmesh::PlacedMeshList ModelWriter::supportMeshes(const ModelPtrs& models)
{
    zrmesh::PlacedMeshList meshes;
    for (const ModelPtr& model : models) {
        if (model) {
            appendSupportMeshes(*model, meshes);
        }
    }
    return meshes;
}

void ModelWriter::supportMeshesByRole(const ModelPtrs& models, zrmesh::PlacedMeshList& body,
                                      zrmesh::PlacedMeshList& tips, zrmesh::PlacedMeshList& bottomTips)
{
    std::vector<support::MeshTypeInfo> pieces;
    for (const ModelPtr& model : models) {
        if (!model) {
            continue;
        }
        // The same list serves each model in turn, so this relies on the call replacing its
        // contents; appended pieces would be sorted in again for later models.
        model->getSupportInfo(pieces);
        for (const support::MeshTypeInfo& piece : pieces) {
            switch (piece.type) {
            case support::MESH_TOP_TIP:
            case support::MESH_TOP_BALL: tips.emplace_back(piece.mesh, piece.matrix); break;
            case support::MESH_BOTTOM_TIP:
            case support::MESH_BOTTOM_BALL: bottomTips.emplace_back(piece.mesh, piece.matrix); break;
            // Types not named above land in the body, so no piece is left out.
            default: body.emplace_back(piece.mesh, piece.matrix); break;
            }
        }
        // A raft without a mesh is no piece: no file of nothing for it.
        const SupportRaftPtr& raft = model->supportRaft();
        if (raft && raft->mesh()) {
            body.emplace_back(raft->mesh(), raft->transformMatrix());
        }
    }
}

zrmesh::PlacedMeshList ModelWriter::holeMeshes(const ModelPtrs& models)
{
    zrmesh::PlacedMeshList meshes;
    zrmesh::PlacedMeshList holes;
    for (const ModelPtr& model : models) {
        if (model) {
            model->getHoleMeshInfo(holes);
            meshes.insert(meshes.end(), holes.begin(), holes.end());
        }
    }
    return meshes;
}

int ModelWriter::saveSlc(const QString& path, const ModelPtr& model, ProcessCB callback, void* user)
{
    SlcModelPtr slc = PublicFunc::modelToSlcModel(model);
    // A model that is not an SLC model writes no file and gives 0.
    if (!slc) {
        return 0;
    }
    // An SLC model without data passes a null pointer on, leaving the result to the writer.
    std::shared_ptr<zrmesh::slc_data_t> data = slc->data() ? slc->data()->data() : nullptr;
    return zrmesh::MeshLoader::saveSlcModel(data, utf8Of(path), slc->fullTransformedMatrix(), callback, user);
}

} // namespace graph
