/*
 * Provides helpers for text, file names, streams, logging and geometry, and keeps no state of its
 * own between calls. The trim functions change the caller's text in place, while split and the
 * case conversions return new strings. The loader and the OBJ parser rely on the extension, case
 * and stream helpers to decide which files they accept and to open them.
 */
#include "zrmesh/MeshUtils.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zrmesh {

namespace {

// Does not depend on the locale, unlike std::toupper: bytes outside a to z, such as those of a
// UTF-8 name, stay as they are.
char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

char* MeshUtils::leftTrim(char* text)
{
    if (!text) {
        return nullptr;
    }
    char* start = text;
    while (*start && isSpace(*start)) {
        ++start;
    }
    if (start != text) {
        // The ranges overlap, which memcpy does not allow. The extra byte is the terminator: two
        // blanks before "ab" move 3 bytes. The text moves and not the pointer, so the caller gets
        // back the address it passed in.
        std::memmove(text, start, std::strlen(start) + 1);
    }
    return text;
}

char* MeshUtils::rightTrim(char* text)
{
    if (!text) {
        return nullptr;
    }
    size_t len = std::strlen(text);
    while (len > 0 && isSpace(text[len - 1])) {
        --len;
    }
    text[len] = '\0';
    return text;
}

char* MeshUtils::trim(char* text)
{
    return rightTrim(leftTrim(text));
}

std::string& MeshUtils::trim(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) {
        --end;
    }
    size_t start = 0;
    while (start < end && isSpace(text[start])) {
        ++start;
    }
    // The tail goes first, because start stays valid only while the front is in place. For " ab "
    // end is 3 and start is 1, giving " ab" and then "ab". Text of blanks alone has both at 0 and
    // becomes empty.
    text.erase(end);
    text.erase(0, start);
    return text;
}

std::vector<std::string> MeshUtils::split(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    size_t n = text.size();
    while (i < n) {
        while (i < n && isSpace(text[i])) {
            ++i;
        }
        size_t start = i;
        while (i < n && !isSpace(text[i])) {
            ++i;
        }
        // After trailing blanks start equals n, and this test keeps an empty word from being
        // added. Blank text therefore gives no words at all.
        if (i > start) {
            words.emplace_back(text, start, i - start);
        }
    }
    return words;
}

std::string MeshUtils::toUpper(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        c = asciiUpper(c);
    }
    return out;
}

std::string MeshUtils::toLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        c = asciiLower(c);
    }
    return out;
}

std::string MeshUtils::getFileExt(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/part" has no extension, while
    // "/a.b/part.STL" gives "stl".
    if (dot == std::string::npos || dot < nameStart) {
        return std::string();
    }
    return toLower(path.substr(dot + 1));
}

std::string MeshUtils::getFilePath(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

bool MeshUtils::openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write)
{
    if (stream.is_open()) {
        // Opening a file stream that is still open fails, so an earlier file is closed first.
        stream.close();
    }
    if (!write) {
        // A folder or a pipe opens but reads as nothing or blocks forever.
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // Marks the stream as failed, as a failed open would, so a caller that tests the
            // stream and not the return value notices too.
            stream.setstate(std::ios::failbit);
            return false;
        }
    }
    std::ios::openmode mode = write ? (std::ios::out | std::ios::trunc) : std::ios::in;
    if (binary) {
        mode |= std::ios::binary;
    }
    stream.open(path, mode);
    return stream.is_open();
}

void MeshUtils::printLog(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printLogV(file, line, format, args);
    va_end(args);
}

void MeshUtils::printLogV(const char* file, int line, const char* format, va_list args)
{
    const char* name = std::strrchr(file, '/');
    std::printf("[%s, %d]: ", name ? name + 1 : file, line);
    std::vprintf(format, args);
}

std::string MeshUtils::getTimeString()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills a local struct, where localtime would hand out one static buffer shared by all
    // callers.
    localtime_r(&now, &local);
    char text[80];
    size_t len = std::strftime(text, sizeof(text), "%Y%m%d %I:%M:%S", &local);
    return std::string(text, len);
}

AABB MeshUtils::calcAABB(const std::vector<Vector3>& vertices, const Matrix4& mat)
{
    AABB box = AABB::invalid;
    for (const Vector3& v : vertices) {
        // Each vertex is placed before it is merged, which keeps the box tight under a rotation;
        // turning the corners of an unplaced box would make it larger. Without vertices the result
        // stays AABB::invalid.
        box.merge(mat * v);
    }
    return box;
}

Ray MeshUtils::transformRay(const Ray& ray, const Matrix4& mat)
{
    Vector3 origin = mat * ray.origin;
    // The direction is mapped as the difference of two points, so a translation cancels out. With
    // the origin at 0, direction x and a shift of 5 along x, the points land at 5 and 105, and the
    // difference of 100 is normalised to 1.
    Vector3 far = mat * (ray.origin + ray.direction * 100.0f);
    return Ray(origin, (far - origin).normalisedCopy());
}

// Carries the plane by the inverse of mat, whereas transformRay carries a ray by mat itself.
Plane MeshUtils::transformPlane(const Plane& plane, const Matrix4& mat)
{
    // Mapping by M^-1 carries normals by the inverse-transpose of M^-1's
    // linear part, which is the transpose of M's own.
    Matrix3 linear;
    mat.extract3x3Matrix(linear);
    Vector3 normal = (linear.transpose() * plane.normal).normalisedCopy();
    Vector3 point = mat.inverse() * plane.getPointOnPlane();
    return Plane(normal, point);
}

// The inverse transpose keeps normals at right angles to their faces under uneven scaling. It also
// changes their length, halving it for a scale of 2, so transformed normals need normalising.
Matrix3 MeshUtils::getNormalMatrix(const Matrix4& mat)
{
    Matrix3 linear;
    mat.extract3x3Matrix(linear);
    // Only an exactly singular block is refused: a small model has a tiny
    // determinant, and a tolerance would hand back the unscaled adjugate,
    // which flips normals of a mirrored one.
    Matrix3 inv;
    linear.inverse(inv, 0.0f);
    return inv.transpose();
}

} // namespace zrmesh
