/*
 * Opens project files of the layouts from 200 to 1400 and checks the models, supports, holes, SLC
 * data and names that come out. There are two ways in: open goes through ProjectManagerImpl and
 * keeps the result, the version and the printed text, while parseOnly runs the version's reader
 * alone, for files whose support types the manager refuses after reading. Opening a file also
 * leaves a support shape in the DataCache singleton, which one test reads back. The last tests
 * cover files without a scaffold, with impossible counts or values, and cut short; the refused and
 * cut ones must leave no project behind.
 */
#include <fstream>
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
using testproject::writeScratch;
using zrmesh::Vector3;

namespace {

// What one open leaves behind. The project stays null when the open is refused, so tests check the
// result before they follow the pointer; the printed text is kept because the reason for a refusal
// is found only there.
struct Opened {
    int result = 0;
    ProjectPtr project;
    std::string out;
    int version = 0;
};

Opened open(const std::string& name)
{
    // The manager lasts only for this call, so the version is copied out before it goes; the
    // project lives on through its shared pointer.
    ProjectManagerImpl m;
    Opened o;
    testing::internal::CaptureStdout();
    o.result = m.openProject(o.project, QString::fromStdString(fixture(name)), nullptr, nullptr);
    o.out = testing::internal::GetCapturedStdout();
    o.version = m.fileVersion();
    return o;
}

// The version's reader alone, before the support types are checked: shows
// what the readers make of files whose supports cannot be kept.
graph::Project parseOnly(const std::string& name)
{
    graph::Project project;
    std::ifstream file(fixture(name), std::ios::binary);
    // Read whole because ProjectStream wants the number of bytes as well as the stream. The extra
    // parentheses around the first iterator stop the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream in(bytes);
    graph::projectread::ProjectStream stream(in, bytes.size());
    char header[64];
    // The 64 header bytes must be taken off the stream first: they give the version the reader is
    // built with, and parse goes on from the byte after them.
    stream.read(header, 64, "the header");
    graph::projectread::ProjectReader reader(stream, graph::projectread::getVersionNum(header, 64), name, nullptr,
                                             nullptr);
    testing::internal::CaptureStdout();
    // ASSERT cannot be used in a function that returns a value, so after a failed parse the caller
    // still gets the project as far as it was filled.
    EXPECT_EQ(reader.parse(project), 0) << name;
    testing::internal::GetCapturedStdout();
    return project;
}

void expectPoints(const graph::Support& s, const std::vector<Vector3>& want, const char* what)
{
    // Guards the indexing below. ASSERT leaves only this helper, so the calling test carries on
    // with its next check.
    ASSERT_EQ(s.data().points.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(s.data().points[i].x, want[i].x) << what << " point " << i;
        EXPECT_FLOAT_EQ(s.data().points[i].y, want[i].y) << what << " point " << i;
        EXPECT_FLOAT_EQ(s.data().points[i].z, want[i].z) << what << " point " << i;
    }
}

// For mesh models only: callers use the result without a null check, which is why the layout table
// asks for the slc column first.
graph::MeshModelPtr meshModel(const ProjectPtr& p, size_t i) { return graph::PublicFunc::modelToMeshModel(p->models[i]); }

class LegacyProject : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // A fatal failure in SetUp keeps the test body from running, so absent fixtures are
        // reported once here and not as a string of failed opens.
        ASSERT_FALSE(testproject::fixtureDir().empty()) << "project_fixtures.py did not run";
        testing::internal::CaptureStdout();
        // Creates the scene inside this capture, so that what its creation prints cannot end up in
        // the text a later open collects.
        graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
    }
};

} // namespace

