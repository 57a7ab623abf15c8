#include "CornerWelder.h"

#include <algorithm>
#include <cstring>

#include "base/FaceNormals.h"
#include "zrmesh/CornerWeld.h"
#include "zrmesh/STLParser.h"

namespace zrmesh {

namespace {

struct Bits {
    uint32_t x, y, z;

    explicit Bits(const Vector3& c) { std::memcpy(this, &c, sizeof *this); }
    bool operator==(const Bits& o) const { return x == o.x && y == o.y && z == o.z; }
    uint32_t hash() const
    {
        uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full) ^ (z * 0x165667B19E3779F9ull);
        return static_cast<uint32_t>(h >> 32);
    }
};

// Within a run corners with equal bits merge; across the load those whose
// welding keys agree (other floats may share a key).
struct CornerTraits {
    using Corner = Vector3;
    static uint32_t runHash(const Vector3& c) { return Bits(c).hash(); }
    static bool runSame(const Vector3& a, const Vector3& b) { return Bits(a) == Bits(b); }
    // The top 32 bits of a key's hash: the partition comes from its high
    // bits, table slots from its low ones.
    static uint32_t keyHash(const Vector3& c)
    {
        return static_cast<uint32_t>(STLParser::HashFunc()(_Vertex3(c)) >> 32);
    }
    static bool keySame(const Vector3& a, const Vector3& b)
    {
        return Bits(a) == Bits(b) || _Vertex3(a) == _Vertex3(b);
    }
};

using Weld = CornerWeld<CornerTraits>;

} // namespace

static_assert(CornerWelder::runLength == Weld::runLength, "one run length");

bool CornerWelder::weld(size_t n, const Fetch& fetch, std::vector<Vector3>& vertices, uint32_t* out,
                        unsigned workers, const Progress& progress, const NormalsAt& normalsAt)
{
    if (n == 0) {
        return true;
    }
    Weld weld(n, out, workers);
    const bool fetched = weld.addRuns(0, weld.runs(), fetch, [&](size_t done) {
        if (progress) {
            progress(done);
        }
    });
    if (!fetched) {
        return false;
    }
    if (progress) {
        progress(n);
    }
    Vector3* normals = normalsAt ? normalsAt() : nullptr;
    if (!normals) {
        weld.finish(vertices);
        return true;
    }
    // Runs hold whole triangles and hand out their corners in order, so a
    // triangle's last corner comes after its other two have their vertices.
    weld.finish(vertices, [&](size_t corner, uint32_t vertex) {
        out[corner] = vertex;
        if (corner % 3 == 2) {
            const Vector3* v = vertices.data();
            normals[corner / 3] = faceNormal(v[out[corner - 2]], v[out[corner - 1]], v[vertex]);
        }
    });
    return true;
}

void CornerWelder::weld(const Vector3* corners, size_t n, std::vector<Vector3>& vertices, uint32_t* out,
                        unsigned workers)
{
    weld(
        n,
        [corners](size_t first, size_t count, Vector3* into, unsigned) {
            std::copy(corners + first, corners + first + count, into);
            return true;
        },
        vertices, out, workers);
}

} // namespace zrmesh
