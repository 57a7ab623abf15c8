/*
 * Checks the table of display colours and the material interface that writes to it. The defaults
 * are read from a table built on the spot; the other tests use a fixture that makes a GL context
 * current, write through MaterialManagerImpl and compare what comes back with the ColorManager
 * singleton. Colour setters also return whether the change is visible, so one test builds up the
 * scene step by step and watches the answers turn from false to true. Scene and pick state are
 * cleared after each test, but colours written to the shared table stay there for the tests that
 * follow.
 */
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "MaterialManagerImpl.h"
#include "TestModels.h"
#include "graph/ColorManager.h"
#include "graph/CutPlane.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"

using graph::Color;
using graph::ColorManager;
using graph::ExtruderType;
using graph::MaterialManagerImpl;
using zrmesh::Vector3;

namespace {

// Lets a test name a getter as data and compare its four output values as one Color. This overload
// serves the colours kept per extruder slot.
Color read(void (MaterialManagerImpl::*get)(const ExtruderType&, float&, float&, float&, float&),
           MaterialManagerImpl& m, ExtruderType slot)
{
    Color c;
    (m.*get)(slot, c.r, c.g, c.b, c.a);
    return c;
}

// The same for colours without a slot; the type of the member pointer decides between the two.
Color read(void (MaterialManagerImpl::*get)(float&, float&, float&, float&), MaterialManagerImpl& m)
{
    Color c;
    (m.*get)(c.r, c.g, c.b, c.a);
    return c;
}

// The singletons the material interface reads, left empty after each test.
class MaterialGl : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because GL calls, such as those in LayerHeightTexture, need a context that
        // is current on this thread.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // Whatever the scene prints when it is first created is caught and dropped, so it does not
        // mix with the test output. The capture has to be ended by GetCapturedStdout before
        // another can start.
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        picks = graph::Singleton<graph::PickContainer>::instance();
        table = graph::Singleton<ColorManager>::instance();
    }
    void TearDown() override
    {
        picks->setHoverObject(nullptr);
        picks->clearModel();
        scene->clearModel();
        // A test hands the scene the addresses of a cut plane and a gizmo on its own stack. The
        // scene outlives them, so the pointers must not reach the next test.
        scene->setCutPlane(nullptr);
        scene->setModelManipulation(nullptr);
        scene->clearGcodeModel();
    }
    graph::ModelPtr addModel()
    {
        // The model is returned as well as added, so that a test can go on to pick or hover that
        // same object.
        auto model = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
        scene->addModel(model);
        return model;
    }

    graph::Scene* scene = nullptr;
    graph::PickContainer* picks = nullptr;
    ColorManager* table = nullptr;
    // New for each test, unlike the three singletons above.
    MaterialManagerImpl material;
};

} // namespace

