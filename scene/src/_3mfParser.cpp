/*
 * Loads 3MF packages into scene models and saves placed meshes as 3MF, both through lib3mf's C
 * functions. A load checks the library version, counts the package's entries, lets lib3mf parse
 * it, then walks the build items down through nested components to the meshes, multiplying
 * placements on the way; members hold the budget, the depth and the mesh cache of that walk. A
 * save builds one library object per distinct mesh, cleaned of unusable data, and streams the
 * package through callbacks into a file that is committed only when nothing failed.
 */
#include "_3mfParser.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <zrmesh/ReadFailure.h>
#include <zrmesh/SaveFile.h>

#include "NMRAutoPtr.h"
#include "ThreeMfCount.h"
#include "graph/PublicFunc.h"

namespace graph {

namespace {

const char* const kSource = "_3mfParser.cpp";
#define LOG3MF(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

// Our vertex and triangle arrays go to the library as they are.
static_assert(sizeof(zrmesh::Vector3) == sizeof(NMR::MODELMESHVERTEX), "vertex layout");
static_assert(sizeof(uint32_t) * 3 == sizeof(NMR::MODELMESHTRIANGLE), "triangle layout");

// Coordinates beyond this (and non-finite ones) make a vertex unusable:
// lib3mf writes them in a form it refuses to read back.
constexpr float kMaxCoordinate = 1e9f;

// More build items, objects or components, or models made of them, than
// any platform holds: such a package is refused.
constexpr uint64_t kMaxEntries = 4096;
// Components inside components, deeper than any real package nests them.
constexpr uint32_t kMaxDepth = 64;

// lib3mf's own code for a stream it could not write.
constexpr unsigned kWriteFailed = 0x200E;

struct WriteTarget {
    std::fstream* stream;
    bool failed;
};

// Both callbacks answer 0 whatever happens: a nonzero answer makes lib3mf
// throw out of its C functions. A failure is only recorded and the file is
// refused afterwards.
uint32_t writeCallback(uint8_t* data, uint32_t bytes, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    // After the first failure the remaining chunks are swallowed, and lib3mf runs on to its normal
    // end.
    if (!target->failed) {
        target->stream->write(reinterpret_cast<const char*>(data), bytes);
        if (!zrmesh::checkWritten(*target->stream)) {
            target->failed = true;
        }
    }
    return 0;
}

uint32_t seekCallback(uint64_t position, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    // A failed seek has to block later writes too, or their bytes would land at the wrong place.
    if (!target->failed) {
        target->stream->seekp(static_cast<std::streamoff>(position));
        if (!zrmesh::checkWritten(*target->stream)) {
            target->failed = true;
        }
    }
    return 0;
}

bool isBadCoordinate(float c)
{
    // Negated rather than written as greater-than because comparisons with NaN are false: NaN
    // fails the <= and so counts as bad, as infinity does. Exactly 1e9 still passes.
    return !(std::fabs(c) <= kMaxCoordinate);
}

} // namespace

// Accepts 1.8, 1.9 and so on; 1.7 and 2.0 are refused.
bool _3mfParser::isSupportedVersion(uint32_t major, uint32_t minor)
{
    return major == 1 && minor >= 8;
}

bool _3mfParser::checkInterface()
{
    DWORD major = 0;
    DWORD minor = 0;
    DWORD micro = 0;
    const int result = NMR::lib3mf_getinterfaceversion(&major, &minor, &micro);
    if (result != 0) {
        LOG3MF("could not get 3MF Library version: %x\n", static_cast<unsigned>(result));
        return false;
    }
    if (!isSupportedVersion(major, minor)) {
        LOG3MF("invalid 3MF Library version: %d.%d.%d\n", static_cast<int>(major), static_cast<int>(minor),
               static_cast<int>(micro));
        return false;
    }
    return true;
}

// Starts from the identity, so the fourth row needs no input. With inches and an identity
// transform the diagonal becomes 25.4, and a vertex at x = 2 lands at 50.8 mm.
zrmesh::Matrix4 _3mfParser::convertMatrix(const float (&transform)[3][4], uint32_t unit)
{
    zrmesh::Matrix4 m = zrmesh::Matrix4::identity;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m.m[r][c] = transform[r][c];
        }
    }
    float factor = 0.0f;
    switch (unit) {
    case NMR::MODELUNIT_MICROMETER: factor = 0.001f; break;
    case NMR::MODELUNIT_CENTIMETER: factor = 10.0f; break;
    case NMR::MODELUNIT_INCH: factor = 25.4f; break;
    case NMR::MODELUNIT_FOOT: factor = 304.8f; break;
    case NMR::MODELUNIT_METER: factor = 1000.0f; break;
    default: return m; // millimetres, or a unit we do not know
    }
    // M x diag(f, f, f, 1): the vertex is scaled into millimetres before the
    // item's placement acts on it.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m.m[r][c] *= factor;
        }
    }
    return m;
}