// One file per layout of the earlier versions, each opened through the
// manager.
TEST_F(LegacyProject, EveryLayoutOpens)
{
    // Expected values per file. The models column counts the whole project, while the columns
    // after it describe the first model only. The errorState is compared with meshCheckState for
    // meshes alone, so the 0 in the SLC row is not read by any check.
    struct Row {
        const char* file;
        int version;
        size_t models;
        bool slc;
        size_t supports;
        graph::ExtruderType slot;
        int errorState;
    } rows[] = {
        {"v200.wtp", 200, 1, false, 0, graph::EXTRUDER_SECOND, 0},
        {"v320.qhp", 320, 1, false, 1, graph::EXTRUDER_FIRST, 0},
        {"v330.qhp", 330, 1, false, 1, graph::EXTRUDER_FIRST, 2},
        {"v350_kind0.qhp", 350, 1, false, 1, graph::EXTRUDER_FIRST, 2},
        {"v350_kind1.qhp", 350, 1, true, 0, graph::EXTRUDER_NONE, 0},
        {"v360.qhp", 360, 2, false, 1, graph::EXTRUDER_FIRST, 1},
        {"v370.qhp", 370, 1, false, 1, graph::EXTRUDER_FIRST, 1},
        {"v380.qhp", 380, 1, false, 1, graph::EXTRUDER_FIRST, 1},
        {"v390.qhp", 390, 2, false, 0, graph::EXTRUDER_FIRST, 1},
        {"v1000.wtp", 1000, 2, false, 0, graph::EXTRUDER_FIRST, 1},
        {"v1100.wtp", 1100, 1, false, 1, graph::EXTRUDER_FIRST, 1},
        {"v1200.wtp", 1200, 2, false, 1, graph::EXTRUDER_SECOND, 2},
        {"v1300.wtp", 1300, 1, false, 1, graph::EXTRUDER_FIRST, 2},
        {"v1400.wtp", 1400, 1, false, 2, graph::EXTRUDER_FIRST, 2},
    };
    for (const Row& r : rows) {
        const Opened o = open(r.file);
        // Has to be fatal, since the project is followed right after and is null when an open was
        // refused.
        ASSERT_EQ(o.result, 0) << r.file << "\n" << o.out;
        EXPECT_EQ(o.version, r.version) << r.file;
        ASSERT_EQ(o.project->models.size(), r.models) << r.file;
        const graph::ModelPtr& first = o.project->models[0];
        EXPECT_EQ(graph::PublicFunc::isSlcModel(first), r.slc) << r.file;
        EXPECT_EQ(first->supports().size(), r.supports) << r.file;
        EXPECT_EQ(first->extruder(), r.slot) << r.file;
        EXPECT_FALSE(first->supportRaft()) << r.file << ": rafts only from 1500 on";
        // Runs zero times for a model without supports; lost supports are caught by the size check
        // above, not here.
        for (const graph::SupportPtr& s : first->supports()) {
            EXPECT_EQ(s->type(), support::SUPPORT_TYPE_PILLAR) << r.file;
            EXPECT_EQ(s->parentModel(), first) << r.file;
            EXPECT_FALSE(s->supportParts().empty()) << r.file;
        }
        if (!r.slc) {
            EXPECT_EQ(meshModel(o.project, 0)->meshCheckState(), r.errorState) << r.file;
            // Normals are kept per face, and the first mesh of these fixtures has four faces.
            EXPECT_EQ(meshModel(o.project, 0)->getModelMesh()->m_normals.size(), 4u) << r.file;
        }
    }
}