TEST(ColorTable, Defaults)
{
    // A table of its own, because the shared one may already hold colours written by other tests.
    const ColorManager t;
    // The enumerator names do not match the entries: EXTRUDER_NONE reads the first colour and
    // EXTRUDER_FIRST the second.
    const ExtruderType first = graph::EXTRUDER_NONE;
    const ExtruderType second = graph::EXTRUDER_FIRST;
    const struct {
        const char* what;
        Color actual, expected;
    } cases[] = {
        {"model 1", t.getModelColor(first), {0.5f, 0.5f, 0.5f, 1}},
        {"model 2", t.getModelColor(second), {0.4f, 0.4f, 0.7f, 1}},
        {"picked 1", t.getPickedModelColor(first), {0.6f, 0.6f, 0.7f, 1}},
        {"picked 2", t.getPickedModelColor(second), {0.5f, 0.5f, 0.8f, 1}},
        {"hover 1", t.getModelHoverColor(first), {0.7f, 0.7f, 0.8f, 1}},
        {"hover 2", t.getModelHoverColor(second), {0.6f, 0.6f, 0.9f, 1}},
        {"picked hover 1", t.getPickedModelHoverColor(first), {0.7f, 0.7f, 0.8f, 1}},
        {"picked hover 2", t.getPickedModelHoverColor(second), {0.6f, 0.6f, 0.9f, 1}},
        {"preview model 1", t.getGcodeModelColor(first), {0.4f, 0.4f, 0.5f, 1}},
        {"preview model 2", t.getGcodeModelColor(second), {0.4f, 0.4f, 0.7f, 1}},
        {"preview support 1", t.getGcodeSupportColor(first), {0.25f, 0.25f, 0.67f, 1}},
        {"preview support 2", t.getGcodeSupportColor(second), {0.25f, 0.4f, 0.05f, 1}},
        {"outline", t.getModelOutlineColor(), {1, 1, 1, 1}},
        {"steep", t.getSteepSurfaceColor(), {1, 0, 0, 1}},
        {"touch floor", t.getTouchFloorSurfaceColor(), {0, 0, 1, 1}},
        {"model error", t.getModelErrorColor(), {1, 0, 0, 1}},
        {"cut plane", t.cutPlaneColor, {0.4f, 0, 0, 0.5f}},
        {"picked cut plane", t.cutPlanePickedColor, {0.75f, 0, 0, 0.5f}},
        {"support", t.supportColor, {0, 0.7f, 0, 1}},
        {"picked support", t.pickedSupportColor, {0, 1, 1, 1}},
        {"support hover", t.supportHoverColor, {0, 0.7f, 0.7f, 1}},
        {"picked support hover", t.pickedSupportHoverColor, {0, 1, 1, 1}},
        {"support preview", t.supportPreviewColor, {0, 0.7f, 0, 1}},
        {"support preview error", t.supportPreviewErrorColor, {1, 0, 0, 1}},
        {"current colour for support", t.modelCurrentColorForSupport(), {1, 1, 1, 1}},
        {"collide", t.getCollideColor(), {1, 0, 0, 0}},
    };
    // Plain expectations, so that one wrong colour does not hide the others; the label tells which
    // it was.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
    EXPECT_EQ(t.supportBackAlpha, 0.2f);
    EXPECT_EQ(t.rotationBallRadius, 2.0f);
    float height = 0;
    Color marker;
    t.modelCurrentHeightColor(height, marker);
    // The lowest finite float, so the default marker height lies below any real model height.
    EXPECT_EQ(height, -3.4028235e38f);
    EXPECT_EQ(marker, Color(0.7f, 0, 0, 1));
    // Zero is never a texture name in GL: the texture is made when the first layer list is set.
    EXPECT_EQ(t.gradualTexture(), 0u);
    EXPECT_TRUE(t.gradualLayers().empty());
}

TEST_F(MaterialGl, SlotOneIsTheSecondEntryEveryOtherSlotTheFirst)
{
    using Setter = bool (MaterialManagerImpl::*)(const ExtruderType&, float, float, float, float);
    using Getter = void (MaterialManagerImpl::*)(const ExtruderType&, float&, float&, float&, float&);
    // Setter and getter are paired as member pointers, so all six colours go through the same
    // checks.
    const struct {
        const char* what;
        Setter set;
        Getter get;
    } colours[] = {
        {"model", &MaterialManagerImpl::setModelColor, &MaterialManagerImpl::getModelColor},
        {"picked", &MaterialManagerImpl::setPickedModelColor, &MaterialManagerImpl::getPickedModelColor},
        {"hover", &MaterialManagerImpl::setModelHoverColor, &MaterialManagerImpl::getModelHoverColor},
        {"picked hover", &MaterialManagerImpl::setPickedModelHoverColor,
         &MaterialManagerImpl::getPickedModelHoverColor},
        {"preview model", &MaterialManagerImpl::setGcodeModelColor, &MaterialManagerImpl::getGcodeModelColor},
        {"preview support", &MaterialManagerImpl::setGcodeSupportColor, &MaterialManagerImpl::getGcodeSupportColor},
    };
    // Slots 2 and 7 have no entry of their own and must fall back to the first one, not read past
    // the table.
    const struct {
        int slot;
        bool second;
    } slots[] = {{0, false}, {1, true}, {2, false}, {7, false}};
    for (const auto& c : colours) {
        for (const auto& s : slots) {
            SCOPED_TRACE(std::string(c.what) + " slot " + std::to_string(s.slot));
            // Both entries get known values before the write through the tested slot, so it shows
            // which one was hit. For slot 7 the first entry becomes 0.3, 0.4, 0.5, 0.6 and the
            // second stays at 0.2; for slot 1 the second changes and the first stays at 0.1.
            const auto slot = static_cast<ExtruderType>(s.slot);
            (material.*c.set)(graph::EXTRUDER_NONE, 0.1f, 0.1f, 0.1f, 0.1f);
            (material.*c.set)(graph::EXTRUDER_FIRST, 0.2f, 0.2f, 0.2f, 0.2f);
            (material.*c.set)(slot, 0.3f, 0.4f, 0.5f, 0.6f);
            // Four different channel values, so a swapped channel would not go unnoticed.
            const Color set(0.3f, 0.4f, 0.5f, 0.6f);
            EXPECT_EQ(read(c.get, material, slot), set);
            EXPECT_EQ(read(c.get, material, graph::EXTRUDER_FIRST), s.second ? set : Color(0.2f, 0.2f, 0.2f, 0.2f));
            EXPECT_EQ(read(c.get, material, graph::EXTRUDER_NONE), s.second ? Color(0.1f, 0.1f, 0.1f, 0.1f) : set);
        }
    }
    // The renderers read the table the interface wrote.
    EXPECT_EQ(table->getModelColor(graph::EXTRUDER_SECOND), Color(0.3f, 0.4f, 0.5f, 0.6f));
}