// ---- reading -------------------------------------------------------------

int _3mfParser::loadModels(std::vector<MeshModelPtr>& models, const QString& path)
{
    if (!checkInterface()) {
        return 1;
    }
    // A small package can name more items than lib3mf reads in minutes.
    ThreeMfCount count;
    const QByteArray utf8 = path.toUtf8();
    // A count that cannot be taken refuses nothing: the package goes on to lib3mf, which gives its
    // own verdict. The limit is inclusive, so 4096 build items pass and 4097 are refused.
    if (countThreeMfEntries(utf8.toStdString(), count) &&
        (count.items > kMaxEntries || count.objects > kMaxEntries || count.components > kMaxEntries)) {
        LOG3MF("3MF file holds %llu build items, %llu objects and %llu components; at most %llu of each are read\n",
               static_cast<unsigned long long>(count.items), static_cast<unsigned long long>(count.objects),
               static_cast<unsigned long long>(count.components), static_cast<unsigned long long>(kMaxEntries));
        zrmesh::noteReadFailure("The package holds " + std::to_string(count.items) + " build items, " +
                                std::to_string(count.objects) + " objects and " + std::to_string(count.components) +
                                " components; at most " + std::to_string(kMaxEntries) + " of each are read.");
        return 2;
    }
    NMRAutoPtr model;
    if (NMR::lib3mf_createmodel(model.out()) != 0) {
        return 2;
    }
    if (!readModel(model.get(), path)) {
        return 2;
    }
    // Must be set before convertModel: the counters start at 0, which convertObject takes as
    // nothing left, so it would refuse the first mesh.
    m_modelsLeft = kMaxEntries;
    m_depthLeft = kMaxDepth;
    m_overBudget = false;
    m_tooDeep = false;
    const bool converted = convertModel(model.get(), models);
    // Resource ids are unique only within a package, so a cache kept for a second load would hand
    // out meshes of the first. It is emptied after a failed conversion as well.
    m_meshCache.clear();
    return converted ? 0 : 3;
}

bool _3mfParser::readModel(void** model, const QString& path)
{
    NMRAutoPtr reader;
    if (NMR::lib3mf_model_queryreader(model, "3mf", reader.out()) != 0) {
        return false;
    }
    const QByteArray utf8 = path.toUtf8();
    const int result = NMR::lib3mf_reader_readfromfileutf8(reader.get(), utf8.constData());
    if (result != 0) {
        LOG3MF("could not parse file: %x\n", static_cast<unsigned>(result));
        DWORD code = 0;
        LPCSTR message = nullptr;
        NMR::lib3mf_getlasterror(reader.get(), &code, &message);
        std::string reason = "The file is no 3MF package, or the package is damaged";
        if (message && *message) {
            reason += std::string(" (") + message + ")";
        }
        zrmesh::noteReadFailure(reason + ".");
        return false;
    }
    return true;
}

// Judges success by whether the list grew, so a package with one broken object tree and one good
// one still loads. A failed lookup of an item or its object, or a spent model budget, returns
// false at once, even when models were already added.
bool _3mfParser::convertModel(void** model, std::vector<MeshModelPtr>& models)
{
    DWORD unit = NMR::MODELUNIT_MILLIMETER;
    NMR::lib3mf_model_getunit(model, &unit);
    NMRAutoPtr items;
    if (NMR::lib3mf_model_getbuilditems(model, items.out()) != 0) {
        return false;
    }
    const size_t before = models.size();
    BOOL hasNext = 0;
    while (NMR::lib3mf_builditemiterator_movenext(items.get(), &hasNext) == 0 && hasNext) {
        NMRAutoPtr item;
        NMRAutoPtr object;
        if (NMR::lib3mf_builditemiterator_getcurrent(items.get(), item.out()) != 0 ||
            NMR::lib3mf_builditem_getobjectresource(item.get(), object.out()) != 0) {
            return false;
        }
        NMR::MODELTRANSFORM transform{};
        NMR::lib3mf_builditem_getobjecttransform(item.get(), &transform);
        // A failed object tree keeps what it made and the walk goes on.
        convertObject(object.get(), convertMatrix(transform.m_fFields, unit), models);
        // convertObject returns false for several reasons; this flag picks out the one that ends
        // the walk, since any later mesh would be refused too.
        if (m_overBudget) {
            LOG3MF("3MF file places more than %llu models\n", static_cast<unsigned long long>(kMaxEntries));
            zrmesh::noteReadFailure("The package places more than " + std::to_string(kMaxEntries) + " models.");
            return false;
        }
    }
    if (models.size() > before) {
        return true;
    }
    zrmesh::noteReadFailure(m_tooDeep ? "The package nests its components more than " + std::to_string(kMaxDepth) +
                                            " deep."
                                      : std::string("The package places no mesh on its build plate."));
    return false;
}

