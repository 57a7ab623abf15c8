#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Mesh.h>

#include "GlContext.h"
#include "draw_Target.h"
#include "graph/RenderMesh.h"
#include "graph/Scene.h"
#include "graph/SupportBatch.h"

using graph::RenderMesh;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// n small separate triangles.
std::shared_ptr<Mesh> triangles(int n)
{
    auto mesh = std::make_shared<Mesh>("tris");
    mesh->m_vertices.reserve(3 * n);
    mesh->m_indices.reserve(3 * n);
    for (int i = 0; i < n; ++i) {
        const float x = -0.9f + 1.8f * static_cast<float>(i % 300) / 300.0f;
        const float y = -0.9f + 1.8f * static_cast<float>(i / 300 % 300) / 300.0f;
        const uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
        mesh->m_vertices.emplace_back(x, y, 0.0f);
        mesh->m_vertices.emplace_back(x + 0.004f, y, 0.0f);
        mesh->m_vertices.emplace_back(x, y + 0.004f, 0.0f);
        for (uint32_t k = 0; k < 3; ++k) {
            mesh->m_indices.push_back(base + k);
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

using drawtest::drawnTriangles;

int listTriangles(uint32_t name)
{
    return drawnTriangles([name] { RenderMesh::drawName(name); });
}

class RenderMeshGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // The counting queries are reached through GLEW.
        static const bool loaded = glewInit() == GLEW_OK;
        ASSERT_TRUE(loaded);
        glGetError();
        graph::vboSupported = false;
    }
};

// What holds for the display lists holds for the buffers a driver with
// buffer objects gets.
class RenderMeshNames : public RenderMeshGl, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RenderMeshGl::SetUp();
        graph::vboSupported = GetParam();
    }
    void TearDown() override { graph::vboSupported = false; }
    bool buffers() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, RenderMeshNames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Buffers" : "Lists"; });

} // namespace

