#pragma once

// The project file ("wtp", and the sibling slicer's "qhp"): constants and
// record layouts shared by the writer and the readers.
//
// Binary, little-endian, no padding. In order: the header, up to two BMP
// previews (sizes in the header), the two counts, the data blocks (one per
// distinct mesh or SLC contour set, in order of first use by the scene's
// models), then one section per model: its record, its raft record (when it
// has one; version 1500 puts it after the supports), its support records
// and its hole records. No checksum, no total length, no end marker.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

namespace graph {
namespace projectfile {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "project files are little-endian, as this host");
static_assert(sizeof(float) == 4, "float32 fields");
static_assert(sizeof(zrmesh::Vector3) == 12, "vertices are written straight from the mesh");
static_assert(sizeof(zrmesh::Vector2) == 8, "contour points are written straight from the data");
static_assert(sizeof(zrmesh::Matrix4) == 64, "a matrix is its 16 floats in memory order");

// The version this program writes.
constexpr int32_t kWrittenVersion = 1600;
constexpr int32_t kVersion1500 = 1500;

// Header: the text padded with zero bytes, then the two preview sizes.
constexpr size_t kHeaderSize = 72;
constexpr size_t kHeaderTextSize = 64;
constexpr size_t kHeaderPreview1At = 64;
constexpr size_t kHeaderPreview2At = 68;
// The header text: these three pieces, then the local time as
// "%Y%m%d %I:%M:%S"; 47 characters in all.
constexpr const char* kHeaderWord = "#Ostravanelle";
constexpr const char* kHeaderVersion = "16";
constexpr const char* kHeaderTitle = " Project File: ";
constexpr size_t kHeaderTextLength = 47;

// A preview is a whole BMP file: 14-byte file header, 40-byte information
// header, then the pixel rows bottom row first, as the image stores them.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpHeaderSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
// The program's thumbnail: 256 x 256 pixels of 4 bytes.
constexpr int kThumbnailSide = 256;

// The data block count and the model count, int32 each.
constexpr size_t kCountsSize = 8;

// The kind word of a data block and of a model record.
enum BlockKind : int32_t {
    BLOCK_MESH = 0,
    BLOCK_SLC = 1
};

// Mesh body (a mesh block after its kind word, and a raft's mesh): name
// (uint32 length, bytes, no terminating zero), uint32 vertex count, uint32
// index count, int32 mesh error state, float32[3] per vertex, uint32 per
// index. No normals.
constexpr size_t kNameLengthSize = 4;
constexpr size_t kMeshCountsSize = 12;
constexpr size_t kVertexSize = 12;
constexpr size_t kIndexSize = 4;
// Vertices and indices go in runs of this many items.
constexpr size_t kChunkItems = 500;
// A raft's mesh is always stored as sound.
constexpr int32_t kRaftMeshState = 2;

// SLC body after the kind word and the name: uint32 layer count, int32 unit
// flag, float32 layer thickness, float32 first-layer height; per layer a
// uint32 contour count, per contour a uint32 point count and float32[2] per
// point. The name is the contour data's `filePath`.
constexpr size_t kSlcHeadSize = 16;
constexpr int32_t kSlcUnitMillimetres = 1;
constexpr int32_t kSlcUnitInches = 0;
constexpr float kInchToMm = 25.4f;
constexpr size_t kSlcPointSize = 8;

namespace modelrecord {
constexpr size_t kKind = 0;
constexpr size_t kSequence = 4;
constexpr size_t kDataIndex = 8;
constexpr size_t kExtruder = 12;
constexpr size_t kSupportCount = 16;
constexpr size_t kHoleCount = 20;
constexpr size_t kHasRaft = 24;
constexpr size_t kMatrix = 25;
constexpr size_t kSize = 89;
} // namespace modelrecord

// Followed by the raft's mesh body.
namespace raftrecord {
constexpr size_t kType = 0;
constexpr size_t kHeight = 4;
constexpr size_t kOffset = 8;
constexpr size_t kMatrix = 12;
constexpr size_t kSize = 76;
} // namespace raftrecord

// Followed by float32[3] per point, then per link a uint8 flag and the
// int32 position of the linked support in the same model section.
namespace supportrecord {
constexpr size_t kHasTop = 0;
constexpr size_t kHasBottom = 1;
constexpr size_t kBottomOnModel = 2;
constexpr size_t kStructureType = 3;
constexpr size_t kSupportType = 5;
constexpr size_t kPostSize = 9;
constexpr size_t kTipSize = 13;
constexpr size_t kTipAngle = 17;
// Positive for a ball tip, negated for any other tip: the tip type itself
// is not stored.
constexpr size_t kBallSize = 21;
constexpr size_t kBaseSize = 25;
constexpr size_t kBaseHeight = 29;
constexpr size_t kPointCount = 33;
constexpr size_t kMatrix = 37;
constexpr size_t kLinkCount = 101;
constexpr size_t kSize = 105;
constexpr size_t kPointSize = 12;
constexpr size_t kLinkSize = 5;
constexpr uint32_t kMinPoints = 2;
} // namespace supportrecord

// Version 1300 and later.
namespace holerecord {
constexpr size_t kShape = 0;
constexpr size_t kSize = 4;
constexpr size_t kBottomSize = 8;
constexpr size_t kDepth = 12;
constexpr size_t kDirection = 16;
constexpr size_t kPosition = 20;
constexpr size_t kNormal = 32;
constexpr size_t kMatrix = 44;
constexpr size_t kRecordSize = 108;
} // namespace holerecord

// Little-endian field access inside a record buffer (the host is
// little-endian, see above).
template <typename T>
inline void put(unsigned char* record, size_t at, const T& value)
{
    std::memcpy(record + at, &value, sizeof(T));
}

template <typename T>
inline T get(const unsigned char* record, size_t at)
{
    T value;
    std::memcpy(&value, record + at, sizeof(T));
    return value;
}

inline void putMatrix(unsigned char* record, size_t at, const zrmesh::Matrix4& m)
{
    std::memcpy(record + at, &m.m[0][0], sizeof(zrmesh::Matrix4));
}

inline zrmesh::Matrix4 getMatrix(const unsigned char* record, size_t at)
{
    zrmesh::Matrix4 m;
    std::memcpy(&m.m[0][0], record + at, sizeof(zrmesh::Matrix4));
    return m;
}

} // namespace projectfile
} // namespace graph