// Walks one object tree depth first; matrix is the placement gathered from the build item down to
// this object. An object that is neither mesh nor components adds nothing and still returns true.
// False travels up through all levels, so the components after a failed one are skipped.
bool _3mfParser::convertObject(void** object, const zrmesh::Matrix4& matrix, std::vector<MeshModelPtr>& models)
{
    BOOL isComponents = 0;
    BOOL isMesh = 0;
    NMR::lib3mf_object_iscomponentsobject(object, &isComponents);
    NMR::lib3mf_object_ismeshobject(object, &isMesh);
    if (isComponents) {
        // Components nested without end, or fanning out into more models
        // than a platform holds, are no print.
        if (m_depthLeft == 0) {
            m_tooDeep = true;
            return false;
        }
        // Starts at 64 and drops by one per level entered, so the 65th nested components object is
        // refused.
        --m_depthLeft;
        // Gives the level back on every return below, so the limit is on nesting and not on the
        // number of components: two siblings that each nest 3 deep use 3 levels, not 6.
        struct Restore {
            uint32_t& left;
            ~Restore() { ++left; }
        } restore{m_depthLeft};
        DWORD count = 0;
        NMR::lib3mf_componentsobject_getcomponentcount(object, &count);
        for (DWORD i = 0; i < count; ++i) {
            NMRAutoPtr component;
            NMRAutoPtr child;
            if (NMR::lib3mf_componentsobject_getcomponent(object, i, component.out()) != 0) {
                return false;
            }
            // The child's transform is the right-hand factor below, so it acts on the vertices
            // first and the parent's placement after it. A child moved by 5 along x under a parent
            // that scales by 2 ends up moved by 10.
            NMR::MODELTRANSFORM transform{};
            NMR::lib3mf_component_gettransform(component.get(), &transform);
            if (NMR::lib3mf_component_getobjectresource(component.get(), child.out()) != 0) {
                return false;
            }
            // The unit enters once, at the build item.
            if (!convertObject(child.get(), matrix * convertMatrix(transform.m_fFields, NMR::MODELUNIT_MILLIMETER),
                               models)) {
                return false;
            }
        }
    } else if (isMesh) {
        // The entry counts checked in loadModels do not bound this: three nested objects of 20
        // components each hold 60 components but place 20 x 20 x 20 = 8000 models. So each
        // placement is charged here, shared mesh or not.
        if (m_modelsLeft == 0) {
            m_overBudget = true;
            return false;
        }
        --m_modelsLeft;
        BOOL manifold = 1;
        NMR::lib3mf_meshobject_ismanifoldandoriented(object, &manifold);
        auto mesh = std::make_shared<zrmesh::Mesh>();
        // Takes the pointer by reference and may swap it for a cached mesh, so the MeshModel has
        // to be built after this call.
        convertMesh(object, mesh);
        auto model = std::make_shared<MeshModel>(mesh);
        models.push_back(model);
        model->setMeshCheckState(manifold ? 2 : 1);
        model->setInitMatrix(matrix);
    }
    return true;
}

