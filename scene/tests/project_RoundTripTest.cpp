/*
 * Saves a scene, reads it back, saves what was read and compares the two files byte by byte. The
 * scene is built in memory with two models on one mesh, a model of contour layers, a raft, linked
 * supports and a hole, so that the records for these and the references between them all pass
 * through both writer and reader. Equal bytes show that the two agree with each other; a field
 * that the writer leaves out would not be noticed here. A current GL context is required before
 * the models are made.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Affine.h"
#include "GlContext.h"
#include "ProjectSupports.h"
#include "SlcFixtures.h"
#include "TestMeshes.h"
#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"
#include "project/ProjectFormat.h"
#include "project/ProjectReader.h"
#include "project/ProjectWriter.h"

using graph::MeshModel;
using graph::ModelPtrs;
using graph::SupportPtr;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Binary mode and the stream buffer iterators keep every byte, white space and zeros included. A
// file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Discards what the writer prints and returns its result code, 0 for success. Googletest allows
// one stdout capture at a time, so this must not be called between another CaptureStdout and its
// GetCapturedStdout.
int quietWrite(const std::string& file, const ModelPtrs& models, const QImage& preview)
{
    testing::internal::CaptureStdout();
    const int result = graph::ProjectWriter().write(file, models, preview, QImage(), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

// What the writer stores the reader gives back so exactly that writing it
// again gives the same bytes, but for the time in the header.
TEST(ProjectRoundTrip, WriteReadWriteIsByteEqualButForTheTime)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    auto toothMesh = testmesh::box(Vector3(0, 0, 0), Vector3(10, 8, 6));
    toothMesh->m_name = "tooth";
    auto tooth = std::make_shared<MeshModel>(toothMesh);
    tooth->setMeshCheckState(2);
    tooth->translate(Vector3(5, 0, 0));
    // Built on the same mesh object as tooth, so the reader has to restore two models that refer
    // to one geometry.
    auto twin = std::make_shared<MeshModel>(toothMesh);
    twin->setSequence(1);
    twin->setExtruder(graph::EXTRUDER_SECOND);
    twin->translate(Vector3(-20, 3, 0));
    auto archMesh = testmesh::box(Vector3(0, 0, 0), Vector3(30, 20, 4));
    archMesh->m_name = "arch";
    auto arch = std::make_shared<MeshModel>(archMesh);
    arch->translate(Vector3(0, 30, 0));
    auto crown = std::make_shared<graph::SlcModel>();
    auto contours = testslc::stack({testslc::square(0, 0, 4, 4), testslc::square(1, 1, 2, 2, true)}, 3, 0.2f, 0.05f);
    contours->filePath = "crown.slc";
    crown->setData(std::make_shared<graph::RenderSlcData>(contours));

    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-1, -1, 0), Vector3(11, 9, 0.5f)));
    raft->setRaftType(graph::RAFT_RECTANGLE);
    raft->setHeight(0.5f);
    raft->setOffset(1.5f);
    raft->setTransformMatrix(graph::translationMatrix(Vector3(5, 0, 0)));
    // The link is set in both directions, raft to model here and model to raft on the next line.
    raft->setModel(tooth);
    tooth->setSupportRaft(raft);

    const SupportPtr ballPost = testproject::makeSupport(1, 0.8f, support::STRUCTURE_POST, 3, graph::translationMatrix(Vector3(1, 2, 3)));
    const SupportPtr plainPost = testproject::makeSupport(2, 0.7f, support::STRUCTURE_POST, 2, Matrix4());
    const SupportPtr brace = testproject::makeSupport(1, 0.0f, support::STRUCTURE_LINK, 2, Matrix4());
    // The brace is joined to both posts, so the links between supports must also survive the round
    // trip.
    testproject::join(brace, ballPost);
    testproject::join(brace, plainPost);
    for (const SupportPtr& s : {ballPost, plainPost, brace}) {
        s->setParentModel(tooth);
        tooth->addSupport(s);
    }

    graph::HoleParam cube;
    cube.shape = graph::HoleParam::CUBE;
    cube.size = 2.0f;
    cube.depth = 3.0f;
    arch->addHole(std::make_shared<graph::HoleStructure>(Vector3(1, 2, 4), Vector3(0, 0, 1), cube));

    const int side = graph::projectfile::kThumbnailSide;
    QImage preview(side, side, QImage::Format_RGBA8888);
    preview.fill(Qt::darkCyan);

    const std::string first = (dir.path() + "/first.wtp").toStdString();
    const std::string second = (dir.path() + "/second.wtp").toStdString();
    ASSERT_EQ(quietWrite(first, ModelPtrs{tooth, crown, twin, arch}, preview), 0);

    graph::ProjectPtr project;
    int32_t version = 0;
    testing::internal::CaptureStdout();
    const int read = graph::projectread::readProjectFile(project, first, "first.wtp", version, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(read, 0) << out;
    ASSERT_TRUE(project);
    EXPECT_EQ(version, 1600);
    ASSERT_EQ(project->models.size(), 4u);
    // The preview is the image made above, not one taken from the project that was read, so
    // reading of the preview is not tested here.
    ASSERT_EQ(quietWrite(second, project->models, preview), 0);

    std::string a = readFile(first);
    std::string b = readFile(second);
    ASSERT_EQ(a.size(), b.size());
    // Both files have the same size by now, so this one check keeps index 46 within both strings
    // below.
    ASSERT_GT(a.size(), 46u);
    // The header's time, bytes 30 to 46, differs from one save to the next.
    for (size_t i = 30; i <= 46; ++i) {
        a[i] = b[i] = 0;
    }
    size_t differ = 0;
    // Stops at the first unequal byte, so a failure gives an offset instead of printing two whole
    // projects. Without a difference it ends at a.size().
    while (differ < a.size() && a[differ] == b[differ]) {
        ++differ;
    }
    EXPECT_EQ(differ, a.size()) << "first difference at byte " << differ;
}
