#pragma once

#include <exception>
#include <new>

#include "zrmesh/MeshUtils.h"

namespace packing3D {

// Runs f and turns an escaping exception into a log line and false, so no
// exception leaves the library. Callers give f the strong guarantee (work
// on copies, swap at the end) where the object must stay usable.
template <typename F>
bool runGuarded(const char* file, int line, const char* what, F&& f)
{
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        zrmesh::MeshUtils::printLog(file, line, "%s: out of memory\n", what);
    } catch (const std::exception& e) {
        zrmesh::MeshUtils::printLog(file, line, "%s: %s\n", what, e.what());
    } catch (...) {
        zrmesh::MeshUtils::printLog(file, line, "%s: unknown error\n", what);
    }
    return false;
}

} // namespace packing3D