// Either fills the empty mesh it is given or points the caller at the mesh already read for the
// same resource id, which skips the reading, the normals and the bounding box.
void _3mfParser::convertMesh(void** meshObject, std::shared_ptr<zrmesh::Mesh>& mesh)
{
    DWORD id = 0;
    NMR::lib3mf_resource_getresourceid(meshObject, &id);
    auto cached = m_meshCache.find(id);
    if (cached != m_meshCache.end()) {
        mesh = cached->second;
        return;
    }
    // Stored while still empty; the cache and the caller share the one mesh, so the data filled in
    // below shows in both.
    m_meshCache.emplace(id, mesh);
    DWORD vertexCount = 0;
    NMR::lib3mf_meshobject_getvertexcount(meshObject, &vertexCount);
    mesh->m_vertices.resize(vertexCount);
    DWORD got = 0;
    NMR::lib3mf_meshobject_getvertices(meshObject, reinterpret_cast<NMR::MODELMESHVERTEX*>(mesh->m_vertices.data()),
                                       vertexCount, &got);
    DWORD triangleCount = 0;
    NMR::lib3mf_meshobject_gettrianglecount(meshObject, &triangleCount);
    // Widened before the multiplication: 1.5 billion triangles need 4.5 billion indices, more than
    // 32 bits hold.
    mesh->m_indices.resize(static_cast<size_t>(triangleCount) * 3);
    NMR::lib3mf_meshobject_gettriangleindices(
        meshObject, reinterpret_cast<NMR::MODELMESHTRIANGLE*>(mesh->m_indices.data()), triangleCount, &got);
    mesh->generateNormal();
    mesh->updateBoundingBox();
}

// ---- writing -------------------------------------------------------------

int _3mfParser::isManifoldAndOriented(const std::shared_ptr<zrmesh::Mesh>& mesh, bool& result)
{
    result = true;
    if (!checkInterface()) {
        return 1;
    }
    NMRAutoPtr model;
    if (NMR::lib3mf_createmodel(model.out()) != 0) {
        return 2;
    }
    NMRAutoPtr meshObject;
    // clean is false because dropping triangles first would give a verdict on a different mesh.
    // The null test comes first because convertObject dereferences the mesh.
    if (!mesh || convertObject(model.get(), mesh, meshObject, false) != 0) {
        return 3;
    }
    BOOL manifold = 1;
    NMR::lib3mf_meshobject_ismanifoldandoriented(meshObject.get(), &manifold);
    result = manifold == 1;
    return 0;
}

int _3mfParser::saveModels(const zrmesh::PlacedMeshList& meshes, const QString& path)
{
    if (!checkInterface()) {
        return 1;
    }
    NMRAutoPtr model;
    // The whole package is built in memory before writeModel opens the file, so a mesh the library
    // refuses gives code 2 and leaves the path untouched.
    if (!convertModel(meshes, model)) {
        return 2;
    }
    return writeModel(model.get(), path) ? 0 : 3;
}

bool _3mfParser::convertModel(const zrmesh::PlacedMeshList& meshes, NMRAutoPtr& model)
{
    if (NMR::lib3mf_createmodel(model.out()) != 0) {
        return false;
    }
    // Keyed by address, which stays valid because the caller's list holds the meshes for the whole
    // call.
    std::unordered_map<const zrmesh::Mesh*, NMRAutoPtr> objects;
    for (const zrmesh::PlacedMesh& placed : meshes) {
        if (!placed.first) {
            return false;
        }
        auto it = objects.find(placed.first.get());
        if (it == objects.end()) {
            NMRAutoPtr meshObject;
            if (convertObject(model.get(), placed.first, meshObject, true) != 0) {
                return false;
            }
            it = objects.emplace(placed.first.get(), std::move(meshObject)).first;
        }
        NMR::MODELTRANSFORM transform{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                transform.m_fFields[r][c] = placed.second.m[r][c];
            }
        }
        NMRAutoPtr item;
        if (NMR::lib3mf_model_addbuilditem(model.get(), it->second.get(), &transform, item.out()) != 0) {
            return false;
        }
    }
    return true;
}

int _3mfParser::convertObject(void** model, const std::shared_ptr<zrmesh::Mesh>& mesh, NMRAutoPtr& meshObject,
                              bool clean)
{
    int result = NMR::lib3mf_model_addmeshobject(model, meshObject.out());
    if (result != 0) {
        return result;
    }
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    // convertVertex must run before convertIndex: it refills m_badVertices, and convertIndex drops
    // the triangles that use those vertices. The pointers refer to the mesh or to the parser's
    // buffers, which the next mesh that needs cleaning overwrites, so they are used up at once.
    const zrmesh::Vector3* vertices = convertVertex(mesh, vertexCount, clean);
    const uint32_t* indices = convertIndex(mesh, triangleCount, clean);
    // The library only reads the arrays.
    result = NMR::lib3mf_meshobject_setgeometry(
        meshObject.get(), reinterpret_cast<NMR::MODELMESHVERTEX*>(const_cast<zrmesh::Vector3*>(vertices)), vertexCount,
        reinterpret_cast<NMR::MODELMESHTRIANGLE*>(const_cast<uint32_t*>(indices)), triangleCount);
    if (result != 0) {
        LOG3MF("could not set mesh geometry: %x\n", static_cast<unsigned>(result));
    }
    return result;
}