TEST_F(LegacyProject, Versions200To350)
{
    const Opened v200 = open("v200.wtp");
    ASSERT_EQ(v200.result, 0);
    // The last column of a matrix holds the translation, so [0][3] is the shift in x, and [1][3]
    // and [2][3] further down are those in y and z.
    EXPECT_FLOAT_EQ(v200.project->models[0]->initMatrix()[0][3], 5.0f);
    EXPECT_EQ(meshModel(v200.project, 0)->getModelMesh()->m_name, "jaw");

    // 300: a top under twice the radius drops straight to the platform;
    // otherwise four points, the bottom length taken for a bottom on the
    // platform. The first record gives every support its shape.
    graph::Project v300 = parseOnly("v300.qhp");
    ASSERT_EQ(v300.models.size(), 1u);
    const auto& s300 = v300.models[0]->supports();
    ASSERT_EQ(s300.size(), 2u);
    // Every point keeps the x and y of its top. The top at z 1.5 gives just itself and (2, 2, 0);
    // the one at z 8 passes through 7 and 1.5 before it reaches 0.
    expectPoints(*s300[0], {{2, 2, 1.5f}, {2, 2, 0}}, "low top");
    expectPoints(*s300[1], {{3, 3, 8}, {3, 3, 7}, {3, 3, 1.5f}, {3, 3, 0}}, "high top");
    EXPECT_FLOAT_EQ(s300[1]->param().postSize, 1.0f);
    EXPECT_FLOAT_EQ(s300[1]->param().tipSize, 0.3f);
    EXPECT_FLOAT_EQ(s300[1]->param().baseSize, 2.0f);
    EXPECT_EQ(s300[1]->type(), 0);
    // Such supports are never kept.
    const Opened o300 = open("v300.qhp");
    // parseOnly has just read the same file with result 0, so this refusal comes from the check of
    // support types that follows the reading.
    EXPECT_EQ(o300.result, 1);
    EXPECT_EQ(o300.project, nullptr);
    EXPECT_NE(o300.out.find("Unsupport Support Type (0)!"), std::string::npos) << o300.out;

    // 310: a record without points is left out; the block's sizes are doubled.
    graph::Project v310 = parseOnly("v310.qhp");
    ASSERT_EQ(v310.models[0]->supports().size(), 1u);
    const graph::Support& s310 = *v310.models[0]->supports()[0];
    EXPECT_FLOAT_EQ(s310.param().postSize, 1.0f);
    EXPECT_FLOAT_EQ(s310.param().tipSize, 0.4f);
    EXPECT_FLOAT_EQ(s310.param().baseSize, 3.0f);
    EXPECT_EQ(s310.param().tipType, 2);
    EXPECT_FLOAT_EQ(s310.param().tipBallSize, 1.0f);
    EXPECT_TRUE(s310.data().bottomOnModel) << "a bottom above the platform stands on the model";
    EXPECT_EQ(v310.models[0]->extruder(), graph::EXTRUDER_SECOND);

    const Opened v320 = open("v320.qhp");
    ASSERT_EQ(v320.result, 0);
    // Refers into the project held by v320, and is valid only as long as that result is kept. The
    // other support and hole references in these tests depend on their project in the same way.
    const graph::Support& s320 = *v320.project->models[0]->supports()[0];
    EXPECT_FLOAT_EQ(s320.param().postSize, 1.0f);
    EXPECT_TRUE(s320.data().hasBottom);
    EXPECT_FALSE(s320.data().bottomOnModel);

    // Type 1 takes the post size from the fifth value; from 340 on the
    // record's matrix places the support.
    graph::Project v340 = parseOnly("v340_type1.qhp");
    const graph::Support& s340 = *v340.models[0]->supports()[0];
    EXPECT_EQ(s340.type(), 1);
    EXPECT_FLOAT_EQ(s340.param().postSize, 14.0f);
    EXPECT_FLOAT_EQ(s340.transformMatrix()[2][3], 1.0f);
    const Opened o340 = open("v340_type1.qhp");
    // Refused like type 0: the layout table expects SUPPORT_TYPE_PILLAR for each support that gets
    // through the manager.
    EXPECT_EQ(o340.result, 1);
    EXPECT_EQ(o340.project, nullptr);

    // Kind 1: one SLC model at its stored position, whatever the count says.
    const Opened slc = open("v350_kind1.qhp");
    ASSERT_EQ(slc.result, 0) << slc.out;
    ASSERT_EQ(slc.project->models.size(), 1u);
    auto slcModel = graph::PublicFunc::modelToSlcModel(slc.project->models[0]);
    ASSERT_TRUE(slcModel);
    EXPECT_FLOAT_EQ(slcModel->initMatrix()[0][3], 4.0f);
    EXPECT_FLOAT_EQ(slcModel->initMatrix()[1][3], 5.0f);
    EXPECT_FLOAT_EQ(slcModel->initMatrix()[2][3], 6.0f);
    const auto& data = *slcModel->data()->data();
    ASSERT_EQ(data.layers.size(), 2u);
    // The indices are layer, contour and point. One inch is 25.4 mm, so a coordinate of 1 in the
    // file has to come back as 25.4.
    EXPECT_FLOAT_EQ(data.layers[1][0][2].x, 25.4f) << "inches";
    EXPECT_FLOAT_EQ(data.layerThickness, 0.1f);
    EXPECT_FLOAT_EQ(data.firstZ, 0.05f);

    const Opened kind2 = open("v350_kind2.qhp");
    EXPECT_EQ(kind2.result, 1);
    // The line break is part of the search, so the message has to end right after the bracketed
    // kind and exclamation mark.
    EXPECT_NE(kind2.out.find("Invalid model type (2)!\n"), std::string::npos) << kind2.out;
}

