/*
 * Opens project files of versions 1500 and 1600 through ProjectManagerImpl and checks the models
 * read, the printed messages, the reported progress and the manager's own state. Files are either
 * ready fixtures or bytes written to a scratch file whose name is chosen for its ending. Supports
 * are checked by rebuilding them with the reader's own conversion for an assumed raft height and
 * comparing the parts, which shows the height the reader used. The scene matters here only for its
 * dirty flag and for staying empty. The later tests feed damaged and shortened files and expect no
 * project from them.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "ProjectFixtures.h"
#include "ProjectManagerImpl.h"
#include "graph/DataCache.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "project/ProjectReader.h"

using graph::ProjectManagerImpl;
using graph::ProjectPtr;
using testproject::fixture;
using testproject::fixtureBytes;
using testproject::fixtureDir;
using testproject::writeScratch;

namespace {

// The project is null after a refused open, and progress holds the percentages in the order they
// were reported.
struct Opened {
    int result = 0;
    ProjectPtr project;
    std::string out;
    std::vector<int> progress;
};

// The user pointer must be the address of a std::vector<int>; open passes its own result's
// progress list, which outlives the call.
void record(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

// Takes the manager from the caller, unlike a helper that makes its own, because tests look at its
// names and flags after the open.
Opened open(ProjectManagerImpl& m, const std::string& path)
{
    Opened o;
    testing::internal::CaptureStdout();
    o.result = m.openProject(o.project, QString::fromStdString(path), &record, &o.progress);
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

bool sameMatrix(const zrmesh::Matrix4& a, const zrmesh::Matrix4& b)
{
    // An exact comparison of the 16 floats by their bytes, with no tolerance. That works because
    // both sides come from the same conversion with the same input; even 0 and -0 would count as
    // different.
    return std::memcmp(a.ptr(), b.ptr(), sizeof(float) * 16) == 0;
}

// The reader's support against one built from the same record on a given
// raft height.
bool builtOnRaft(const graph::Support& read, float raftHeight)
{
    // Turns the finished support back into the record it could have come from, so that only the
    // raft height is left as an unknown.
    graph::_SupportInfo info;
    info.hasTop = read.data().hasTop;
    info.hasBottom = read.data().hasBottom;
    info.bottomOnModel = read.data().bottomOnModel;
    info.structureType = read.supportType();
    info.type = read.type();
    const auto& p = read.param();
    info.postSize = p.postSize;
    info.tipSize = p.tipSize;
    info.tipAngle = p.tipAngle;
    // The record keeps the tip type in the sign of the ball size: type 1 with 0.5 is written as
    // 0.5, type 2 with 0.3 as -0.3.
    info.ballSize = p.tipType == 1 ? p.tipBallSize : -p.tipBallSize;
    info.baseSize = p.baseSize;
    info.baseHeight = p.baseHeight;
    info.points = read.data().points;
    graph::Support expected;
    graph::projectread::ProjectReader::convertSupportInfo(expected, info, raftHeight);
    // Must come before the loop, which uses the expected count to index the parts of the other
    // support.
    if (expected.supportParts().size() != read.supportParts().size()) {
        return false;
    }
    for (size_t i = 0; i < expected.supportParts().size(); ++i) {
        // One part that sits differently is enough for false, so tests ask twice: true for the
        // right height and false for a wrong one. The second answer shows that the height really
        // changes the parts.
        if (!sameMatrix(expected.supportParts()[i].matrix, read.supportParts()[i].matrix)) {
            return false;
        }
    }
    return true;
}

// The fixture bears the same short name as the reader class, so the reader has to be written with
// its full namespace in this file.
class ProjectReader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        ASSERT_FALSE(testproject::fixtureDir().empty()) << "project_fixtures.py did not run";
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        // The scene is shared by all tests and HostileFilesAreRefused leaves it dirty, so the flag
        // is put back for each test.
        scene->setDirty(false);
    }

    graph::Scene* scene = nullptr;
};

} // namespace

// Works on plain text, so it uses no fixture class and runs without a GL context or generated
// files.
TEST(ProjectHeaderWords, VersionFromTheHeaderText)
{
    // The number behind the name is scaled by which name it is: 16 gives 1600 for one, 39 gives
    // 390 and a single 3 gives 300 for the other, which means 200 with no number at all. A space
    // must end the word, so "16" without one gives 0, as do unknown numbers and a name in the
    // wrong case.
    struct Case {
        const char* text;
        int version;
    } cases[] = {
        {"#Ostravanelle16 Project File: 20261219 01:02:03", 1600},
        {"#Ostravanelle15 ", 1500},
        {"#Ostravanelle10 x", 1000},
        {"#Ostravanelle17 Project File", 0},
        {"#Ostravanelle16", 0},
        {"#Brantwicke39 ", 390},
        {"#Brantwicke31 ", 310},
        {"#Brantwicke3 ", 300},
        {"#Brantwicke32 ", 320},
        {"#Brantwicke anything", 200},
        {"#Brantwicke40 ", 0},
        {"#brantwicke ", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Zeroed first, because the copy below leaves out the text's own terminator; the bytes
        // after the text then end it.
        char header[64] = {};
        std::memcpy(header, c.text, std::strlen(c.text));
        EXPECT_EQ(graph::projectread::getVersionNum(header, sizeof header), c.version) << c.text;
    }
    // A header text without a zero byte is taken as its 64 bytes.
    char full[64];
    std::memset(full, 'x', sizeof full);
    // Exactly the 14 characters of the text without its terminator, so that no zero byte gets into
    // the buffer.
    std::memcpy(full, "#Brantwicke38 ", 14);
    EXPECT_EQ(graph::projectread::getVersionNum(full, sizeof full), 380);
}

TEST_F(ProjectReader, ResultsByNameAndHeader)
{
    const QByteArray small = fixtureBytes("small_1600.wtp");
    // The results keep the causes apart: -1 for an ending that is not supported, 5 for a header
    // without a known version, 1 for a file that cannot be opened or ends too early. Capitals in
    // the ending are accepted, and only the last ending counts, so "backup.wtp.bak" is refused.
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {writeScratch("CAPITALS.WTP", small), 0},
        {writeScratch("backup.wtp.bak", small), -1},
        {fixtureDir() + "/missing.wtp", 1},
        {fixture("header_1700.wtp"), 5},
        {fixture("header_400.wtp"), 5},
        {writeScratch("empty.wtp", QByteArray()), 5},
        {writeScratch("short.wtp", small.left(20)), 1},
    };
    for (const Case& c : cases) {
        ProjectManagerImpl m;
        const Opened o = open(m, c.path);
        EXPECT_EQ(o.result, c.result) << c.path << "\n" << o.out;
        // A refused open may leave either a null or an empty project; both pass here.
        EXPECT_EQ(o.project != nullptr && !o.project->models.empty(), c.result == 0) << c.path;
    }
    ProjectManagerImpl m;
    // The message shows 0 and not 1700, since an unknown header is already turned into 0 before it
    // is reported.
    EXPECT_NE(open(m, fixture("header_1700.wtp")).out.find("Unknown File Version (0)!"), std::string::npos);
}

// Everything a version 1600 file holds, read back.
TEST_F(ProjectReader, Version1600)
{
    ProjectManagerImpl m;
    const std::string path = fixture("full_1600.wtp");
    const Opened o = open(m, path);
    ASSERT_EQ(o.result, 0) << o.out;
    EXPECT_EQ(m.fileVersion(), 1600);
    // openProject records a successful open in the manager itself, so the name and flags are set
    // without a separate projectOpened call.
    EXPECT_EQ(m.getProjectName().toStdString(), path);
    EXPECT_FALSE(m.isNeverSaved());
    EXPECT_FALSE(m.isDirty());
    ASSERT_EQ(o.project->models.size(), 3u);
    EXPECT_TRUE(scene->getModel().empty()) << "opening never touches the scene";

    // Two models of one block share its mesh.
    auto first = graph::PublicFunc::modelToMeshModel(o.project->models[0]);
    auto second = graph::PublicFunc::modelToMeshModel(o.project->models[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getModelMesh(), second->getModelMesh());
    const auto& mesh = *first->getModelMesh();
    EXPECT_EQ(mesh.m_name, "tooth");
    EXPECT_EQ(mesh.m_vertices.size(), 4u);
    ASSERT_EQ(mesh.m_normals.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.m_normals[0].z, -1.0f) << "the first face lies on z = 0, facing down";
    EXPECT_FLOAT_EQ(mesh.m_boundingBox.max.z, 10.0f);
    EXPECT_EQ(first->meshCheckState(), 2);
    // The mesh is a tetrahedron of height 10 on a base of area 50, so its volume is 50 × 10 / 3,
    // about 166.67.
    EXPECT_NEAR(first->volume(), 1000.0f / 6.0f, 0.01f);
    EXPECT_EQ(first->sequence(), 0);
    EXPECT_EQ(second->sequence(), 1);
    EXPECT_EQ(first->extruder(), graph::EXTRUDER_FIRST);
    EXPECT_EQ(second->extruder(), graph::EXTRUDER_SECOND);
    EXPECT_FLOAT_EQ(first->initMatrix()[1][3], 2.0f);
    EXPECT_FLOAT_EQ(first->fullTransformedMatrix()[2][3], 3.0f);
    EXPECT_FLOAT_EQ(second->initMatrix()[0][3], 20.0f);

    const auto& raft = first->supportRaft();
    ASSERT_TRUE(raft);
    EXPECT_EQ(raft->raftType(), graph::RAFT_RECTANGLE);
    EXPECT_FLOAT_EQ(raft->height(), 0.5f);
    EXPECT_FLOAT_EQ(raft->offset(), 1.5f);
    EXPECT_EQ(raft->model(), first);
    ASSERT_TRUE(raft->mesh());
    // A rectangle is made of two triangles, each with its own normal.
    EXPECT_EQ(raft->mesh()->m_normals.size(), 2u);
    EXPECT_FALSE(second->supportRaft());

    ASSERT_EQ(first->supports().size(), 2u);
    const auto& s0 = *first->supports()[0];
    const auto& s1 = *first->supports()[1];
    EXPECT_EQ(s0.parentModel(), first);
    EXPECT_EQ(s0.param().tipType, 1);
    EXPECT_FLOAT_EQ(s0.param().tipBallSize, 0.5f);
    EXPECT_FLOAT_EQ(s0.param().tipAngle, 30.0f);
    EXPECT_FLOAT_EQ(s0.param().baseHeight, 0.5f);
    EXPECT_EQ(s0.data().points.size(), 3u);
    EXPECT_TRUE(s0.data().hasTop);
    EXPECT_FALSE(s0.data().hasBottom);
    EXPECT_FALSE(s0.data().invalid);
    EXPECT_FALSE(s0.supportParts().empty());
    EXPECT_EQ(s0.supportType(), support::STRUCTURE_POST);
    EXPECT_EQ(s1.param().tipType, 2);
    EXPECT_FLOAT_EQ(s1.param().tipBallSize, 0.3f);
    EXPECT_EQ(s1.supportType(), support::STRUCTURE_LINK);
    // Links of -1 and past the count are dropped; the rest of the record is read.
    ASSERT_EQ(s0.connections().size(), 1u);
    EXPECT_TRUE(s0.connections()[0].first);
    // Entries are checked from both ends: the first support points to the second with true, the
    // second back to the first with false.
    EXPECT_EQ(s0.connections()[0].second.lock(), first->supports()[1]);
    ASSERT_EQ(s1.connections().size(), 1u);
    EXPECT_FALSE(s1.connections()[0].first);
    EXPECT_EQ(s1.connections()[0].second.lock(), first->supports()[0]);

    // The supports stand on their own model's raft, those of a raftless
    // model on none.
    EXPECT_TRUE(builtOnRaft(s0, 0.5f));
    // 0.2 is the height that version 1500 supports are built on, so this also rules out that the
    // older rule was applied to a 1600 file.
    EXPECT_FALSE(builtOnRaft(s0, 0.2f));
    ASSERT_EQ(second->supports().size(), 1u);
    EXPECT_TRUE(builtOnRaft(*second->supports()[0], 0.0f));
    EXPECT_FALSE(builtOnRaft(*second->supports()[0], 0.5f));
    // A ball size of 0 reads as a plain tip.
    EXPECT_EQ(second->supports()[0]->param().tipType, 2);
    EXPECT_FLOAT_EQ(second->supports()[0]->param().tipBallSize, 0.0f);
    // The cache has the shape of the last model's first support.
    const auto& cached = graph::Singleton<graph::DataCache>::instance()->supportParam().supportParam;
    EXPECT_EQ(cached.structureParam.tipType, 2);
    EXPECT_FLOAT_EQ(cached.structureParam.postSize, 1.0f);
    EXPECT_FLOAT_EQ(cached.space, 3.6f);

    ASSERT_EQ(first->holes().size(), 1u);
    const auto& hole = *first->holes()[0];
    EXPECT_EQ(hole.param().shape, graph::HoleParam::FRUSTUM);
    EXPECT_FLOAT_EQ(hole.param().size, 2.0f);
    EXPECT_FLOAT_EQ(hole.param().bottomSize, 1.0f);
    EXPECT_FLOAT_EQ(hole.param().depth, 3.0f);
    EXPECT_EQ(hole.param().direction, 1);
    EXPECT_FLOAT_EQ(hole.position().z, 5.0f);
    EXPECT_EQ(hole.parentModel(), first);

    // The block after the unknown kind word is the SLC block, in inches.
    auto slc = graph::PublicFunc::modelToSlcModel(o.project->models[2]);
    ASSERT_TRUE(slc);
    const auto& data = *slc->data()->data();
    ASSERT_EQ(data.layers.size(), 3u);
    // Third point of the first contour in the third layer: 1 inch in the file becomes 25.4 mm.
    EXPECT_FLOAT_EQ(data.layers[2][0][2].x, 25.4f);
    EXPECT_FLOAT_EQ(data.layers[2][0][2].y, 25.4f);
    EXPECT_FLOAT_EQ(data.layerThickness, 0.1f);
    EXPECT_FLOAT_EQ(data.firstZ, 0.05f);

    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), 100);
    // Equal neighbours are allowed, so the same percentage may be reported twice, but it must not
    // go back.
    for (size_t i = 1; i < o.progress.size(); ++i) {
        EXPECT_LE(o.progress[i - 1], o.progress[i]);
    }
}

TEST_F(ProjectReader, Version1500)
{
    ProjectManagerImpl m;
    const Opened o = open(m, fixture("full_1500.wtp"));
    ASSERT_EQ(o.result, 0) << o.out;
    ASSERT_EQ(o.project->models.size(), 1u);
    auto model = graph::PublicFunc::modelToMeshModel(o.project->models[0]);
    // An empty mesh name becomes the project file's name.
    EXPECT_EQ(model->getModelMesh()->m_name, "full_1500.wtp");
    ASSERT_TRUE(model->supportRaft());
    EXPECT_FLOAT_EQ(model->supportRaft()->height(), 0.5f);
    ASSERT_EQ(model->supports().size(), 1u);
    // The raft itself is read with its stored height of 0.5, yet the supports ignore it. Using the
    // raft's height here would shift the supports of existing 1500 files.
    EXPECT_TRUE(builtOnRaft(*model->supports()[0], 0.2f)) << "1500 supports stand on 0.2 whatever the raft";
    EXPECT_FALSE(builtOnRaft(*model->supports()[0], 0.5f));
}

TEST_F(ProjectReader, SiblingProjectIsNewAndChanged)
{
    ProjectManagerImpl m;
    // The bytes are those of a valid 1600 file and only the name differs, so it is the ending, not
    // the header, that makes the project untitled and changed.
    const std::string path = writeScratch("old.qhp", fixtureBytes("small_1600.wtp"));
    const Opened o = open(m, path);
    ASSERT_EQ(o.result, 0) << o.out;
    EXPECT_EQ(m.getProjectName().toStdString(), "untitled.wtp");
    EXPECT_EQ(m.getOtherProjectName().toStdString(), path);
    EXPECT_TRUE(m.isNeverSaved());
    EXPECT_TRUE(m.isDirty());
}

// Files that lie about their contents: refused with 1 and a message, the
// manager's state as it was.
TEST_F(ProjectReader, HostileFilesAreRefused)
{
    // Each row pairs one damaged value with the message that must name it, since all rows share
    // the result 1. The limits show in the texts: with 4 vertices the indices run from 0 to 3, so
    // 4 is refused, and a support needs 2 points. The SLC limit of 1000000 is in millimetres,
    // which is about 39370 for a point stored in inches.
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"bad_no_models.wtp", "no model in project"},
        {"bad_huge_model_count.wtp", "model count (2147483647) exceeds what the file holds"},
        {"bad_negative_block_count.wtp", "negative data block count (-1)"},
        {"bad_negative_preview.wtp", "negative preview 1 size (-5)"},
        {"bad_huge_preview.wtp", "preview 1 size (2147483647) exceeds"},
        {"bad_huge_vertex_count.wtp", "4294967295 vertices"},
        {"bad_huge_index_count.wtp", "1073741824 indices"},
        {"bad_index_past_vertices.wtp", "mesh index 4 is out of range of its 4 vertices"},
        {"bad_huge_name.wtp", "a name (4294967280) exceeds"},
        {"bad_huge_slc_layers.wtp", "SLC layer count (2147483647) exceeds"},
        {"bad_huge_slc_contours.wtp", "SLC contour count (2147483632) exceeds"},
        {"bad_data_index.wtp", "names data block 3, which the file does not hold"},
        {"bad_negative_data_index.wtp", "names data block -1"},
        {"bad_kind_mismatch.wtp", "of kind 1 names data block 0 of another kind"},
        {"bad_huge_support_count.wtp", "support count (2147483647) exceeds"},
        {"bad_negative_support_count.wtp", "negative support count (-2)"},
        {"bad_one_point.wtp", "has 1 points, at least 2 are needed"},
        {"bad_huge_point_count.wtp", "support point count (2147483647) exceeds"},
        {"bad_huge_link_count.wtp", "support link count (2147483647) exceeds"},
        {"bad_huge_hole_count.wtp", "hole count (2147483647) exceeds"},
        {"bad_support_type_1.wtp", "Unsupport Support Type (1)!"},
        {"bad_nan_point.wtp", "not a number in a support's points"},
        {"bad_nan_slc_point.wtp", "an SLC point that is not a number or lies beyond 1000000 mm"},
        {"bad_huge_slc_point.wtp", "an SLC point that is not a number or lies beyond 1000000 mm"},
        {"bad_inch_slc_point.wtp", "an SLC point that is not a number or lies beyond 1000000 mm"},
        {"bad_nan_slc_height.wtp", "an SLC layer height that is not a usable number"},
    };
    for (const Case& c : cases) {
        ProjectManagerImpl m;
        m.projectSaved("/data/jaw.wtp");
        // Set after projectSaved, which would clear it again. Name and flags now differ both from
        // those of a new manager and from those after a successful open, so either kind of leak
        // would show.
        scene->setDirty(true);
        const Opened o = open(m, fixture(c.file));
        EXPECT_EQ(o.result, 1) << c.file << "\n" << o.out;
        EXPECT_EQ(o.project, nullptr) << c.file;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << c.file << "\n" << o.out;
        EXPECT_EQ(m.getProjectName().toStdString(), "/data/jaw.wtp") << c.file;
        EXPECT_FALSE(m.isNeverSaved()) << c.file;
        EXPECT_TRUE(m.isDirty()) << c.file;
    }
}

// Every cut of a valid project fails cleanly (the sanitizer build checks
// that nothing is read past the data).
TEST_F(ProjectReader, EveryTruncationFails)
{
    // Every cut of the small file; every fifth of the larger one, which
    // adds rafts, links and an SLC block.
    const struct {
        const char* name;
        int step;
    } files[] = {{"small_1600.wtp", 1}, {"full_1600.wtp", 5}};
    for (const auto& [name, step] : files) {
        const QByteArray whole = fixtureBytes(name);
        ASSERT_GT(whole.size(), 100) << name;
        const std::string path = writeScratch("cut.wtp", QByteArray());
        // Stops before the full length, because the complete file is valid. With a step of 1 the
        // last cut lacks a single byte and must still fail.
        for (int length = 0; length < whole.size(); length += step) {
            writeScratch("cut.wtp", whole.left(length));
            // A new manager for each cut, so nothing from the previous attempt can influence the
            // result.
            ProjectManagerImpl m;
            const Opened o = open(m, path);
            EXPECT_NE(o.result, 0) << name << " cut at " << length;
            EXPECT_EQ(o.project, nullptr) << name << " cut at " << length;
        }
    }
}
