/*
 * Combines meshes through a boolean library that is opened at run time with dlopen. A successful
 * init has to come before construction, because the constructor makes a processor only while the
 * library is loaded. Meshes go in through addMesh, doBoolean runs the operation, and getMesh
 * appends the result to a mesh. The library handle, its two entry points, its path and the load
 * generation are static, so the objects share them; each object adds its own library reference and
 * processor, which it uses only while its generation is the current one.
 */
#include "zrmesh/MeshBoolean.h"

#include <dlfcn.h>

#include <vector>

#include "zrmesh/Parallel.h"

namespace zrmesh {

void* MeshBoolean::s_hModule = nullptr;
ivCreateBooleanFunc MeshBoolean::s_iv3dCreate = nullptr;
iv3dDoneFunc MeshBoolean::s_iv3dDone = nullptr;
std::string MeshBoolean::s_path;
// Goes up with each successful load. A processor made under load 1 stays unused after uninit and a
// second init, which sets this to 2, although s_hModule is then non-null again.
uint64_t MeshBoolean::s_generation = 0;

bool MeshBoolean::init(const std::string& path)
{
    // While a library is loaded the path is ignored, even if it names another file; changing
    // libraries takes an uninit first.
    if (s_hModule != nullptr) {
        return true;
    }
    // dlopen resolves a name without a slash through the library search
    // path, and a relative one against the working folder: take only a
    // full path, and none that a NUL byte would cut short.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails init
    // and not some later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        return false;
    }
    void* create = dlsym(handle, "ivCreateBoolean");
    void* done = dlsym(handle, "iv3dDone");
    // The static members are set only after both symbols are found, so a failed init leaves the
    // class in its unloaded state.
    if (create == nullptr || done == nullptr) {
        dlclose(handle);
        return false;
    }
    s_hModule = handle;
    s_path = path;
    s_iv3dCreate = reinterpret_cast<ivCreateBooleanFunc>(create);
    s_iv3dDone = reinterpret_cast<iv3dDoneFunc>(done);
    ++s_generation;
    return true;
}

void MeshBoolean::uninit()
{
    if (s_hModule == nullptr) {
        return;
    }
    // This function lies inside the library, so it has to run before the handle is closed.
    s_iv3dDone();
    dlclose(s_hModule);
    s_hModule = nullptr;
    s_iv3dCreate = nullptr;
    s_iv3dDone = nullptr;
}

bool MeshBoolean::isValid()
{
    return s_hModule != nullptr;
}