TEST_F(MaterialGl, SettersStoreAndTellWhetherTheChangeShows)
{
    const ExtruderType slot = graph::EXTRUDER_NONE;
    // An empty scene: stored, nothing to redraw.
    EXPECT_FALSE(material.setModelColor(slot, 0.1f, 0.2f, 0.3f, 1));
    // False means nothing to redraw, not that the value was refused.
    EXPECT_EQ(table->getModelColor(slot), Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_FALSE(material.setTouchFloorSurfaceColor(0, 0, 0.5f, 1));
    EXPECT_FALSE(material.setModelErrorColor(0.9f, 0, 0, 1));
    EXPECT_FALSE(material.setPickedModelColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setModelHoverColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setPickedModelHoverColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setGcodeModelColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setGcodeSupportColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setCutPlaneColor(0.5f, 0, 0, 0.5f));
    EXPECT_FALSE(material.setCutPlanePickedColor(0.8f, 0, 0, 0.5f));
    EXPECT_FALSE(material.setRotationBallRadius(3.0f));
    EXPECT_EQ(table->rotationBallRadius, 3.0f);

    // One model in the scene is enough for the colours that apply to models in general.
    graph::ModelPtr model = addModel();
    EXPECT_TRUE(material.setModelColor(slot, 0.1f, 0.2f, 0.3f, 1));
    EXPECT_TRUE(material.setTouchFloorSurfaceColor(0, 0, 0.5f, 1));
    EXPECT_TRUE(material.setModelErrorColor(0.9f, 0, 0, 1));
    EXPECT_EQ(table->getModelErrorColor(), Color(0.9f, 0, 0, 1));
    // Outlines and steep colouring are off: models or not, nothing shows.
    EXPECT_FALSE(material.setModelOutlineColor(1, 1, 0, 1));
    EXPECT_EQ(table->getModelOutlineColor(), Color(1, 1, 0, 1));
    EXPECT_FALSE(material.setSteepSurfaceColor(1, 0.5f, 0, 1));
    EXPECT_EQ(table->getSteepSurfaceColor(), Color(1, 0.5f, 0, 1));

    // Picked and hover colours depend on the pick container, not on the scene alone. Picking makes
    // the picked colour visible, while the hover colour stays hidden until an object is hovered.
    picks->addModel(model);
    EXPECT_TRUE(material.setPickedModelColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_FALSE(material.setModelHoverColor(slot, 0.2f, 0.2f, 0.2f, 1));
    picks->setHoverObject(model);
    EXPECT_TRUE(material.setModelHoverColor(slot, 0.2f, 0.2f, 0.2f, 1));
    // The hovered model is also the picked one, which is the state this colour is for.
    EXPECT_TRUE(material.setPickedModelHoverColor(slot, 0.2f, 0.2f, 0.2f, 1));

    // The preview colours need a preview model in the scene; the normal model added above does not
    // count.
    scene->addGcodeModel(new graph::SvgModel());
    EXPECT_TRUE(material.setGcodeModelColor(slot, 0.2f, 0.2f, 0.2f, 1));
    EXPECT_TRUE(material.setGcodeSupportColor(slot, 0.2f, 0.2f, 0.2f, 1));

    graph::CutPlane plane;
    scene->setCutPlane(&plane);
    EXPECT_TRUE(material.setCutPlaneColor(0.5f, 0, 0, 0.5f));
    EXPECT_TRUE(material.setCutPlanePickedColor(0.8f, 0, 0, 0.5f));
    EXPECT_EQ(table->cutPlanePickedColor, Color(0.8f, 0, 0, 0.5f));
    // Detached while plane is still alive, as the scene was given its bare address.
    scene->setCutPlane(nullptr);

    // The ball radius shows only while the gizmo rotates.
    graph::ModelManipulation gizmo;
    scene->setModelManipulation(&gizmo);
    const struct {
        graph::DraggingMode mode;
        bool shows;
    } modes[] = {{graph::DRAGGING_NONE, false},
                 {graph::DRAGGING_TRANSLATE, false},
                 {graph::DRAGGING_ROTATE, true},
                 {graph::DRAGGING_SCALE, false}};
    for (const auto& m : modes) {
        gizmo.setDraggingMode(m.mode);
        // Adding the mode gives a different radius for each round, so the next check proves that
        // this call stored it even where the result is false.
        EXPECT_EQ(material.setRotationBallRadius(1.0f + m.mode), m.shows) << m.mode;
        EXPECT_EQ(table->rotationBallRadius, 1.0f + m.mode);
    }
    scene->setModelManipulation(nullptr);
}

TEST_F(MaterialGl, SupportColoursAlwaysShow)
{
    using Setter = bool (MaterialManagerImpl::*)(float, float, float, float);
    using Getter = void (MaterialManagerImpl::*)(float&, float&, float&, float&);
    const struct {
        Setter set;
        Getter get;
        // Points at the table's field itself, so a setter and getter that agree with each other
        // but use the wrong field are still caught.
        const Color ColorManager::*field;
    } cases[] = {
        {&MaterialManagerImpl::setSupportColor, &MaterialManagerImpl::getSupportColor, &ColorManager::supportColor},
        {&MaterialManagerImpl::setPickedSupportColor, &MaterialManagerImpl::getPickedSupportColor,
         &ColorManager::pickedSupportColor},
        {&MaterialManagerImpl::setSupportHoverColor, &MaterialManagerImpl::getSupportHoverColor,
         &ColorManager::supportHoverColor},
        {&MaterialManagerImpl::setPickedSupportHoverColor, &MaterialManagerImpl::getPickedSupportHoverColor,
         &ColorManager::pickedSupportHoverColor},
        {&MaterialManagerImpl::setSupportPreviewColor, &MaterialManagerImpl::getSupportPreviewColor,
         &ColorManager::supportPreviewColor},
        {&MaterialManagerImpl::setSupportPreviewErrorColor, &MaterialManagerImpl::getSupportPreviewErrorColor,
         &ColorManager::supportPreviewErrorColor},
    };
    float i = 0;
    for (const auto& c : cases) {
        // Red rises by 0.1 per case, from 0.1 to 0.6, so no two fields are given the same colour.
        i += 0.1f;
        // True although the fixture's scene is empty: these setters do not look at what is on
        // display.
        EXPECT_TRUE((material.*c.set)(i, 0.5f, 0.25f, 0.75f));
        EXPECT_EQ(read(c.get, material), Color(i, 0.5f, 0.25f, 0.75f));
        EXPECT_EQ(table->*c.field, Color(i, 0.5f, 0.25f, 0.75f));
    }
    EXPECT_TRUE(material.setSupportBackAlpha(0.35f));
    EXPECT_EQ(material.getSupportBackAlpha(), 0.35f);

    // The marker line's colour for support changes; the line itself waits
    // for its next writer.
    float height = 0;
    Color marker;
    // A height and colour unlike those set next, to show that setModelCurrentColor leaves the
    // marker line as it is.
    table->setModelCurrentHeightColor(12.0f, Color(0.7f, 0, 0, 1));
    material.setModelCurrentColor(0.2f, 0.3f, 0.4f, 1);
    EXPECT_EQ(read(&MaterialManagerImpl::getModelCurrentColor, material), Color(0.2f, 0.3f, 0.4f, 1));
    table->modelCurrentHeightColor(height, marker);
    EXPECT_EQ(height, 12.0f);
    EXPECT_EQ(marker, Color(0.7f, 0, 0, 1));
    // TearDown does not reset the table, so the marker is moved away from 12 here.
    table->setModelCurrentHeightColor(graph::FLOAT_MIN, table->modelCurrentColorForSupport());
}

namespace {

// A width of -1 marks a texture whose size has not been queried.
struct Texels {
    int width = -1;
    std::vector<float> rgba;
};

// Reads level 0 back from GL. The texture stays bound afterwards, and the filter query in
// LayerHeightTexture relies on that.
Texels readTexture(GLuint name)
{
    Texels t;
    glBindTexture(GL_TEXTURE_1D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &t.width);
    // Four floats per texel, preset to -1, which a stored colour cannot be, so texels GL did not
    // fill stand out. The width is held at zero or above before it is used as a size.
    t.rgba.assign(4 * static_cast<size_t>(std::max(t.width, 0)), -1.0f);
    if (t.width > 0) {
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, t.rgba.data());
    }
    return t;
}

} // namespace

TEST_F(MaterialGl, LayerHeightTexture)
{
    // A table of its own: an empty list still makes the texture.
    ColorManager fresh;
    fresh.setModelGradualColors({});
    ASSERT_NE(fresh.gradualTexture(), 0u);
    EXPECT_TRUE(glIsTexture(fresh.gradualTexture()));
    EXPECT_EQ(readTexture(fresh.gradualTexture()).width, 0);
    // Deleted by hand while the context is current.
    fresh.deleteGradualTexture();

    const std::vector<graph::GradualLayer> layers = {{0.1f, 0.0f}, {0.5f, 0.4f}, {0.9f, 1.0f}};
    material.setModelGraudalLayerColors(layers);
    const GLuint name = table->gradualTexture();
    ASSERT_TRUE(glIsTexture(name));
    Texels t = readTexture(name);
    ASSERT_EQ(t.width, 3);
    // A texel holds the layer value in red and the height in alpha, with green and blue at zero.
    // 0.5 falls between two 8-bit steps and comes back as 127/255 or 128/255, hence the tolerance
    // of one step.
    for (size_t i = 0; i < layers.size(); ++i) {
        // Texels are stored with 8 bits per channel.
        EXPECT_NEAR(t.rgba[4 * i], layers[i].layer, 1.0f / 255) << i;
        EXPECT_EQ(t.rgba[4 * i + 1], 0.0f);
        EXPECT_EQ(t.rgba[4 * i + 2], 0.0f);
        EXPECT_NEAR(t.rgba[4 * i + 3], layers[i].height, 1.0f / 255) << i;
    }
    // Nearest filtering keeps neighbouring layers from blending into values that belong to
    // neither.
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    // A second list keeps the name and replaces the image.
    material.setModelGraudalLayerColors({{0.3f, 0.0f}, {0.7f, 1.0f}});
    EXPECT_EQ(table->gradualTexture(), name);
    t = readTexture(name);
    ASSERT_EQ(t.width, 2);
    // Index 4 is the red channel of the second texel.
    EXPECT_NEAR(t.rgba[4], 0.7f, 1.0f / 255);
    EXPECT_EQ(table->gradualLayers().size(), 2u);

    material.setModelGraudalLayerColors({});
    EXPECT_EQ(table->gradualTexture(), name);
    EXPECT_EQ(readTexture(name).width, 0);

    // Deleted, the name stays and the next list makes a texture again.
    table->deleteGradualTexture();
    // GL no longer knows the name, but the table still returns it, so a nonzero gradualTexture
    // does not prove that a texture exists.
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(table->gradualTexture(), name);
    material.setModelGraudalLayerColors(layers);
    // The name is asked for again, since the new texture need not have the old one.
    EXPECT_TRUE(glIsTexture(table->gradualTexture()));
    EXPECT_EQ(readTexture(table->gradualTexture()).width, 3);
    // GL keeps an error until it is read, so this one query covers all the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
