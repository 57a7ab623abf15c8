// Why a mesh file was refused, in the reader's words for the user: each
// kind of damaged file gives its own reason, without the path, and a good
// file after a bad one leaves none behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "TempDir.h"
#include "zrmesh/MeshLoader.h"
#include "zrmesh/ReadFailure.h"

namespace zrmesh {
namespace {

// The count is what the file claims and held is what it carries, so the two can differ:
// binaryStl(100, 12) gives 84 + 12 * 50 = 684 bytes where 100 triangles would need 5084. The
// header of spaces keeps the file from beginning with "solid".
std::string binaryStl(uint32_t count, uint32_t held)
{
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    std::string record(50, '\0');
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The corners follow the 12 bytes of the normal, which stays zero like the two bytes after the
    // corners.
    std::memcpy(&record[12], corners, sizeof corners);
    for (uint32_t i = 0; i < held; ++i) {
        bytes += record;
    }
    return bytes;
}

const char* const twoCornerFacet = "solid x\n"
                                   "facet normal 0 0 1\n"
                                   " outer loop\n"
                                   "  vertex 0 0 0\n"
                                   "  vertex 1 0 0\n"
                                   " endloop\n"
                                   "endfacet\n"
                                   "endsolid x\n";

TEST(ReadFailure, EveryRefusedFileSaysWhy)
{
    zrtest::TempDir dir;
    // The folder has to stand before the loop, which does not write that name; without it the case
    // would be told as a missing file.
    ASSERT_EQ(::mkdir(dir.file("folder.stl").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string bytes; // not written for a missing file
        const char* reason;
    } cases[] = {
        {"empty.stl", "", "The file is empty."},
        {"short.stl", std::string(20, '\x01'), "The file is too short for an STL file (20 bytes)."},
        {"notes.stl", "These are my notes about the case.\nThey are no mesh at all.\n" + std::string(200, 'x'),
         "The file is no STL file: it holds text that is not ASCII STL (which begins with \"solid\" and then "
         "\"facet\")."},
        {"cut.stl", binaryStl(100, 12), "The file is cut short: it holds 12 of its 100 triangles."},
        {"facet.stl", twoCornerFacet, "Line 2: the facet holds 2 vertex lines, not 3."},
        {"vertex.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\nvertex 1 0 0\nvertex 0 1 0\n",
         "Line 4: the vertex line holds fewer than three numbers."},
        {"nofacet.stl", "solid empty\nendsolid empty\n", "The file holds no triangle."},
        {"comment.stl", "solid x\ncolor 1 1 1\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n",
         "The file begins as ASCII STL, but its second line does not begin with \"facet\"."},
        {"missing.stl", "", "The file does not exist."},
        {"folder.stl", "", "It is a folder, not a file."},
        {"short.obj", "v 0 0 0\nv 1 0\nf 1 2 3\n", "Line 2: the vertex line holds fewer than three numbers."},
        {"face.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", "Line 4: the face names a vertex the file does not have."},
        {"empty.zrm", "", "The file is empty."},
        {"other.zrm", std::string(64, 'z'), "The file is no zrm file: it does not begin with the zrm header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // missing.stl has to stay absent and folder.stl is a directory already. The empty files
        // are written although they hold no bytes, since an empty file and an absent one give
        // different reasons.
        if (std::string(c.name) != "missing.stl" && std::string(c.name) != "folder.stl") {
            zrtest::writeFile(path, c.bytes);
        }
        // Starts the case with nothing noted, so the reason taken below comes from this load.
        clearReadFailure();
        EXPECT_EQ(MeshLoader::loadMesh(path, nullptr, nullptr), nullptr);
        const std::string reason = takeReadFailure();
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(reason.find(dir.path()), std::string::npos) << "the message names the path, not the reason";
        EXPECT_EQ(takeReadFailure(), "") << "taken once";
    }

    // A good file after a bad one notes nothing.
    zrtest::writeFile(dir.file("good.stl"), binaryStl(3, 3));
    clearReadFailure();
    // cut.stl is still in the folder from the loop above. Its reason is cleared before the good
    // load, so the empty string at the end speaks for the good file alone.
    EXPECT_EQ(MeshLoader::loadMesh(dir.file("cut.stl"), nullptr, nullptr), nullptr);
    clearReadFailure();
    EXPECT_NE(MeshLoader::loadMesh(dir.file("good.stl"), nullptr, nullptr), nullptr);
    EXPECT_EQ(takeReadFailure(), "");
}

TEST(ReadFailure, SlcRefusalsSayWhy)
{
    zrtest::TempDir dir;
    const std::string header = "-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1A";
    const std::string reserved(256, '\0');
    // Writes a single 16-byte entry whatever count is given. With entries = 2 the second entry is
    // absent, so the expected reason comes only if the count is judged before a further entry is
    // read.
    auto sampleTable = [](uint8_t entries, float compensation) {
        std::string t(1, char(entries));
        const float entry[4] = {0.0f, 0.1f, compensation, 0.0f};
        t.append(reinterpret_cast<const char*>(entry), sizeof entry);
        return t;
    };
    // v3.slc has no sample table, so its version must be refused from the header text. cut.slc
    // stops after 35 + 10 = 45 bytes, inside the reserved block.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"v3.slc", "-SLCVER 3.0 -UNIT MM \r\n\x1A" + reserved, "The SLC version 3.0 is not supported (only 2.0 is)."},
        {"two.slc", header + reserved + sampleTable(2, 0.0f),
         "The file has 2 sample-table entries: varying layer thickness is not supported."},
        {"width.slc", header + reserved + sampleTable(1, 0.05f),
         "The file uses line width compensation, which is not supported."},
        {"cut.slc", header + reserved.substr(0, 10), "The file ends before its data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zrtest::writeFile(dir.file(c.name), c.bytes);
        clearReadFailure();
        EXPECT_EQ(MeshLoader::loadSlcModel(dir.file(c.name), nullptr, nullptr), nullptr);
        EXPECT_EQ(takeReadFailure(), c.reason);
    }
}

} // namespace
} // namespace zrmesh