TEST_P(RenderMeshNames, FacesPerDisplayList)
{
    const struct {
        int faces;
        std::vector<int> perList;
    } cases[] = {
        {1, {1}},
        {10000, {10000}},
        {10001, {10001, 0}},
        {10002, {10001, 1}},
        {20001, {10001, 10000, 0}},
        {30000, {10001, 10000, 9999}},
        {0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faces);
        auto mesh = triangles(c.faces);
        RenderMesh renderer(mesh);
        ASSERT_EQ(mesh->m_displayLists.size(), c.perList.size());
        for (size_t i = 0; i < c.perList.size(); ++i) {
            EXPECT_TRUE(RenderMesh::isName(mesh->m_displayLists[i]));
            EXPECT_EQ(RenderMesh::isBufferName(mesh->m_displayLists[i]), buffers());
            EXPECT_EQ(listTriangles(mesh->m_displayLists[i]), c.perList[i]) << "list " << i;
        }
        EXPECT_EQ(drawnTriangles([&] { renderer.render(); }), c.faces);
    }

    // Fewer than three indices make no face: one empty list.
    auto stub = std::make_shared<Mesh>("stub");
    stub->m_vertices = {Vector3(0, 0, 0), Vector3(0.5f, 0, 0)};
    stub->m_indices = {0, 1};
    RenderMesh renderer(stub);
    ASSERT_EQ(stub->m_displayLists.size(), 1u);
    EXPECT_EQ(listTriangles(stub->m_displayLists[0]), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RenderMeshNames, RenderersShareTheMeshLists)
{
    auto mesh = triangles(12000);
    auto first = std::make_unique<RenderMesh>(mesh);
    const std::vector<uint32_t> names = mesh->m_displayLists;
    ASSERT_EQ(names.size(), 2u);

    // Neither the same mesh again nor a second renderer compiles: geometry
    // changed in place only shows once someone compiles again.
    mesh->m_indices.resize(3);
    first->setMesh(mesh);
    RenderMesh second;
    second.setMesh(mesh);
    EXPECT_EQ(mesh->m_displayLists, names);
    EXPECT_EQ(drawnTriangles([&] { second.render(); }), 12000);

    // A renderer's end deletes nothing.
    first.reset();
    for (uint32_t name : names) {
        EXPECT_TRUE(RenderMesh::isName(name));
    }
    EXPECT_EQ(drawnTriangles([&] { second.render(); }), 12000);

    // The owner recompiles after an in-place change.
    EXPECT_EQ(second.generateDisplayList(), 0);
    EXPECT_EQ(drawnTriangles([&] { second.render(); }), 1);
    const std::vector<uint32_t> rebuilt = mesh->m_displayLists;

    // The mesh's end deletes its lists.
    second.setMesh(triangles(1));
    mesh.reset();
    for (uint32_t name : rebuilt) {
        EXPECT_FALSE(RenderMesh::isName(name)) << name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderMeshGl, NoMeshCallsNoOpenGl)
{
    RenderMesh renderer;
    // An error left pending survives: not even glGetError ran.
    glEnable(0xFFFF);
    renderer.render();
    EXPECT_EQ(renderer.generateDisplayList(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(drawnTriangles([&] { renderer.render(); }), 0);
    EXPECT_FALSE(renderer.isOutOfMemory());
}

TEST_F(RenderMeshGl, FailedCompileLeavesNoNamesAndIsRetried)
{
    auto mesh = triangles(50);
    RenderMesh renderer(mesh);
    const std::vector<uint32_t> before = mesh->m_displayLists;
    ASSERT_EQ(before.size(), 1u);

    // Compiling while another list is open fails in OpenGL.
    GLuint outer = glGenLists(1);
    glNewList(outer, GL_COMPILE);
    testing::internal::CaptureStdout();
    int result = renderer.generateDisplayList();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, GL_INVALID_OPERATION);
    EXPECT_NE(out.find("OpenGL Error, ErrorCode = 1282, ErrorString = invalid operation"), std::string::npos) << out;
    // The old lists are gone and so are their names.
    EXPECT_TRUE(mesh->m_displayLists.empty());
    EXPECT_FALSE(glIsList(before[0]));
    EXPECT_FALSE(renderer.isOutOfMemory());
    glDeleteLists(outer, 1);

    // Not out of memory: the next frame compiles again.
    EXPECT_EQ(drawnTriangles([&] { renderer.render(); }), 50);
    EXPECT_EQ(mesh->m_displayLists.size(), 1u);

    // No list name inside glBegin/glEnd: result 1, nothing stored.
    glBegin(GL_TRIANGLES);
    testing::internal::CaptureStdout();
    result = renderer.generateDisplayList();
    out = testing::internal::GetCapturedStdout();
    glEnd();
    glGetError();
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Unable To Generate Display List!"), std::string::npos) << out;
    EXPECT_TRUE(mesh->m_displayLists.empty());
    EXPECT_EQ(drawnTriangles([&] { renderer.render(); }), 50);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderMeshGl, SceneSphereIsCompiledAtConstruction)
{
    testing::internal::CaptureStdout();
    graph::Scene scene;
    testing::internal::GetCapturedStdout();
    const auto& sphere = scene.sphereMesh().mesh();
    ASSERT_TRUE(sphere);
    EXPECT_FALSE(sphere->m_displayLists.empty());
    EXPECT_NEAR(sphere->m_boundingBox.getSize().x, 0.8f, 1e-4f);
    const int faces = static_cast<int>(sphere->faceCount());
    EXPECT_EQ(drawnTriangles([&] { scene.sphereMesh().render(); }), faces);
}

namespace {

// The faces of from, without those at the given places and with n new ones
// after them: what the boolean kit gives back for a cut made near those
// faces.
std::shared_ptr<Mesh> cutFrom(const Mesh& from, const std::vector<size_t>& dropped, int added)
{
    auto mesh = std::make_shared<Mesh>("cut");
    mesh->m_vertices = from.m_vertices;
    for (size_t f = 0; f < from.faceCount(); ++f) {
        if (std::find(dropped.begin(), dropped.end(), f) == dropped.end()) {
            mesh->m_indices.insert(mesh->m_indices.end(), from.m_indices.begin() + 3 * f,
                                   from.m_indices.begin() + 3 * f + 3);
        }
    }
    const auto fresh = triangles(added);
    const auto base = static_cast<uint32_t>(mesh->m_vertices.size());
    for (const Vector3& v : fresh->m_vertices) {
        mesh->m_vertices.emplace_back(v.x * 0.5f, v.y * 0.5f, 0.1f);
    }
    for (uint32_t i : fresh->m_indices) {
        mesh->m_indices.push_back(base + i);
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

std::vector<drawtest::Pixel> picture(const RenderMesh& renderer)
{
    drawtest::Target target(64, 64);
    target.clear(graph::Color(0, 0, 0, 1));
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    renderer.render();
    glFinish();
    std::vector<drawtest::Pixel> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(target.pixel(x, y));
        }
    }
    return pixels;
}

} // namespace

// A mesh made by cutting another calls the other's lists for the runs of
// faces they share and compiles only the rest, some of it on helper threads
// with contexts of their own; it draws exactly what a fresh compile draws,
// and each list goes with the last mesh that calls it.
TEST_P(RenderMeshNames, ACutMeshSharesTheListsOfTheFacesItKept)
{
    auto drawn = triangles(90000); // lists of 10001, then 10000 faces
    RenderMesh renderer(drawn);
    const std::vector<uint32_t> before = drawn->m_displayLists;
    ASSERT_EQ(before.size(), 9u);
    // One face gone from six of the lists (the first, second, third, fifth,
    // sixth and last), 2500 new faces at the end.
    auto cut = cutFrom(*drawn, {5, 10001, 30000, 45000, 60000, 89999}, 2500);
    ASSERT_EQ(RenderMesh::shareDisplayLists(cut, *drawn), 0);
    std::vector<uint32_t> shared;
    for (uint32_t name : cut->m_displayLists) {
        if (std::find(before.begin(), before.end(), name) != before.end()) {
            shared.push_back(name);
        }
    }
    EXPECT_EQ(shared, (std::vector<uint32_t>{before[3], before[6], before[7]}));
    // The rest in lists of at most 10000 faces: 29997, 19998 and 12498.
    EXPECT_EQ(cut->m_displayLists.size(), 3u + 3u + 2u + 2u);
    int faces = 0;
    for (uint32_t name : cut->m_displayLists) {
        const int n = listTriangles(name);
        EXPECT_LE(n, RenderMesh::kFacesPerList);
        faces += n;
    }
    EXPECT_EQ(faces, static_cast<int>(cut->faceCount()));

    RenderMesh sharing(cut);
    EXPECT_EQ(cut->m_displayLists.size(), 10u) << "a mesh with lists is not compiled again";
    auto fresh = std::make_shared<Mesh>(*cut);
    RenderMesh compiled(fresh);
    EXPECT_EQ(picture(sharing), picture(compiled));

    // The first mesh goes: the lists the cut calls stay, its own go.
    renderer.setMesh(triangles(1));
    drawn.reset();
    for (uint32_t name : before) {
        const bool calledByCut = std::find(shared.begin(), shared.end(), name) != shared.end();
        EXPECT_EQ(RenderMesh::isName(name), calledByCut) << name;
    }
    EXPECT_EQ(picture(sharing), picture(compiled));
    const std::vector<uint32_t> last = cut->m_displayLists;
    sharing.setMesh(triangles(1));
    cut.reset();
    for (uint32_t name : last) {
        EXPECT_FALSE(RenderMesh::isName(name)) << name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Nothing in common, no lists to call, or lists already: nothing is shared,
// and the mesh is compiled whole when it is drawn, as any other.
TEST_P(RenderMeshNames, SharingNeedsFacesInCommon)
{
    auto drawn = triangles(20000);
    RenderMesh renderer(drawn);
    auto other = triangles(15000);
    for (Vector3& v : other->m_vertices) {
        v.z = 0.25f;
    }
    EXPECT_EQ(RenderMesh::shareDisplayLists(other, *drawn), 0);
    EXPECT_TRUE(other->m_displayLists.empty());
    auto undrawn = triangles(300);
    auto copy = std::make_shared<Mesh>(*undrawn);
    EXPECT_EQ(RenderMesh::shareDisplayLists(copy, *undrawn), 0);
    EXPECT_TRUE(copy->m_displayLists.empty());
    const std::vector<uint32_t> own = drawn->m_displayLists;
    EXPECT_EQ(RenderMesh::shareDisplayLists(drawn, *drawn), 0);
    EXPECT_EQ(drawn->m_displayLists, own);
    RenderMesh later(other);
    EXPECT_EQ(drawnTriangles([&] { later.render(); }), 15000);
}

namespace {

// A lit, tilted sphere of many small faces: every face shaded by its own
// normal, so a corner drawn with another face's normal shows.
std::vector<drawtest::Pixel> litPicture(const std::shared_ptr<Mesh>& mesh,
                                       const std::function<void(const RenderMesh&)>& draw = {})
{
    drawtest::Target target(96, 96);
    target.clear(graph::Color(0, 0, 0, 1));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(30.0f, 1.0f, 0.4f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    const GLfloat direction[] = {0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    RenderMesh renderer(mesh);
    if (draw) {
        draw(renderer);
    } else {
        renderer.render();
    }
    glFinish();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    std::vector<drawtest::Pixel> pixels;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            pixels.push_back(target.pixel(x, y));
        }
    }
    return pixels;
}

std::shared_ptr<Mesh> sphere(int rings = 40, int segments = 60)
{
    auto mesh = std::make_shared<Mesh>("sphere");
    for (int r = 0; r <= rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const float t = 3.14159265f * float(r) / float(rings), p = 6.2831853f * float(k) / float(segments);
            mesh->m_vertices.emplace_back(0.8f * std::sin(t) * std::cos(p), 0.8f * std::sin(t) * std::sin(p),
                                          0.8f * std::cos(t));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const uint32_t a = uint32_t(r * segments + k), b = uint32_t(r * segments + (k + 1) % segments);
            const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
            mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b, b, c, d});
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace

// Buffers draw the very pixels the lists draw, leave the current normal the
// lists leave, and keep the caller's client arrays; a face naming a vertex
// that does not exist is left out by both.
TEST_F(RenderMeshGl, BuffersDrawWhatListsDraw)
{
    auto lists = sphere();
    lists->m_indices.insert(lists->m_indices.end(), {0, 1, 99999});
    lists->m_normals.emplace_back(0.0f, 0.0f, 1.0f);
    auto buffers = std::make_shared<Mesh>(*lists);

    graph::vboSupported = false;
    const std::vector<drawtest::Pixel> drawnByLists = litPicture(lists);
    GLfloat listNormal[4] = {};
    glGetFloatv(GL_CURRENT_NORMAL, listNormal);
    ASSERT_FALSE(RenderMesh::isBufferName(lists->m_displayLists.front()));

    graph::vboSupported = true;
    glNormal3f(0.0f, 1.0f, 0.0f);
    // The caller's arrays and buffer binding, which drawing must leave.
    GLuint own = 0;
    glGenBuffers(1, &own);
    glBindBuffer(GL_ARRAY_BUFFER, own);
    glEnableClientState(GL_COLOR_ARRAY);
    const std::vector<drawtest::Pixel> drawnByBuffers = litPicture(buffers);
    ASSERT_TRUE(RenderMesh::isBufferName(buffers->m_displayLists.front()));
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), own);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &own);
    GLfloat bufferNormal[4] = {};
    glGetFloatv(GL_CURRENT_NORMAL, bufferNormal);

    EXPECT_TRUE(drawnByLists == drawnByBuffers) << "the same pixels";
    int lit = 0;
    for (const drawtest::Pixel& p : drawnByBuffers) {
        lit += p[0] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 1000) << "the sphere was drawn";
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(listNormal[k], bufferNormal[k]) << k;
    }
    const int faces = static_cast<int>(buffers->faceCount()) - 1;
    EXPECT_EQ(drawnTriangles([&] { RenderMesh(buffers).render(); }), faces);
    EXPECT_EQ(drawnTriangles([&] { RenderMesh(lists).render(); }), faces);
    graph::vboSupported = false;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Buffers made on the task thread's context are drawn by the GUI thread's,
// which shares them.
TEST_F(RenderMeshGl, BuffersMadeOnASharingContextDrawHere)
{
    graph::vboSupported = true;
    auto mesh = triangles(25000);
    ASSERT_TRUE(runOnSharedContextThread([&] { RenderMesh renderer(mesh); }));
    ASSERT_EQ(mesh->m_displayLists.size(), 3u);
    EXPECT_TRUE(RenderMesh::isBufferName(mesh->m_displayLists.front()));
    RenderMesh here(mesh);
    EXPECT_EQ(drawnTriangles([&] { here.render(); }), 25000);
    graph::vboSupported = false;
}

// A mesh of many names is handed to the driver a few names at a time,
// each batch fenced: every name is still drawn, in order, giving the very
// pixels of its names drawn one by one unfenced, without an error.
TEST_P(RenderMeshNames, ALargeMeshDrawnInFencedBatchesDrawsAsItsNamesOneByOne)
{
    // Enough names for the pacing to wait on its older fences, and a last
    // batch left short.
    auto mesh = sphere(210, 800);
    const size_t faces = mesh->faceCount();
    ASSERT_GT(faces, size_t(3 * RenderMesh::kFacesPerList * RenderMesh::kNamesPerFence));
    const std::vector<drawtest::Pixel> paced = litPicture(mesh);
    ASSERT_EQ(RenderMesh::isBufferName(mesh->m_displayLists.front()), buffers());
    ASSERT_NE(mesh->m_displayLists.size() % RenderMesh::kNamesPerFence, 0u);
    const std::vector<drawtest::Pixel> oneByOne = litPicture(mesh, [&](const RenderMesh&) {
        for (uint32_t name : mesh->m_displayLists) {
            RenderMesh::drawName(name);
        }
    });
    EXPECT_TRUE(paced == oneByOne) << "the same pixels";
    int lit = 0;
    for (const drawtest::Pixel& p : paced) {
        lit += p[0] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 1000) << "the sphere was drawn";
    EXPECT_EQ(drawnTriangles([&] { RenderMesh(mesh).render(); }), static_cast<int>(faces));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