// Returns the mesh's own array unless cleaning is asked for and finds something, so a good mesh is
// not copied.
const zrmesh::Vector3* _3mfParser::convertVertex(const std::shared_ptr<zrmesh::Mesh>& mesh, uint32_t& count,
                                                 bool clean)
{
    const std::vector<zrmesh::Vector3>& vertices = mesh->m_vertices;
    count = static_cast<uint32_t>(vertices.size());
    if (!clean) {
        return vertices.data();
    }
    // Cleared before the early return below, or the bad vertices of the previous mesh would cost
    // this one its triangles.
    m_badVertices.clear();
    for (size_t i = 0; i < vertices.size(); ++i) {
        const zrmesh::Vector3& v = vertices[i];
        if (isBadCoordinate(v.x) || isBadCoordinate(v.y) || isBadCoordinate(v.z)) {
            m_badVertices.insert(static_cast<int>(i));
        }
    }
    if (m_badVertices.empty()) {
        return vertices.data();
    }
    // Same count, so every index stays valid.
    m_vertexBuffer = vertices;
    for (int bad : m_badVertices) {
        // Any small finite value would do, as convertIndex removes the triangles that refer to
        // this vertex.
        m_vertexBuffer[static_cast<size_t>(bad)] = zrmesh::Vector3(0.0f, 0.0f, 0.0f);
    }
    return m_vertexBuffer.data();
}

// With clean set, drops triangles with an index out of range, a bad vertex or a repeated corner,
// and keeps the order of the rest.
const uint32_t* _3mfParser::convertIndex(const std::shared_ptr<zrmesh::Mesh>& mesh, uint32_t& count, bool clean)
{
    const std::vector<uint32_t>& indices = mesh->m_indices;
    const size_t triangles = indices.size() / 3;
    if (!clean) {
        count = static_cast<uint32_t>(triangles);
        return indices.data();
    }
    const size_t vertexCount = mesh->m_vertices.size();
    auto unusable = [&](uint32_t index) {
        return index >= vertexCount || (!m_badVertices.empty() && m_badVertices.count(static_cast<int>(index)) != 0);
    };
    auto dropped = [&](size_t t) {
        const uint32_t a = indices[3 * t];
        const uint32_t b = indices[3 * t + 1];
        const uint32_t c = indices[3 * t + 2];
        return unusable(a) || unusable(b) || unusable(c) || a == b || b == c || a == c;
    };
    // Looks for the first triangle to drop; without one the mesh's array is returned uncopied.
    // With five triangles of which number 2 is dropped, first is 2, the buffer takes indices 0 to
    // 5, the loop resumes at triangle 3, and count ends as 4.
    size_t first = 0;
    while (first < triangles && !dropped(first)) {
        ++first;
    }
    if (first == triangles) {
        count = static_cast<uint32_t>(triangles);
        return indices.data();
    }
    m_indexBuffer.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(3 * first));
    for (size_t t = first + 1; t < triangles; ++t) {
        if (!dropped(t)) {
            m_indexBuffer.insert(m_indexBuffer.end(), indices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                                 indices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3));
        }
    }
    count = static_cast<uint32_t>(m_indexBuffer.size() / 3);
    return m_indexBuffer.data();
}

bool _3mfParser::writeModel(void** model, const QString& path)
{
    NMRAutoPtr writer;
    if (NMR::lib3mf_model_querywriter(model, "3mf", writer.out()) != 0) {
        return false;
    }
    const QByteArray utf8 = path.toUtf8();
    zrmesh::SaveFile file(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
    std::fstream stream;
    if (!file.open(stream, true)) {
        LOG3MF("could not write file: %x\n", kWriteFailed);
        return false;
    }
    WriteTarget target{&stream, false};
    // The callbacks travel as void pointers, so the compiler cannot check their signatures against
    // what lib3mf calls.
    const int result = NMR::lib3mf_writer_writetocallback(writer.get(), reinterpret_cast<void*>(&writeCallback),
                                                          reinterpret_cast<void*>(&seekCallback), &target);
    if (result != 0) {
        LOG3MF("could not write file: %x\n", static_cast<unsigned>(result));
        return false;
    }
    // A zero result from lib3mf says nothing about the disk, since the callbacks answer 0 whatever
    // happens; target.failed carries that. The || keeps commit from running after a failed write.
    if (target.failed || !file.commit(stream)) {
        LOG3MF("could not write file: %x\n", kWriteFailed);
        return false;
    }
    return true;
}

} // namespace graph
