/*
 * Covers the grouping of supports into batches of at most 10000 triangles and the drawing of those
 * batches. The limit tests use fakes with a chosen facet count and need no GL context. The drawing
 * tests render real supports off screen, once through vertex buffers and once through display
 * lists, and compare pixels, then read a buffer back to check its layout. graph::vboSupported
 * selects the path and is global, as is the render mode of the scene, so the fixture sets both
 * back afterwards. GLEW has to be included before other GL headers.
 */
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "TestParts.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportBatch.h"
#include "graph/SupportBatchRender.h"

using graph::SupportBatch;
using graph::SupportBatchRender;
using zrmesh::Vector3;

namespace {

std::shared_ptr<testpart::FakeSupport> fake(int facets)
{
    auto s = std::make_shared<testpart::FakeSupport>();
    s->facets = facets;
    return s;
}

} // namespace

TEST(SupportBatchLimits, TakeUpToTenThousandFirstFit)
{
    SupportBatch batch;
    EXPECT_FALSE(batch.addSupport(fake(9990)));
    // addSupport returns true when it refuses: 9990 + 11 = 10001 is over the limit and the count
    // stays as it was, while 9990 + 10 fills the batch exactly and is accepted.
    EXPECT_TRUE(batch.addSupport(fake(11)));
    EXPECT_EQ(batch.facetCount(), 9990);
    EXPECT_FALSE(batch.addSupport(fake(10)));
    EXPECT_EQ(batch.facetCount(), 10000);
    EXPECT_TRUE(batch.isDirty());

    SupportBatchRender set;
    auto big = fake(9000), second = fake(5000), small = fake(900), third = fake(6000);
    // Traced by first fit: 9000 opens batch 0, 5000 does not fit there and opens batch 1, 900 goes
    // back to batch 0 for 9900, and 6000 would bring these to 15900 and 11000, so it opens batch
    // 2.
    set.addSupports({big, second, small, third});
    ASSERT_EQ(set.batches().size(), 3u);
    EXPECT_EQ(small->supportBatch(), set.batches()[0]);
    EXPECT_EQ(second->supportBatch(), set.batches()[1]);
    EXPECT_EQ(third->supportBatch(), set.batches()[2]);

    // A gap left by a removal is filled first; the emptied batch stays.
    set.removeSupport(second);
    EXPECT_EQ(second->supportBatch(), nullptr);
    EXPECT_EQ(set.batches()[1]->facetCount(), 0);
    // 4000 would also fit batch 2, filling it to 10000, so landing in batch 1 shows that the
    // search runs from the front. Had the emptied batch been erased, the indices of later ones
    // would have moved.
    auto later = fake(4000);
    set.addSupport(later);
    EXPECT_EQ(later->supportBatch(), set.batches()[1]);

    SupportBatch other;
    // As with adding, true means refused: the support belongs to another batch. The call on its
    // own batch returns false.
    EXPECT_TRUE(other.removeSupport(big));
    EXPECT_FALSE(set.batches()[0]->removeSupport(big));

    // A support past the limit gets a batch of its own and is drawn.
    auto huge = fake(12000);
    set.addSupport(huge);
    ASSERT_EQ(set.batches().size(), 4u);
    ASSERT_EQ(set.batches()[3]->supports().size(), 1u);
    EXPECT_EQ(set.batches()[3]->supports()[0], huge);
    EXPECT_EQ(huge->supportBatch(), set.batches()[3]);

    // Clearing must also reset the back pointers in the supports, which outlive the set here and
    // would otherwise refer to batches that it no longer holds.
    set.clearSupport();
    EXPECT_FALSE(set.isValid());
    EXPECT_EQ(small->supportBatch(), nullptr);
    EXPECT_EQ(huge->supportBatch(), nullptr);
}

namespace {

// Gives one part of a support: a shared mesh and the translation that places it. Several parts can
// use the same mesh, so the position has to come from the matrix.
support::MeshTypeInfo placed(const std::shared_ptr<zrmesh::Mesh>& mesh, const Vector3& at)
{
    support::MeshTypeInfo info;
    info.type = support::MESH_POST;
    info.mesh = mesh;
    info.matrix = graph::translationMatrix(at);
    return info;
}

class SupportBatchGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        // glewInit needs a current GL context and therefore follows initShaders. The static runs
        // it once per process and keeps the result for later tests.
        static const bool loaded = glewInit() == GLEW_OK;
        ASSERT_TRUE(loaded);
        // Swallows whatever is printed while the scene singleton is fetched, which may be its
        // first use.
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        scene->setRenderMode(graph::RENDER_MODE_SUPPORT, false);
        saved = graph::vboSupported;
        // Reading the error also clears it, so one left over from the setup is not blamed on the
        // drawing that a test checks later.
        glGetError();
    }
    void TearDown() override
    {
        scene->setRenderMode(graph::RENDER_MODE_MODEL, false);
        graph::vboSupported = saved;
    }

    // Top orthographic view of x and y from -10 to 10 on 100 x 100 pixels.
    std::vector<drawtest::Pixel> draw(SupportBatchRender& set)
    {
        drawtest::Target target(100, 100);
        target.clear(graph::Color(0, 0, 0, 1));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Without lighting the pixels carry the plain support colours, which can then be compared
        // with the values of the colour manager.
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        // Marks the set for rebuilding before it renders, so the image reflects the current
        // supports and the current value of vboSupported.
        set.needUpdate();
        set.render();
        glFinish();
        std::vector<unsigned char> rgba(100 * 100 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<drawtest::Pixel> image(100 * 100);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
        }
        return image;
    }

    graph::Scene* scene = nullptr;
    bool saved = false;
};

