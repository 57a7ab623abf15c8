#pragma once

// Layout constants of the project files as the reader sees them: version
// numbers, the header words that name them, and the sizes of the fixed
// records of every version.

#include <cstddef>
#include <cstdint>

namespace graph::projectread {

constexpr int32_t PROJECT_FILE_VERSION_ZRP_200 = 200;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_300 = 300;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_310 = 310;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_320 = 320;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_330 = 330;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_340 = 340;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_350 = 350;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_360 = 360;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_370 = 370;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_380 = 380;
constexpr int32_t PROJECT_FILE_VERSION_ZRP_390 = 390;
constexpr int32_t PROJECT_FILE_VERSION_100 = 1000;
constexpr int32_t PROJECT_FILE_VERSION_110 = 1100;
constexpr int32_t PROJECT_FILE_VERSION_120 = 1200;
constexpr int32_t PROJECT_FILE_VERSION_130 = 1300;
constexpr int32_t PROJECT_FILE_VERSION_140 = 1400;
constexpr int32_t PROJECT_FILE_VERSION_150 = 1500;
constexpr int32_t PROJECT_FILE_VERSION_160 = 1600;

struct HeaderWord {
    const char* word;
    int32_t version;
};

// Tried in this order; each word ends in a blank, so "#Brantwicke3 " does
// not take a header that begins "#Brantwicke31 ".
inline constexpr HeaderWord kHeaderWords[] = {
    {"#Ostravanelle16 ", 1600}, {"#Ostravanelle15 ", 1500}, {"#Ostravanelle14 ", 1400},
    {"#Ostravanelle13 ", 1300}, {"#Ostravanelle12 ", 1200}, {"#Ostravanelle11 ", 1100},
    {"#Ostravanelle10 ", 1000}, {"#Brantwicke39 ", 390},    {"#Brantwicke38 ", 380},
    {"#Brantwicke37 ", 370},    {"#Brantwicke36 ", 360},    {"#Brantwicke35 ", 350},
    {"#Brantwicke34 ", 340},    {"#Brantwicke33 ", 330},    {"#Brantwicke32 ", 320},
    {"#Brantwicke31 ", 310},    {"#Brantwicke3 ", 300},     {"#Brantwicke ", 200},
};

constexpr size_t kHeaderTextSize = 64;
constexpr size_t kMatrixSize = 64;
// Vertices and indices are read in chunks of this many items, one progress
// report per chunk.
constexpr size_t kReadChunk = 500;

// Versions 1500 and 1600.
constexpr size_t kModelRecordSize = 89;
constexpr size_t kSupportRecordSize = 105;
constexpr size_t kSupportLinkSize = 5;
constexpr size_t kHoleRecordSize = 108;
// Kind word, name length, two counts and the error state.
constexpr size_t kMeshBlockMinSize = 20;

// Earlier versions.
constexpr size_t kModelHeader350Size = 100;
constexpr size_t kSlcHeader350Size = 48;
constexpr size_t kModelHeader360Size = 108;
constexpr size_t kModelHeader110Size = 112;
constexpr size_t kModelRecord140Size = 88;
constexpr size_t kScaffoldRecordSize = 16;
constexpr size_t kScaffoldExtra1Size = 16;
constexpr size_t kScaffoldExtra2Size = 96;
constexpr size_t kHoleRecord110Size = 96;
constexpr size_t kSupport300Size = 68;

} // namespace graph::projectread