TEST_F(LegacyProject, Versions360To1000)
{
    const Opened v360 = open("v360.qhp");
    ASSERT_EQ(v360.result, 0) << v360.out;
    EXPECT_FLOAT_EQ(v360.project->models[0]->initMatrix()[0][3], 1.0f);
    ASSERT_TRUE(graph::PublicFunc::isSlcModel(v360.project->models[1]));
    EXPECT_EQ(v360.project->models[1]->extruder(), graph::EXTRUDER_NONE) << "SLC models keep slot 0";

    // The ball size of the record; tip angle and base height are fixed.
    const Opened v380 = open("v380.qhp");
    ASSERT_EQ(v380.result, 0) << v380.out;
    const graph::Support& s = *v380.project->models[0]->supports()[0];
    EXPECT_EQ(s.param().tipType, 1);
    EXPECT_FLOAT_EQ(s.param().tipBallSize, 0.5f);
    EXPECT_FLOAT_EQ(s.param().tipAngle, 20.0f);
    EXPECT_FLOAT_EQ(s.param().baseHeight, 0.4f);
    EXPECT_FLOAT_EQ(s.param().postSize, 1.2f);
    EXPECT_FLOAT_EQ(s.param().baseSize, 3.0f);
    // The cache is shared by the whole process and is overwritten by later files, so it must be
    // read before the next open in this test.
    const auto& cached = graph::Singleton<graph::DataCache>::instance()->supportParam().supportParam;
    EXPECT_FLOAT_EQ(cached.structureParam.tipBallSize, 0.5f);
    EXPECT_FLOAT_EQ(cached.structureParam.postSize, 1.2f);

    // The extra blocks of the first scaffold are skipped: one of 16 bytes for
    // a first count of 5, five of 96 bytes for a second count of 5.
    for (const char* file : {"v390.qhp", "v1000.wtp"}) {
        const Opened o = open(file);
        ASSERT_EQ(o.result, 0) << file << "\n" << o.out;
        // The names show that the skipping was exact: 16 bytes plus 5 × 96 make 496, and a reader
        // off by one byte would look for the second model in the wrong place.
        EXPECT_EQ(meshModel(o.project, 0)->getModelMesh()->m_name, "first") << file;
        EXPECT_EQ(meshModel(o.project, 1)->getModelMesh()->m_name, "second") << file;
    }

    const Opened name16 = open("v380_name16.qhp");
    ASSERT_EQ(name16.result, 0) << name16.out;
    // A name of exactly sixteen characters comes back whole, with nothing lost or added at its
    // end.
    EXPECT_EQ(meshModel(name16.project, 0)->getModelMesh()->m_name, "ABCDEFGHIJKLMNOP");
}

TEST_F(LegacyProject, Versions1100To1400)
{
    const Opened v1100 = open("v1100.wtp");
    ASSERT_EQ(v1100.result, 0) << v1100.out;
    const auto& model = *v1100.project->models[0];
    ASSERT_EQ(model.holes().size(), 1u);
    const graph::HoleParam& hole = model.holes()[0]->param();
    EXPECT_EQ(hole.shape, graph::HoleParam::CYLINDER);
    EXPECT_FLOAT_EQ(hole.size, 3.0f);
    // A cylinder carries the same width at both ends, so bottomSize repeats size; the frustum of
    // version 1300 is the shape where the two can differ.
    EXPECT_FLOAT_EQ(hole.bottomSize, 3.0f);
    EXPECT_FLOAT_EQ(hole.depth, 2.0f);
    const graph::Support& s = *model.supports()[0];
    EXPECT_EQ(s.param().tipType, 2);
    EXPECT_FLOAT_EQ(s.param().tipBallSize, 0.6f);
    EXPECT_FLOAT_EQ(s.param().tipAngle, 30.0f);
    EXPECT_FLOAT_EQ(s.param().baseHeight, 0.5f);

    // Records name shared blocks and carry sequence numbers.
    const Opened v1200 = open("v1200.wtp");
    ASSERT_EQ(v1200.result, 0) << v1200.out;
    // Compares pointers, not contents: two records that name the same block must share one mesh
    // object and not hold equal copies.
    EXPECT_EQ(meshModel(v1200.project, 0)->getModelMesh(), meshModel(v1200.project, 1)->getModelMesh());
    EXPECT_EQ(v1200.project->models[1]->sequence(), 1);
    EXPECT_EQ(v1200.project->models[1]->extruder(), graph::EXTRUDER_FIRST);
    ASSERT_EQ(v1200.project->models[0]->holes().size(), 1u);
    EXPECT_FLOAT_EQ(v1200.project->models[0]->holes()[0]->param().bottomSize, 3.0f);

    const Opened v1300 = open("v1300.wtp");
    ASSERT_EQ(v1300.result, 0) << v1300.out;
    // The project's only model has number 3, so the number is taken from the record and not
    // counted from the model's position.
    EXPECT_EQ(v1300.project->models[0]->sequence(), 3);
    ASSERT_EQ(v1300.project->models[0]->holes().size(), 1u);
    EXPECT_EQ(v1300.project->models[0]->holes()[0]->param().shape, graph::HoleParam::FRUSTUM);

    // Links from 1400 on; an index past the count is dropped.
    const Opened v1400 = open("v1400.wtp");
    ASSERT_EQ(v1400.result, 0) << v1400.out;
    const auto& supports = v1400.project->models[0]->supports();
    ASSERT_EQ(supports.size(), 2u);
    ASSERT_EQ(supports[0]->connections().size(), 1u);
    EXPECT_TRUE(supports[0]->connections()[0].first);
    // The link holds a weak reference, which has to be locked for the comparison. With owning
    // pointers, two supports linked to each other would never be freed.
    EXPECT_EQ(supports[0]->connections()[0].second.lock(), supports[1]);
    EXPECT_EQ(supports[1]->supportType(), support::STRUCTURE_LINK);
    ASSERT_EQ(supports[1]->connections().size(), 1u);
    // The two ends of a link carry opposite flags: true on the post, false on the link support.
    EXPECT_FALSE(supports[1]->connections()[0].first);
    EXPECT_FLOAT_EQ(supports[0]->param().tipBallSize, 0.7f);
}

