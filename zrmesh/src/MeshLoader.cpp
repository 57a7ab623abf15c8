/*
 * Loads and saves meshes and slice models by choosing a parser from the file extension, which
 * getFileExt delivers in lower case and without its dot. Each entry point checks the extension,
 * then runs the parser inside guarded, which turns an escaping exception into -1. Loads return a
 * new object or null; saves return an integer status.
 */
#include "zrmesh/MeshLoader.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <ios>
#include <new>

#include "zrmesh/ReadReason.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/SaveFile.h"
#include "zrmesh/ObjParser.h"
#include "zrmesh/STLParser.h"
#include "zrmesh/SlcParser.h"
#include "zrmesh/ZRMParser.h"

namespace zrmesh {

namespace {

// Runs a parser call; an exception it lets out becomes the failure value.
template <typename Call>
int guarded(const std::string& path, bool writing, Call call)
{
    // Handlers are tried in order. ios_base::failure and bad_alloc both derive from
    // std::exception, so their handlers must stand before the general one to be reached.
    try {
        return call();
    } catch (const std::ios_base::failure& e) {
        if (writing) {
            // The failed write's own error, before anything else sets one.
            noteSaveError(errno);
            std::printf("File(%s) cannot be written\n", path.c_str());
        } else {
            std::printf("File(%s) ends before its data\n", path.c_str());
            noteReadException(e);
        }
    } catch (const std::bad_alloc& e) {
        std::printf("Bad Alloc: %s\n", path.c_str());
        if (!writing) {
            noteReadException(e);
        }
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
        if (!writing) {
            noteReadException(e);
        }
    } catch (...) {
        std::printf("Unknown Error!\n");
    }
    return -1;
}

} // namespace

std::shared_ptr<Mesh> MeshLoader::loadMesh(const std::string& path, ProgressCallback callback, void* user)
{
    const std::string ext = MeshUtils::getFileExt(path);
    // The parser choice below ends in ZRMParser for whatever is left, so an extension admitted
    // here needs its own branch there.
    if (ext != "stl" && ext != "obj" && ext != "zrm") {
        return nullptr;
    }
    std::shared_ptr<Mesh> mesh;
    int result = guarded(path, false, [&] {
        // Allocated inside the guarded call, so a failed allocation is also turned into -1. The
        // lambda's return type is deduced, so the three parser calls must return the same type.
        mesh = std::make_shared<Mesh>(path);
        if (ext == "stl") {
            return STLParser(user).loadMesh(*mesh, path, callback);
        }
        if (ext == "obj") {
            return ObjParser(user).loadMesh(path, *mesh, callback);
        }
        return ZRMParser().load(*mesh, path, callback, user);
    });
    // A parser can fail after filling part of the mesh; returning null drops that partial mesh.
    if (result != 0) {
        return nullptr;
    }
    mesh->updateBoundingBox();
    return mesh;
}

int MeshLoader::saveMesh(const std::string& path, const PlacedMeshList& meshes, bool binary,
                         ProgressCallback callback, void* user)
{
    // Nothing to save counts as success. This comes before the extension check, so an empty list
    // returns 0 for any path and touches no file.
    if (path.empty() || meshes.empty()) {
        return 0;
    }
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "stl" && ext != "obj" && ext != "zrm") {
        std::printf("File(%s) Is Not STL/OBJ File!", path.c_str());
        return -1;
    }
    int result = guarded(path, true, [&] {
        if (ext == "stl") {
            return STLParser(user).saveMesh(path, meshes, binary, callback);
        }
        if (ext == "obj") {
            return ObjParser(user).saveMesh(path, meshes, callback);
        }
        return ZRMParser().save(path, meshes, callback, user);
    });
    return result == 0 ? 0 : -1;
}

std::shared_ptr<slc_data_t> MeshLoader::loadSlcModel(const std::string& path, ProgressCallback callback, void* user)
{
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "slc") {
        std::printf("Unsupport slc file ext (%s)\n", ext.c_str());
        return nullptr;
    }
    std::shared_ptr<slc_data_t> data;
    int result = guarded(path, false, [&] {
        data = std::make_shared<slc_data_t>();
        return SlcParser().loadSlc(*data, path, callback, user);
    });
    if (result != 0) {
        std::printf("load slc model fail!\n");
        return nullptr;
    }
    return data;
}

int MeshLoader::saveSlcModel(const std::shared_ptr<slc_data_t>& data, const std::string& path, const Matrix4& mat,
                             ProgressCallback callback, void* user)
{
    // Checked before the lambda below dereferences the pointer.
    if (!data) {
        return -1;
    }
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "slc") {
        std::printf("Unsupport slc file ext (%s)\n", ext.c_str());
        return -1;
    }
    // The parser's own status is passed on unchanged, whereas saveMesh maps every nonzero result
    // to -1.
    return guarded(path, true, [&] { return SlcParser().saveSlc(path, *data, mat, callback, user); });
}

} // namespace zrmesh