// 100 pixels over 20 units make 5 pixels per unit, and glReadPixels delivers the bottom row first,
// so y needs no flip. The point (-6, -6) maps to column 20, row 20, index 2020. Both x and y must
// stay below 10, since 10 already gives column or row 100.
drawtest::Pixel at(const std::vector<drawtest::Pixel>& image, float x, float y)
{
    return image[static_cast<int>((y + 10) * 5) * 100 + static_cast<int>((x + 10) * 5)];
}

} // namespace

TEST_F(SupportBatchGl, EachSupportInItsStateColourOnBothPaths)
{
    const graph::ColorManager* colors = graph::Singleton<graph::ColorManager>::instance();
    auto cube = zrmesh::Simple3DObject::makeCube(2.0f);
    // More than one batch holds: a sphere of over 10000 triangles.
    auto sphere = zrmesh::Simple3DObject::makeSphere(1.5f, 120, 60);
    ASSERT_GT(sphere->m_indices.size() / 3, 10000u);

    std::vector<graph::SupportPtr> supports;
    const Vector3 spots[] = {Vector3(-6, -6, 0), Vector3(0, -6, 0), Vector3(6, -6, 0), Vector3(0, 5, 0)};
    for (const Vector3& p : spots) {
        auto s = std::make_shared<graph::Support>();
        // Compares addresses to find the last spot, which works because p is a reference into the
        // array; a copy would never match.
        s->convertMeshInfo({placed(&p == &spots[3] ? sphere : cube, Vector3(0, 0, 0))});
        s->transform(graph::translationMatrix(p));
        supports.push_back(s);
    }
    supports[1]->setStatus(graph::RENDER_STATUS_HOVERED);
    supports[2]->setStatus(graph::RENDER_STATUS_PICKED);
    const graph::Color expected[] = {colors->supportColor, colors->supportHoverColor, colors->pickedSupportColor,
                                     colors->supportColor};

    SupportBatchRender set;
    set.addSupports(supports);
    // The three cubes share the first batch and the sphere, too large for any shared one, has its
    // own. The comparison below thus covers both an ordinary and an oversized batch.
    ASSERT_EQ(set.batches().size(), 2u);

    graph::vboSupported = true;
    const auto buffered = draw(set);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    graph::vboSupported = false;
    // A second set keeps the display-list path from reusing anything built for the buffers. Both
    // hold the same supports, so the images must agree in every pixel.
    SupportBatchRender lists;
    lists.addSupports(supports);
    const auto listed = draw(lists);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The batch draws red, green and blue only.
        const graph::Color& e = expected[i];
        EXPECT_TRUE(drawtest::pixelNear(at(buffered, spots[i].x, spots[i].y), graph::Color(e.r, e.g, e.b, 1)));
    }
    EXPECT_TRUE(drawtest::pixelNear(at(buffered, -6, 3), graph::Color(0, 0, 0, 1)));
    EXPECT_TRUE(buffered == listed) << "buffer and display-list paths differ";
    graph::vboSupported = true;
}

TEST_F(SupportBatchGl, BufferBlocksOfPositionsColoursNormals)
{
    auto tri = std::make_shared<zrmesh::Mesh>("tri");
    tri->m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    tri->m_indices = {0, 1, 2};
    auto s = std::make_shared<graph::Support>();
    // The same triangle twice, raised to z = 1 and the second one shifted by x = 2, so the data
    // shows whether each part's matrix went into the positions.
    s->convertMeshInfo({placed(tri, Vector3(0, 0, 1)), placed(tri, Vector3(2, 0, 1))});
    SupportBatchRender set;
    set.addSupport(s);
    graph::vboSupported = true;
    // The buffer is created while rendering, so the set has to be drawn before its name can be
    // asked for.
    draw(set);
    const std::shared_ptr<SupportBatch>& batch = set.batches()[0];
    ASSERT_NE(batch->glName(), 0u);
    ASSERT_TRUE(glIsBuffer(batch->glName()));
    glBindBuffer(GL_ARRAY_BUFFER, batch->glName());
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 2 * SupportBatch::kBytesPerFacet);
    // Two triangles have 6 corners with 3 floats each for position, colour and normal: 3 * 18 = 54
    // floats, or 216 bytes.
    float data[54];
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof data, data);
    // Unbinding matters because a bound array buffer turns the pointers of later vertex array
    // calls into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const float firstCorners[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    for (int k = 0; k < 9; ++k) {
        EXPECT_FLOAT_EQ(data[k], firstCorners[k]) << k;
    }
    // Float 9 is the x of the first corner of the second triangle, 0 moved by 2.
    EXPECT_FLOAT_EQ(data[9], 2.0f);
    const graph::Color c = s->getSupportColor(graph::MODEL_RENDER_NORMAL);
    // Colours at 36 n bytes, normals at 72 n (n = 2 triangles).
    EXPECT_FLOAT_EQ(data[18], c.r);
    EXPECT_FLOAT_EQ(data[19], c.g);
    EXPECT_FLOAT_EQ(data[20], c.b);
    EXPECT_FLOAT_EQ(data[36], 0.0f);
    EXPECT_FLOAT_EQ(data[37], 0.0f);
    // The corners run counterclockwise seen from above, so the normal points along +z. Only its
    // direction is checked, not its length.
    EXPECT_GT(data[38], 0.0f);
}