// The message is printed in all four cases, but the result depends on the version: 390 and 1100
// give a valid project without models, 1200 and 1400 refuse the file.
TEST_F(LegacyProject, NoScaffold)
{
    struct Case {
        const char* file;
        int result;
    } cases[] = {
        {"v390_no_scaffold.qhp", 0},
        {"v1100_no_scaffold.wtp", 0},
        {"v1200_no_scaffold.wtp", 1},
        {"v1400_no_scaffold.wtp", 1},
    };
    for (const Case& c : cases) {
        const Opened o = open(c.file);
        EXPECT_EQ(o.result, c.result) << c.file;
        EXPECT_NE(o.out.find("no scaffold in project"), std::string::npos) << c.file << "\n" << o.out;
        if (c.result == 0) {
            ASSERT_TRUE(o.project) << c.file;
            EXPECT_TRUE(o.project->models.empty()) << c.file;
        }
    }
}

TEST_F(LegacyProject, HostileFilesAreRefused)
{
    // Each message names the value that was refused. A file turned down for some other reason also
    // returns 1, so the result alone would not show that the intended check worked. 2147483647 is
    // the largest signed 32-bit number.
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"bad_v1100_extra_negative.wtp", "negative scaffold's second extra count (-1)"},
        {"bad_v1100_extra_huge.wtp", "scaffold's second extra count (2147483647) exceeds"},
        {"bad_v360_model_count.qhp", "model count (2147483647) exceeds"},
        {"bad_v360_nan_slc.qhp", "an SLC point that is not a number"},
        {"bad_v370_huge_slc.qhp", "an SLC point that is not a number or lies beyond"},
        {"bad_v380_points.qhp", "support point count (2147483647) exceeds"},
        {"bad_v200_vertices.qhp", "2147483647 vertices"},
        {"bad_v1200_scaffold_models.wtp", "negative scaffold's model count (-3)"},
    };
    for (const Case& c : cases) {
        const Opened o = open(c.file);
        EXPECT_EQ(o.result, 1) << c.file << "\n" << o.out;
        // Null is required, so models read before the bad value must not be handed out.
        EXPECT_EQ(o.project, nullptr) << c.file;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << c.file << "\n" << o.out;
    }
}

TEST_F(LegacyProject, EveryTruncationFails)
{
    // Every other cut of the file with holes, every fourth of the others.
    const struct {
        const char* name;
        int step;
    } files[] = {{"v350_kind1.qhp", 4}, {"v360.qhp", 4}, {"v1100.wtp", 2}, {"v1400.wtp", 4}};
    for (const auto& [name, step] : files) {
        const QByteArray whole = fixtureBytes(name);
        // An empty fixture would let the loop below run zero times and the test pass without
        // opening anything.
        ASSERT_GT(whole.size(), 100) << name;
        for (int length = 0; length < whole.size(); length += step) {
            // Keeps the last three characters of the fixture's name as the ending:
            // "v350_kind1.qhp" has 14 characters, so the pointer moves to 11 and gives "cut.qhp".
            // With an unknown ending the file would be refused for its name, and the test would
            // pass without reading it.
            const std::string path = writeScratch(std::string("cut.") + (name + std::string(name).size() - 3),
                                                  whole.left(length));
            ProjectManagerImpl m;
            ProjectPtr project;
            testing::internal::CaptureStdout();
            const int result = m.openProject(project, QString::fromStdString(path), nullptr, nullptr);
            testing::internal::GetCapturedStdout();
            // Any non-zero result will do, since the code depends on where the cut falls: in the
            // header or in the data after it.
            EXPECT_NE(result, 0) << name << " cut at " << length;
            EXPECT_EQ(project, nullptr) << name << " cut at " << length;
        }
    }
}
