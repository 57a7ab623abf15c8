#pragma once

#include <cstdarg>
#include <fstream>
#include <string>
#include <vector>

#include "zrmesh/AABB.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Plane.h"
#include "zrmesh/Ray.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// Stateless helpers shared by the mesh files and the rest of the library.
// Text functions treat only ASCII white space as white space; bytes of 0x80
// and above are always text.
class MeshUtils {
public:
    static bool isSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // In place on a NUL-terminated buffer; null stays null.
    static char* leftTrim(char* text);
    static char* rightTrim(char* text);
    static char* trim(char* text);
    static std::string& trim(std::string& text);
    // The white-space separated words, never empty ones.
    static std::vector<std::string> split(const std::string& text);
    // ASCII letters only; other bytes are kept as they are.
    static std::string toUpper(const std::string& text);
    static std::string toLower(const std::string& text);

    // Lower-cased text after the last "." of the file name (never of a
    // folder); empty when the name has none.
    static std::string getFileExt(const std::string& path);
    // The text before the last "/", letter case kept; the whole path when it
    // has no "/".
    static std::string getFilePath(const std::string& path);
    // Closes what the stream holds, then opens the path for writing
    // (emptied) or reading; reading refuses anything but a regular file.
    static bool openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write);

    // "[file, line]: " and the formatted message on standard output. The
    // prefix names the source file alone, whatever path the build gave it.
    static void printLog(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void printLogV(const char* file, int line, const char* format, va_list args);
    // Local time as "%Y%m%d %I:%M:%S"; safe on any thread.
    static std::string getTimeString();

    // Points are transformed with the perspective divide.
    static AABB calcAABB(const std::vector<Vector3>& vertices, const Matrix4& mat);
    static Ray transformRay(const Ray& ray, const Matrix4& mat);
    // Maps the plane by the inverse of the matrix.
    static Plane transformPlane(const Plane& plane, const Matrix4& mat);
    // The inverse-transpose of the upper-left 3x3 block: maps normals right
    // under non-uniform scale; callers normalise what it maps.
    static Matrix3 getNormalMatrix(const Matrix4& mat);
};

} // namespace zrmesh