MeshBoolean::MeshBoolean()
{
    if (s_hModule == nullptr) {
        return;
    }
    // Takes one more reference to the library that is loaded already.
    m_module = dlopen(s_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields null if the library is not resident, and never loads it anew. The object
    // then has no processor and its operations return false.
    if (m_module == nullptr) {
        return;
    }
    m_processor = s_iv3dCreate();
    m_generation = s_generation;
    // Gives the reference back, so an object keeps one only together with a processor.
    if (m_processor == nullptr) {
        dlclose(m_module);
        m_module = nullptr;
    }
}

MeshBoolean::~MeshBoolean()
{
    // Destroy runs code of the library, so it comes before dlclose: after an uninit this object's
    // reference may be the last one keeping that code mapped.
    if (m_processor != nullptr) {
        m_processor->Destroy();
    }
    if (m_module != nullptr) {
        dlclose(m_module);
    }
}

bool MeshBoolean::live() const
{
    return m_processor != nullptr && s_hModule != nullptr && m_generation == s_generation;
}

bool MeshBoolean::addMesh(const PlacedMesh& mesh, BooleanChannel channel)
{
    if (!live() || !mesh.first) {
        return false;
    }
    try {
        ivbool3d::Object* source = m_processor->AddSource(channel, nullptr);
        if (source == nullptr) {
            return false;
        }
        const Mesh& m = *mesh.first;
        const Matrix4& matrix = mesh.second;
        std::vector<ivbool3d::Point3f> points(m.m_vertices.size());
        // Large models are placed on several threads.
        parallelRanges(points.size(), size_t(1) << 16, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                Vector3 p = matrix * m.m_vertices[i];
                points[i] = ivbool3d::Point3f{p.x, p.y, p.z};
            }
        });
        source->SetPoints(points.data(), static_cast<unsigned>(points.size()));
        // The integer division drops an incomplete last face: 8 indices give 2 faces.
        const size_t faces = m.m_indices.size() / 3;
        source->SetNumFaces(static_cast<unsigned>(faces));
        // A mirroring matrix turns the faces inside out: swap the winding
        // back, as the mesh writers do.
        const bool mirrored = matrix.determinant() < 0.0f;
        for (size_t f = 0; f < faces; ++f) {
            const uint32_t* idx = &m.m_indices[3 * f];
            // Exchanging the last two corners turns (0, 1, 2) into (0, 2, 1), which reverses the
            // facing but keeps the first corner.
            if (mirrored) {
                const uint32_t swapped[3] = {idx[0], idx[2], idx[1]};
                source->NewFace(3, swapped);
            } else {
                source->NewFace(3, idx);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool MeshBoolean::doBoolean(BooleanMode mode)
{
    if (!live()) {
        return false;
    }
    // The mode is cast, not mapped, so the values of BooleanMode have to equal those of
    // ivbool3d::boolean_mode. Triangles are asked for because getMesh refuses any other face.
    return m_processor->Process(static_cast<ivbool3d::boolean_mode>(mode), ivbool3d::PROCESS_TRIANGLES);
}

// Appends the result behind what the mesh already holds. Indices are shifted by the old vertex
// count: with 100 vertices present, result index 5 becomes 105.
bool MeshBoolean::getMesh(const std::shared_ptr<Mesh>& mesh)
{
    if (!live() || !mesh) {
        return false;
    }
    ivbool3d::Object* result = m_processor->GetResult();
    if (result == nullptr) {
        return false;
    }
    // A face that is no triangle or names a missing point, or a failed
    // allocation, changes nothing: what was added so far is taken back.
    const auto base = static_cast<uint32_t>(mesh->m_vertices.size());
    const size_t kept = mesh->m_indices.size();
    try {
        const ivbool3d::Point3f* points = nullptr;
        unsigned pointCount = 0;
        result->GetPoints(&points, &pointCount);
        // A null array is accepted only along with a count of zero. If there are no faces either,
        // nothing is appended and the call still succeeds.
        if (pointCount > 0 && points == nullptr) {
            return false;
        }
        const unsigned faces = result->GetNumFaces();
        mesh->m_indices.resize(kept + static_cast<size_t>(faces) * 3);
        // Taken after the resize, which may move the array; nothing resizes it again while the
        // loop writes through this pointer.
        uint32_t* into = mesh->m_indices.data() + kept;
        for (unsigned i = 0; i < faces; ++i) {
            ivbool3d::Face face{nullptr, 0};
            result->GetFace(i, &face);
            if (face.count != 3 || face.indices == nullptr || face.indices[0] >= pointCount ||
                face.indices[1] >= pointCount || face.indices[2] >= pointCount) {
                // The vertices are still untouched here, so only the indices need cutting back.
                mesh->m_indices.resize(kept);
                return false;
            }
            into[0] = face.indices[0] + base;
            into[1] = face.indices[1] + base;
            into[2] = face.indices[2] + base;
            into += 3;
        }
        mesh->m_vertices.resize(base + static_cast<size_t>(pointCount));
        Vector3* out = mesh->m_vertices.data() + base;
        for (unsigned i = 0; i < pointCount; ++i) {
            out[i] = Vector3(points[i].x, points[i].y, points[i].z);
        }
        mesh->generateNormal();
        mesh->updateBoundingBox();
        return true;
    } catch (...) {
        mesh->m_indices.resize(kept);
        mesh->m_vertices.resize(base);
        return false;
    }
}

void MeshBoolean::reset()
{
    if (live()) {
        m_processor->Reset();
    }
}

} // namespace zrmesh
