/*
 * Reads model files, tests and repairs their meshes and hands models to the writers. Reading picks
 * a reader by extension and leaves STL and OBJ meshes marked as pending; testMesh then works out a
 * result and applyModelCheck stores it, both within loadModel, or as separate calls after
 * readModel. Repair is split in the same way: repairMesh parks its results in m_repaired, and
 * updateMesh takes them out and applies them. The last loaded path and the parked results each
 * have their own mutex, as different threads use them.
 */
#include "ModelManagerImpl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshLevel.h>
#include <zrmesh/MeshLoader.h>
#include <zrmesh/ReadFailure.h>
#include <zrmesh/ReadReason.h>

#include "ManagerErrors.h"
#include "ModelWriter.h"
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
// A macro rather than a function, so that __LINE__ is the line of the logging call.
#define LOGMM(...) PublicFunc::printLog(kSource, __LINE__, __VA_ARGS__)

// The line the writers, the repair and the mesh test print for a standard
// exception other than a runtime error.
const char* const kOtherException = "Exception: %s\n";

// A level plane this close to facing straight down needs no turn.
constexpr float kDownTolerance = 0.00001f;

// Runs side on another thread while main runs here; both have finished when
// it returns, and the first exception of the two is passed on. Without a
// thread to be had, side runs here afterwards.
template <class Main, class Side>
void runBeside(Main&& main, Side&& side)
{
    // Written by the side thread and read here only after the join, which orders the two accesses,
    // so it needs no lock.
    std::exception_ptr sideFailure;
    std::thread thread;
    try {
        thread = std::thread([&]() {
            try {
                side();
            } catch (...) {
                // An exception that leaves a thread's function ends the program, so it is kept for
                // the calling thread.
                sideFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
    }
    // An exception from main must wait for the join: destroying a thread that is still joinable
    // ends the program, and side may still be using the caller's objects.
    std::exception_ptr mainFailure;
    try {
        main();
    } catch (...) {
        mainFailure = std::current_exception();
    }
    if (thread.joinable()) {
        thread.join();
    } else if (!mainFailure) {
        // Reached only when no thread could be started. After a failed main, side is not run at
        // all, since the caller gets main's exception anyway.
        side();
    }
    // When both fail, main's exception is passed on and side's is dropped.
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
    // Only the last dot counts: "part.v2.STL" gives "stl".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold for the non-ASCII bytes of a UTF-8 path.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string ModelManagerImpl::fileName(const std::string& path)
{
    // Both separators count on every platform. "parts/a.stl" gives "a.stl", and a path that ends
    // in a slash gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModelManagerImpl::toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int ModelManagerImpl::loadModel(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user)
{
    // The caller's list may already hold models. With 3 in it and 2 read, first is 3, so only
    // indices 3 and 4 are tested, and a rollback cuts the list back to 3.
    const size_t first = models.size();
    // Taken before read, which replaces the stored path when it succeeds.
    const QString before = getLastModelFile();
    return runCatching(kSource, "Unknown Error: %s\n", [&]() -> int {
        error = false;
        const int result = read(models, error, path, callback, user);
        if (result != 0) {
            return result;
        }
        try {
            for (size_t i = first; i < models.size(); ++i) {
                MeshCheck check;
                testMesh(models[i], check);
                applyModelCheck(models[i], check);
                // The flag is only ever raised here, as load3mf may have set it already.
                // check.mesh is null for a model that had no test pending, and such a model adds
                // nothing.
                error = error || (check.mesh && check.error);
            }
        } catch (...) {
            // A test that failed fails the load: nothing of it stays.
            models.resize(first);
            setLastModelFile(before);
            // Rethrown after the rollback, so that runCatching still deals with the failure and
            // supplies the return code.
            throw;
        }
        return 0;
    });
}

// Leaves STL and OBJ models pending, for checkModel and applyModelCheck to finish. The error flag
// is local and dropped; a fault found in a 3mf file can still be seen in the model's check state.
int ModelManagerImpl::readModel(ModelPtrs& models, const QString& path, ProcessCB callback, void* user)
{
    bool error = false;
    return runCatching(kSource, "Unknown Error: %s\n", [&]() { return read(models, error, path, callback, user); });
}

// Fills check without changing the model, so the slow test can be kept apart from applyModelCheck,
// which does change it.
int ModelManagerImpl::checkModel(const ModelPtr& model, MeshCheck& check)
{
    return runCatching(kSource, "Unknown Error: %s\n", [&]() {
        testMesh(model, check);
        return 0;
    });
}

void ModelManagerImpl::applyModelCheck(const ModelPtr& model, const MeshCheck& check)
{
    const MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
    // A result belongs to the mesh it was made from. If the model has been given another mesh
    // since the test, or nothing was tested, the result is dropped and the model stays as it is.
    if (!mesh || !check.mesh || mesh->getModelMesh() != check.mesh) {
        return;
    }
    if (check.storePlane) {
        mesh->getModelMesh()->setMaxPlane(check.plane);
    }
    // State 1 means that faults were found and 2 that none were; loadMesh starts with 0, not yet
    // tested.
    mesh->setMeshCheckState(check.error ? 1 : 2);
    mesh->setMeshFaults(check.faults);
    // With the flag down, testMesh returns early for this model, so the same mesh is not tested
    // again.
    mesh->setMeshCheckPending(false);
}

// Returns 0 on success, 1 when the reader rejects the file and 4 when the extension has no reader
// here. The extension is already in lower case, so plain comparisons are enough. Only the 3mf
// branch can raise error.
int ModelManagerImpl::read(ModelPtrs& models, bool& error, const QString& path, ProcessCB callback, void* user)
{
    const std::string utf8 = toUtf8(path);
    const std::string ext = fileExtension(utf8);
    const std::string name = fileName(utf8);
    if (ext == "stl" || ext == "obj") {
        return loadMesh(models, path, utf8, name, callback, user);
    }
    if (ext == "3mf") {
        return load3mf(models, error, path, utf8, name);
    }
    if (ext == "slc") {
        return loadSlc(models, path, utf8, name, callback, user);
    }
    LOGMM("Unsupport File Type(%s)!\n", ext.c_str());
    // A path without an extension gets its own sentence, because "Files ending in ." would name
    // nothing.
    zrmesh::noteReadFailure(ext.empty() ? std::string("A file without a suffix cannot be loaded as a model.")
                                        : "Files ending in ." + ext + " cannot be loaded as models.");
    return 4;
}

int ModelManagerImpl::loadMesh(ModelPtrs& models, const QString& path, const std::string& utf8,
                               const std::string& name, ProcessCB callback, void* user)
{
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(utf8, callback, user);
    if (!mesh) {
        LOGMM("Fail To Load Model From File(%s)!\n", utf8.c_str());
        return 1;
    }
    auto model = std::make_shared<MeshModel>(mesh);
    model->calcVolume();
    Singleton<Scene>::instance()->setModelFileInfo(model, name, -1);
    // Tested by checkModel, once the model is on its way to the scene.
    model->setMeshCheckState(0);
    model->setMeshCheckPending(true);
    models.push_back(model);
    // Stored only after a successful read, so a rejected file leaves the earlier path in place.
    setLastModelFile(path);
    return 0;
}

void ModelManagerImpl::testMesh(const ModelPtr& model, MeshCheck& check)
{
    // Cleared first, so that an early return cannot leave the result of another model in check.
    check = MeshCheck();
    const MeshModelPtr meshModel = PublicFunc::modelToMeshModel(model);
    if (!meshModel || !meshModel->meshCheckPending() || !meshModel->getModelMesh()) {
        return;
    }
    // This share keeps the mesh alive while two threads read it, even if the model is given
    // another mesh meanwhile.
    const std::shared_ptr<zrmesh::Mesh> mesh = meshModel->getModelMesh();
    // The level plane and the closedness test only read the topology: they
    // run side by side.
    const zrmesh::HalfEdgeMesh halfEdges(mesh->m_vertices, mesh->m_indices);
    zrmesh::Plane plane;
    bool levelled = false;
    MeshFaults faults;
    // One thread writes only faults, the other only levelled and plane. Anything added to either
    // side must keep to that split, as there is no lock.
    runBeside([&]() { faults = RepairBridge::edgeFaults(halfEdges); },
              [&]() { levelled = zrmesh::MeshLevel::getLevelPlane(halfEdges, mesh->m_normals, plane); });
    // Set only after both tests have finished. If one throws, check.mesh stays null and
    // applyModelCheck leaves the model alone.
    check.mesh = mesh;
    check.error = faults.any();
    check.faults = faults;
    // A normal with z = -1 gives |-1 + 1| = 0, so no plane is stored; z = 0 gives 1, which is over
    // the tolerance, and the plane is kept.
    check.storePlane = levelled && std::fabs(plane.normal.z + 1.0f) > kDownTolerance;
    check.plane = plane;
    LOGMM("End check error\n");
}

int ModelManagerImpl::load3mf(ModelPtrs& models, bool& error, const QString& path, const std::string& utf8,
                              const std::string& name)
{
    std::vector<MeshModelPtr> loaded;
    // The readability test comes first and short-circuits, so an unreadable file does not reach
    // the parser.
    if (zrmesh::noteIfUnreadable(utf8) || _3mfParser().loadModels(loaded, path) != 0) {
        LOGMM("Fail To Load Models From File(%s)!\n", utf8.c_str());
        return 1;
    }
    Scene* scene = Singleton<Scene>::instance();
    for (const MeshModelPtr& model : loaded) {
        scene->setModelFileInfo(model, name, -1);
        model->calcVolume();
        models.push_back(model);
        // The parser has set the check state by now, so only the fault counts are added here. One
        // faulty model is enough to raise error for the whole file.
        if (model->meshCheckState() == 1) {
            error = true;
            // Counted here for the user: the package's own test gives no numbers.
            if (const std::shared_ptr<zrmesh::Mesh>& mesh = model->getModelMesh()) {
                model->setMeshFaults(RepairBridge::edgeFaults(zrmesh::HalfEdgeMesh(mesh->m_vertices, mesh->m_indices)));
            }
        }
    }
    setLastModelFile(path);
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
    setLastModelFile(path);
    models.push_back(model);
    return 0;
}

QString ModelManagerImpl::getLastModelFile()
{
    // The copy is made under the lock, so the caller can use it while another load stores a new
    // path.
    std::lock_guard<std::mutex> lock(m_lastModelFileLock);
    return m_lastModelFile;
}

void ModelManagerImpl::setLastModelFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_lastModelFileLock);
    m_lastModelFile = path;
}

// ---- writing -------------------------------------------------------------

int ModelManagerImpl::saveMesh(const QString& path, const zrmesh::PlacedMeshList& meshes, bool binaryStl,
                               ProcessCB callback, void* user)
{
    return runCatching(kSource, kOtherException,
                       [&]() { return ModelWriter::saveMesh(path, meshes, binaryStl, callback, user); });
}

int ModelManagerImpl::saveMesh(const QString& path, const ModelPtrs& models, bool supports, bool binaryStl,
                               ProcessCB callback, void* user)
{
    return runCatching(kSource, kOtherException,
                       [&]() { return ModelWriter::saveMesh(path, models, supports, binaryStl, callback, user); });
}

int ModelManagerImpl::save3mf(const QString& path, const ModelPtrs& models, bool supports)
{
    return runCatching(kSource, kOtherException, [&]() { return ModelWriter::save3mf(path, models, supports); });
}

int ModelManagerImpl::saveSupport(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                                  void* user)
{
    // Supports are gathered as placed meshes first, so the same mesh writer serves them.
    return saveMesh(path, ModelWriter::supportMeshes(models), binaryStl, callback, user);
}

int ModelManagerImpl::saveSupport(const QString& bodyPath, const QString& tipPath, const QString& bottomTipPath,
                                  const ModelPtrs& models, bool binaryStl, ProcessCB callback, void* user)
{
    zrmesh::PlacedMeshList body;
    zrmesh::PlacedMeshList tips;
    zrmesh::PlacedMeshList bottomTips;
    ModelWriter::supportMeshesByRole(models, body, tips, bottomTips);
    // The entries refer to the paths and lists instead of copying them; all of these outlive the
    // loop.
    const struct {
        const QString& path;
        const zrmesh::PlacedMeshList& meshes;
        const char* failure;
    } files[] = {{bodyPath, body, "save support not tip part fail, %d\n"},
                 {tipPath, tips, "save support tip part fail, %d\n"},
                 {bottomTipPath, bottomTips, "save support bottom tip part fail, %d\n"}};
    // The order is body, tips, bottom tips. The first failure ends the loop, and files written
    // before it are not removed here.
    for (const auto& file : files) {
        // A role without meshes writes no file: with a body and tips only, two files are written
        // and bottomTipPath is not used.
        if (file.meshes.empty()) {
            continue;
        }
        const int result = saveMesh(file.path, file.meshes, binaryStl, callback, user);
        if (result != 0) {
            PublicFunc::printLog(kSource, __LINE__, file.failure, result);
            return result;
        }
    }
    return 0;
}

int ModelManagerImpl::saveHole(const QString& path, const ModelPtrs& models, bool binaryStl, ProcessCB callback,
                               void* user)
{
    return saveMesh(path, ModelWriter::holeMeshes(models), binaryStl, callback, user);
}

int ModelManagerImpl::saveSlc(const QString& path, const ModelPtr& model, ProcessCB callback, void* user)
{
    return runCatching(kSource, kOtherException,
                       [&]() { return ModelWriter::saveSlc(path, model, callback, user); });
}

// ---- repair ----------------------------------------------------------------

void repairCallback(int percent, void* user)
{
    // repairMesh passes the manager as user, which leads the percentage to the RepairProgress it
    // filled in before starting.
    if (user) {
        static_cast<ModelManagerImpl*>(user)->repairProgress().report(percent);
    }
}

int ModelManagerImpl::repairMesh(const ModelPtrs& models, ProcessCB callback, void* user)
{
    LOGMM("Repair Mesh\n");
    // Must be set before the repair starts, because repairCallback reports through it from then
    // on. The manager has just one such object, so two repairs must not overlap.
    m_progress.callback = callback;
    m_progress.user = user;
    {
        std::lock_guard<std::mutex> lock(m_repairedLock);
        // Results that updateMesh has not fetched are dropped, so after a failed run it cannot
        // apply those of an earlier one.
        m_repaired.clear();
    }
    std::vector<RepairResult> results;
    const int code = runCatching(kSource, kOtherException, [&]() {
        // Collected in a local list without the lock, so updateMesh does not have to wait for the
        // length of a repair.
        results = RepairBridge::repair(models, m_progress, &repairCallback, this);
        return 0;
    });
    // A failed repair leaves nothing to put in: no model changes.
    if (code == 0) {
        {
            std::lock_guard<std::mutex> lock(m_repairedLock);
            m_repaired = std::move(results);
        }
        // Reported after the results are stored, so a caller that reacts to 100 finds them. The
        // lock is already released here; a callback that called updateMesh would otherwise lock
        // the same mutex twice on one thread.
        if (callback) {
            callback(100, user);
        }
    }
    LOGMM("End repair Mesh\n");
    return code;
}

bool ModelManagerImpl::updateMesh(const ModelPtrs& models)
{
    std::vector<RepairResult> repaired;
    {
        std::lock_guard<std::mutex> lock(m_repairedLock);
        // The swap empties the shared list, so each result is applied at most once, and the lock
        // is not held while models change.
        repaired.swap(m_repaired);
    }
    std::unordered_set<const Model*> wanted;
    for (const ModelPtr& model : models) {
        wanted.insert(model.get());
    }
    for (RepairResult& result : repaired) {
        // Models are matched by address. Results for others are discarded with the local list: if
        // A and B were repaired and only A is passed, B stays unrepaired and a later call finds
        // nothing for it.
        if (wanted.count(result.model.get()) != 0) {
            RepairBridge::apply(result);
        }
    }
    // True also when no results were waiting or none matched.
    return true;
}

bool ModelManagerImpl::isMeshError(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    // Stays false for a null mesh. The code from runCatching is ignored, so false can also mean
    // that the test did not finish.
    bool errors = false;
    runCatching(kSource, kOtherException, [&]() {
        errors = mesh && RepairBridge::meshHasErrors(*mesh);
        return 0;
    });
    return errors;
}

bool ModelManagerImpl::isMeshError(const ModelPtr& model)
{
    // As for a bare mesh, a test that did not finish reads as false.
    bool errors = false;
    runCatching(kSource, kOtherException, [&]() {
        errors = RepairBridge::modelHasErrors(model);
        return 0;
    });
    return errors;
}

bool ModelManagerImpl::isModelFixed(const ModelPtr& model)
{
    return RepairBridge::isFixed(model);
}

void ModelManagerImpl::getErrorModels(ModelPtrs& models, bool)
{
    // Searches the models of the scene; the unnamed flag has no effect.
    RepairBridge::errorModels(Singleton<Scene>::instance()->getModel(), models);
}

void ModelManagerImpl::removeUnrenderableModel()
{
    Scene* scene = Singleton<Scene>::instance();
    // Removing changes the scene's list: choose from a copy.
    const ModelPtrs models = scene->getModel();
    for (const ModelPtr& model : models) {
        if (model && model->isUnrenderable()) {
            scene->removeModel(model);
        }
    }
}

} // namespace graph
