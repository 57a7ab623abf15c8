#include "ModelManagerImpl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshLevel.h>
#include <zrmesh/MeshLoader.h>

#include "ManagerErrors.h"
#include "_3mfParser.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/RenderSlcData.h"
#include "graph/SlcModel.h"

namespace graph {

namespace {

const char* const kSource = "ModelManagerImpl.cpp";
#define LOGMM(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

// A level plane this close to facing straight down needs no turn.
constexpr float kDownTolerance = 0.00001f;

// Runs side on another thread while main runs here; both have finished when
// it returns, and the first exception of the two is passed on. Without a
// thread to be had, side runs here afterwards.
template <class Main, class Side>
void runBeside(Main&& main, Side&& side)
{
    std::exception_ptr sideFailure;
    std::thread thread;
    try {
        thread = std::thread([&]() {
            try {
                side();
            } catch (...) {
                sideFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
    }
    std::exception_ptr mainFailure;
    try {
        main();
    } catch (...) {
        mainFailure = std::current_exception();
    }
    if (thread.joinable()) {
        thread.join();
    } else if (!mainFailure) {
        side();
    }
    if (mainFailure) {
        std::rethrow_exception(mainFailure);
    }
    if (sideFailure) {
        std::rethrow_exception(sideFailure);
    }
}

} // namespace

std::string ModelManagerImpl::fileExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string ModelManagerImpl::fileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ModelManagerImpl::loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user)
{
    return runCatching(kSource, "Unknown Error: %s\n", [&]() -> int {
        error = false;
        const QByteArray bytes = path.toUtf8();
        const std::string utf8(bytes.constData(), static_cast<size_t>(bytes.size()));
        const std::string ext = fileExtension(utf8);
        const std::string name = fileName(utf8);
        if (ext == "stl" || ext == "obj") {
            return loadMesh(models, error, path, utf8, name, callback, user);
        }
        if (ext == "3mf") {
            return load3mf(models, error, path, utf8, name);
        }
        if (ext == "slc") {
            return loadSlc(models, path, utf8, name, callback, user);
        }
        LOGMM("Unsupport File Type(%s)!\n", ext.c_str());
        return 4;
    });
}

int ModelManagerImpl::loadMesh(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                               const std::string& name, ProcessCB callback, void* user)
{
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(utf8, callback, user);
    if (!mesh) {
        LOGMM("Fail To Load Model From File(%s)!\n", utf8.c_str());
        return 1;
    }
    auto model = std::make_shared<MeshModel>(mesh);
    // The volume needs no topology, and the level plane and the closedness
    // test only read it: they run side by side.
    runBeside(
        [&]() {
            const zrmesh::HalfEdgeMesh halfEdges(mesh->m_vertices, mesh->m_indices);
            zrmesh::Plane plane;
            bool levelled = false;
            runBeside([&]() { error = !halfEdges.isClosedAndOriented(); },
                      [&]() { levelled = zrmesh::MeshLevel::getLevelPlane(halfEdges, mesh->m_normals, plane); });
            if (levelled && std::fabs(plane.normal.z + 1.0f) > kDownTolerance) {
                mesh->setMaxPlane(plane);
            }
        },
        [&]() { model->calcVolume(); });
    LOGMM("End check error\n");
    Singleton<Scene>::instance()->setModelFileInfo(model, name, -1);
    model->setMeshCheckState(error ? 1 : 2);
    models.push_back(model);
    m_lastModelFile = path;
    return 0;
}

int ModelManagerImpl::load3mf(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                              const std::string& name)
{
    std::vector<MeshModelPtr> loaded;
    if (_3mfParser().loadModels(loaded, path) != 0) {
        LOGMM("Fail To Load Models From File(%s)!\n", utf8.c_str());
        return 1;
    }
    Scene* scene = Singleton<Scene>::instance();
    for (const MeshModelPtr& model : loaded) {
        scene->setModelFileInfo(model, name, -1);
        model->calcVolume();
        models.push_back(model);
        if (model->meshCheckState() == 1) {
            error = true;
        }
    }
    m_lastModelFile = path;
    return 0;
}

int ModelManagerImpl::loadSlc(ModelPtrs& models, const QString& path, const std::string& utf8,
                              const std::string& name, ProcessCB callback, void* user)
{
    // The reader prints its own failure.
    std::shared_ptr<zrmesh::slc_data_t> data = zrmesh::MeshLoader::loadSlcModel(utf8, callback, user);
    if (!data) {
        return 1;
    }
    auto model = std::make_shared<SlcModel>();
    model->setData(std::make_shared<RenderSlcData>(data));
    model->calcVolume();
    Singleton<Scene>::instance()->setModelFileInfo(model, name, -1);
    m_lastModelFile = path;
    models.push_back(model);
    return 0;
}

} // namespace graph
