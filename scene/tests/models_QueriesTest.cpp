// The model manager's questions about the scene: the shown sliced-file
// preview, lists and counts, material slots, estimates and sliced results.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelLoader.h"
#include "ModelManagerImpl.h"
#include "TestMeshes.h"
#include "TestParts.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"
#include "graph/SvgModel.h"
#include "graph/TimeConsume.h"
#include "preview_Fixtures.h"

using graph::ModelPtr;
using graph::ModelPtrs;
using graph::PrinterType;
using graph::SliceModelInfo;
using graph::TimeParam;
using zrmesh::Vector3;

namespace {

// One scene serves the whole process. The manager under test reads and changes this same object,
// so a model added through here shows up in its answers.
graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

// Every case starts and ends with an empty scene without a preview.
class ModelQueries : public ::testing::Test {
protected:
    // Clearing before each case as well as after it also covers models that other tests in the
    // same process left behind.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Models and the sliced-file preview are cleared by separate calls, and neither stands in for
    // the other. The redraw state is reset last, so nothing raised while clearing carries over
    // into a case that checks it.
    static void clear()
    {
        scene()->clearModel();
        scene()->clearGcodeModel();
        scene()->needRerender(graph::UPDATE_NONE);
    }

    // The footprint is 10 x 10 mm on z = 0, so with the default top the box holds 1000 mm3, which
    // the volume query reports as 1.0. A different top changes only the height and with it the
    // number of layers.
    static std::shared_ptr<graph::MeshModel> box(float top = 10.0f)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, top)));
        model->calcVolume();
        return model;
    }
    // Returning the model lets a case build and add it in one expression. The shared handle also
    // keeps a model usable after it has left the scene.
    static ModelPtr add(const ModelPtr& model)
    {
        scene()->addModel(model);
        return model;
    }
    // Shows a sliced file of three 1 cm2 layers, 0.05 mm high.
    static graph::SvgModel* showPreview(const std::string& volume = "7.25")
    {
        graph::SvgModel* preview = graph::ModelLoader::getSvgModel(
            toolpathtest::writeFile("shown.svgx", previewtest::svgx(3, volume)), nullptr, nullptr);
        scene()->addGcodeModel(preview);
        return preview;
    }

    graph::ModelManagerImpl m_manager;
};

// With nothing shown the getters answer zero or empty, except for the current layer, which is -1,
// and the vague layer, which is 1. Callers can thus ask without first checking for a preview.
TEST_F(ModelQueries, PreviewAccessorsWithoutPreview)
{
    EXPECT_EQ(m_manager.getGcodeLayerCount(), 0);
    EXPECT_EQ(m_manager.getGcodeLayerHeight(), 0.0f);
    EXPECT_TRUE(m_manager.getGcodeFilePath().isEmpty());
    EXPECT_EQ(m_manager.getGcodeCurrentLayer(), -1);
    EXPECT_EQ(m_manager.getGcodeUpperLayer(), 0u);
    EXPECT_EQ(m_manager.getGcodeLowerLayer(), 0u);
    EXPECT_EQ(m_manager.getGcodePrintTime(graph::PRINTER_TYPE_1), 0.0f);
    EXPECT_EQ(m_manager.getGcodePrintMaterial(graph::EXTRUDER_SECOND), 0.0f);
    EXPECT_TRUE(m_manager.getGcodeMaterialName().empty());
    EXPECT_EQ(m_manager.getVagueLayer(), 1u);
    // The setters have nothing to act on.
    m_manager.setGcodeUpperLayer(4);
    m_manager.setGcodeLowerLayer(2);
    m_manager.setVagueLayer(3);
    m_manager.setGcodeCurrentLayer(1);
    // Reading back shows that the values set above were dropped and not stored in the manager.
    EXPECT_EQ(m_manager.getGcodeUpperLayer(), 0u);
    EXPECT_EQ(m_manager.getVagueLayer(), 1u);
}

TEST_F(ModelQueries, PreviewAccessorsReadAndSetTheShownPreview)
{
    graph::SvgModel* preview = showPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(m_manager.getGcodeLayerCount(), 3);
    EXPECT_FLOAT_EQ(m_manager.getGcodeLayerHeight(), 0.05f);
    EXPECT_EQ(m_manager.getGcodeFilePath().toStdString(), preview->getFileName());
    EXPECT_EQ(m_manager.getGcodeCurrentLayer(), -1);
    // The range starts as wide as the file: the upper layer equals the layer count, 3, and the
    // lower one is 0.
    EXPECT_EQ(m_manager.getGcodeUpperLayer(), 3u);
    EXPECT_EQ(m_manager.getGcodeLowerLayer(), 0u);
    for (PrinterType type : {graph::PRINTER_TYPE_0, graph::PRINTER_TYPE_1, graph::PRINTER_TYPE_5}) {
        EXPECT_EQ(m_manager.getGcodePrintTime(type), preview->getTimeConsume(type)) << type;
    }
    // 0.1 x 0.05 mm x three layers of 1 cm2, whatever slot is asked.
    EXPECT_FLOAT_EQ(m_manager.getGcodePrintMaterial(graph::EXTRUDER_FIRST), 0.015f);
    EXPECT_FLOAT_EQ(m_manager.getGcodePrintMaterial(graph::EXTRUDER_NONE), 0.015f);
    EXPECT_EQ(m_manager.getGcodeMaterialName(), "Modell grün");
    EXPECT_EQ(m_manager.getVagueLayer(), 1u);

    // The layer is kept as a size_t and is not clamped to the file's three layers, so -1 wraps
    // round to the largest value.
    m_manager.setGcodeUpperLayer(-1);
    EXPECT_EQ(m_manager.getGcodeUpperLayer(), std::numeric_limits<size_t>::max());
    m_manager.setGcodeLowerLayer(2);
    // Read from the preview itself, which shows that the manager passes the value on to it.
    EXPECT_EQ(preview->getLowerLayer(), 2u);
    m_manager.setVagueLayer(4);
    EXPECT_EQ(m_manager.getVagueLayer(), 4u);
    // The current layer does not apply to a sliced-file preview: setting it changes nothing and
    // the getter stays at -1.
    m_manager.setGcodeCurrentLayer(2);
    EXPECT_EQ(m_manager.getGcodeCurrentLayer(), -1);
}

TEST_F(ModelQueries, ExtensionListsInOrder)
{
    // Whole lists are compared, so an extension that is added, dropped or moved fails the row. The
    // joined list in the message tells which row it was.
    const struct {
        QStringList got;
        QStringList want;
    } cases[] = {
        {m_manager.getSupprotedMeshExt(), {"stl", "obj", "3mf"}},
        {m_manager.getSupprotedGcodeExt(), {"g"}},
        {m_manager.getSupprotedGcodeExtEx(), {"gx"}},
        {m_manager.getSupprotedDlpExt(), {"svgx"}},
        {m_manager.getSupportedSlcExt(), {"slc"}},
        {m_manager.getSupprotedX3GExt(), {"x3g"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.want.join(",").toStdString();
    }
}

// The two slot queries treat a model without a slot differently. isExtruderUsed counts it as using
// the second slot, while getExtruderTypeMesh does not list it there and returns it only for
// EXTRUDER_NONE.
TEST_F(ModelQueries, UnassignedModelCountsAsSlotTwo)
{
    EXPECT_FALSE(m_manager.isExtruderUsed(graph::EXTRUDER_SECOND)) << "empty scene";
    ModelPtr only = add(box());
    EXPECT_TRUE(m_manager.isExtruderUsed(graph::EXTRUDER_SECOND));
    EXPECT_TRUE(m_manager.isExtruderUsed(graph::EXTRUDER_NONE));
    EXPECT_FALSE(m_manager.isExtruderUsed(graph::EXTRUDER_FIRST));
    EXPECT_TRUE(m_manager.getExtruderTypeMesh(graph::EXTRUDER_SECOND).empty());
    EXPECT_EQ(m_manager.getExtruderTypeMesh(graph::EXTRUDER_NONE), ModelPtrs{only});
    EXPECT_EQ(m_manager.getMeshExtruder(only), graph::EXTRUDER_NONE);
    EXPECT_EQ(m_manager.getMeshExtruder(nullptr), graph::EXTRUDER_NONE);
}

// The scene holds an unassigned mesh, a mesh with a hole in the first slot and a slc model in the
// second, so each query has something to pick and something to pass over.
TEST_F(ModelQueries, ListsAndSlotsOverOneScene)
{
    ModelPtr plain = add(box());
    ModelPtr drilled = add(box());
    auto hole = std::make_shared<testpart::FakeHole>();
    drilled->addHole(hole);
    drilled->setExtruder(graph::EXTRUDER_FIRST);
    ModelPtr slc = add(std::make_shared<graph::SlcModel>());
    slc->setExtruder(graph::EXTRUDER_SECOND);

    EXPECT_EQ(m_manager.getExtruderTypeMesh(graph::EXTRUDER_FIRST), ModelPtrs{drilled});
    EXPECT_EQ(m_manager.getExtruderTypeMesh(graph::EXTRUDER_SECOND), ModelPtrs{slc});
    // EXTRUDER_NONE works as "any slot" here: it returns assigned models too, in the order they
    // were added, and not just the unassigned one.
    EXPECT_EQ(m_manager.getExtruderTypeMesh(graph::EXTRUDER_NONE), (ModelPtrs{plain, drilled, slc}));
    EXPECT_TRUE(m_manager.isExtruderUsed(graph::EXTRUDER_FIRST));
    EXPECT_EQ(m_manager.getHoleModels(), ModelPtrs{drilled});
    EXPECT_EQ(m_manager.getSlcModel(), ModelPtrs{slc});

    // Type 1 is a slc model and 0 a mesh. A null model also gives 0, so the type alone does not
    // prove that there is a model.
    const struct {
        ModelPtr model;
        int type, holes;
    } counts[] = {{plain, 0, 0}, {drilled, 0, 1}, {slc, 1, 0}, {nullptr, 0, 0}};
    for (const auto& c : counts) {
        EXPECT_EQ(m_manager.getModelType(c.model), c.type);
        EXPECT_EQ(m_manager.getHoleCount(c.model), c.holes);
    }

    // A changed slot asks for a redraw, an unchanged one does not.
    scene()->needRerender(graph::UPDATE_NONE);
    EXPECT_TRUE(m_manager.setMeshExtruder(plain, graph::EXTRUDER_FIRST));
    EXPECT_EQ(m_manager.getMeshExtruder(plain), graph::EXTRUDER_FIRST);
    // The change above left a redraw pending. Unless it is reset, the next call would return true
    // even though the slot stays the same.
    scene()->needRerender(graph::UPDATE_NONE);
    EXPECT_FALSE(m_manager.setMeshExtruder(plain, graph::EXTRUDER_FIRST));
    EXPECT_FALSE(m_manager.setMeshExtruder(nullptr, graph::EXTRUDER_SECOND));
    // The result follows the scene's redraw state and not only what the call itself did. A null
    // model has no slot to change, yet with a redraw already pending the answer is true, where the
    // same call returned false just before.
    scene()->needRerender(graph::UPDATE_MODEL);
    EXPECT_TRUE(m_manager.setMeshExtruder(nullptr, graph::EXTRUDER_SECOND));

    // The result is 0 for a model in the scene, for null and for one already removed, so it cannot
    // tell whether anything was taken out. The scene's own list is checked for that.
    EXPECT_EQ(m_manager.removeMesh(drilled), 0);
    EXPECT_EQ(m_manager.removeMesh(nullptr), 0);
    EXPECT_EQ(m_manager.removeMesh(drilled), 0) << "no longer in the scene";
    EXPECT_EQ(scene()->getModel(), (ModelPtrs{plain, slc}));
    EXPECT_TRUE(m_manager.getHoleModels().empty());
}

// Makes one piece for each kind given. The pieces share the same 1 x 1 x 2 mm box, since the
// counts depend on the type of a piece and not on its shape.
std::shared_ptr<graph::Support> supportOf(const std::vector<support::SupportMeshType>& kinds)
{
    std::vector<support::MeshTypeInfo> pieces;
    for (support::SupportMeshType kind : kinds) {
        support::MeshTypeInfo piece;
        piece.type = kind;
        piece.mesh = testmesh::box(Vector3(-0.5f, -0.5f, -2), Vector3(0.5f, 0.5f, 0));
        pieces.push_back(piece);
    }
    auto s = std::make_shared<graph::Support>();
    s->convertMeshInfo(pieces);
    return s;
}

TEST_F(ModelQueries, SupportPartCountsTakeTheRaftOnce)
{
    ModelPtr model = box();
    model->addSupport(supportOf({support::MESH_TOP_TIP, support::MESH_POST, support::MESH_BOTTOM_TIP}));
    model->addSupport(supportOf({support::MESH_TOP_BALL, support::MESH_BASE, support::MESH_SPHERE}));
    EXPECT_EQ(m_manager.getSupportCount(model), 2);

    int tips = -1, bottomTips = -1, others = -1;
    m_manager.getSupportPartCount(tips, bottomTips, others, model);
    // The top tip and the top ball both count as tips, which gives 2. The bottom tip stands alone,
    // and post, base and sphere fall under the others, which gives 3.
    EXPECT_EQ(tips, 2);
    EXPECT_EQ(bottomTips, 1);
    EXPECT_EQ(others, 3);

    // The raft belongs to the model and not to a support. With two supports it therefore adds one
    // to the others, from 3 to 4, and not one for each support.
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-1, -1, -3), Vector3(11, 11, -2)));
    model->setSupportRaft(raft);
    m_manager.getSupportPartCount(tips, bottomTips, others, model);
    EXPECT_EQ(tips, 2);
    EXPECT_EQ(bottomTips, 1);
    EXPECT_EQ(others, 4);

    // Starting from -1 shows that a null model has zeros written to the outputs and does not leave
    // them as they were.
    tips = bottomTips = others = -1;
    m_manager.getSupportPartCount(tips, bottomTips, others, nullptr);
    EXPECT_EQ(tips + bottomTips + others, 0);
    EXPECT_EQ(tips, 0);
    EXPECT_EQ(m_manager.getSupportCount(nullptr), 0);
}

// The shown name is the file name with its number in brackets, so "Zahn ü.stl" with 3 becomes
// "Zahn ü.stl(3)". The umlaut checks that the text is carried over as UTF-8.
TEST_F(ModelQueries, ModelInfoGivesShownNameAndPick)
{
    ModelPtr model = box();
    scene()->setModelFileInfo(model, "Zahn ü.stl", 3);
    QString name;
    // Starts as true so that the false expected below must have been written by the call.
    bool picked = true;
    m_manager.getModelInfo(model, name, picked);
    EXPECT_EQ(name, QString::fromUtf8("Zahn ü.stl(3)"));
    EXPECT_FALSE(picked);
    model->resetStatus(graph::RENDER_STATUS_PICKED);
    m_manager.getModelInfo(model, name, picked);
    EXPECT_TRUE(picked);
    // The name and the pick still hold the previous answer here, so a null model has to overwrite
    // both.
    m_manager.getModelInfo(nullptr, name, picked);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(picked);
}

// Volumes of the models add up, 1000 mm3 counting as 1.0. Once a sliced file is shown its own
// volume replaces the sum, although both boxes are still in the scene.
TEST_F(ModelQueries, VolumeOfModelsOrOfTheShownFile)
{
    EXPECT_EQ(m_manager.getModelVolume(), 0.0f);
    add(box());
    EXPECT_NEAR(m_manager.getModelVolume(), 1.0f, 1e-5f);
    add(box());
    EXPECT_NEAR(m_manager.getModelVolume(), 2.0f, 1e-5f);
    ASSERT_NE(showPreview("7.25"), nullptr);
    EXPECT_FLOAT_EQ(m_manager.getModelVolume(), 7.25f) << "the file's own value, unscaled";
}

// Two attach layers at 20 s, three transition layers, then 5 s; 0.05 mm.
TimeParam exposures()
{
    TimeParam param;
    param.attachLayer = 2;
    param.gradualLayer = 3;
    param.layerHeight = 0.05f;
    param.attachExposure = 20.0f;
    param.normalExposure = 5.0f;
    // Mode 0 is the standard mode. SliceModelForwards relies on it, as it compares the manager's
    // estimate with one made from these parameters.
    param.mode = 0;
    return param;
}

TEST_F(ModelQueries, PrintTimeCountsLayersUpToTheTop)
{
    TimeParam param = exposures();
    const PrinterType type = graph::PRINTER_TYPE_1;
    EXPECT_EQ(m_manager.getModelPrintTime(type, param), 0.0f) << "empty scene";

    // The layer count is the top divided by the layer height, rounded up: 10 / 0.05 is 200, 10.01
    // / 0.05 is 200.2 and needs 201, and 0.03 / 0.05 is 0.6 and still needs one layer.
    const struct {
        float top;
        int layers;
    } tops[] = {{10.0f, 200}, {10.01f, 201}, {0.05f, 1}, {0.03f, 1}};
    for (const auto& c : tops) {
        SCOPED_TRACE(c.top);
        // Boxes of earlier rows would otherwise stay in the scene and have a part in this row's
        // estimate.
        scene()->clearModel();
        add(box(c.top));
        // The expected time comes from the same calculation with the layer count given, so the
        // case fixes the count and not the timing formula.
        EXPECT_EQ(m_manager.getModelPrintTime(type, param), graph::TimeConsume::calcTimeConsume(c.layers, type, param));
    }

    // A layer height from an edited profile that gives no layer count.
    for (float height : {0.0f, -0.05f, std::nanf(""), 1e-30f}) {
        SCOPED_TRACE(height);
        // The 0.03 mm box of the last row is still in the scene, so the zero comes from the height
        // alone. With 1e-30 the quotient is about 3e28, far beyond an int, and converting that or
        // a NaN to an integer is undefined.
        param.layerHeight = height;
        EXPECT_EQ(m_manager.getModelPrintTime(type, param), 0.0f);
    }
}

TEST_F(ModelQueries, PrintTimeOfAModelBelowThePlatformIsZero)
{
    ModelPtr sunk = add(box());
    // The box now reaches from z = -20 to -10. Its top divided by the layer height would be -200
    // layers, and the answer has to be zero and not a negative time.
    sunk->translate(Vector3(0, 0, -20));
    TimeParam param;
    // A usable height is set so that the zero can only come from the model's position.
    param.layerHeight = 0.05f;
    EXPECT_EQ(m_manager.getModelPrintTime(graph::PRINTER_TYPE_0, param), 0.0f);
}

// Answers with whatever a case puts into info and answer, and remembers the layer last asked for.
// The two images differ in size, 2 x 3 and 4 x 5, so a case can tell which call filled its image.
class FakeSliceModel : public graph::SliceModel {
public:
    SliceModelInfo info;
    bool answer = true;
    unsigned lastLayer = 0;

    void getInfo(SliceModelInfo& out) override { out = info; }
    bool getPreviewImage(QImage& image) override
    {
        image = QImage(2, 3, QImage::Format_RGB32);
        // The image is filled even when the answer is false, so callers have to go by the result.
        return answer;
    }
    bool getLayerData(graph::SliceModelLayerData& data, unsigned layer) override
    {
        lastLayer = layer;
        data.image = QImage(4, 5, QImage::Format_RGB32);
        return answer;
    }
};

TEST_F(ModelQueries, SliceModelForwards)
{
    auto slice = std::make_shared<FakeSliceModel>();
    // These values match exposures(), and the print time stays at its default of 0, which the
    // manager takes as not given.
    slice->info.layerHeight = 0.05f;
    slice->info.normalExposure = 5.0f;
    slice->info.attachExposure = 20.0f;
    slice->info.layerCount = 10;
    slice->info.attachLayerCount = 2;
    slice->info.gradualLayerCount = 3;

    // No print time given: estimated with the standard mode, which for
    // printer type 1 takes 6.36 s a layer.
    SliceModelInfo info;
    m_manager.getSliceModelInfo(slice, graph::PRINTER_TYPE_1, info);
    const TimeParam param = exposures();
    const float expected = graph::TimeConsume::calcTimeConsume(10, graph::PRINTER_TYPE_1, param);
    EXPECT_EQ(info.printTime, static_cast<int>(expected));
    // Ten layers at 6.36 s make 63.6 s and the exposures add the rest. The fraction is cut off by
    // the cast, not rounded.
    EXPECT_EQ(info.printTime, 173);
    EXPECT_EQ(info.layerCount, 10);

    slice->info.printTime = 4321;
    m_manager.getSliceModelInfo(slice, graph::PRINTER_TYPE_1, info);
    EXPECT_EQ(info.printTime, 4321) << "a given time is kept";

    EXPECT_EQ(m_manager.getSliceLayerCount(slice), 10);
    graph::SliceModelLayerData layer;
    EXPECT_TRUE(m_manager.getSliceLayerImage(slice, 7, layer));
    EXPECT_EQ(slice->lastLayer, 7u);
    EXPECT_EQ(layer.image.width(), 4);
    QImage image;
    EXPECT_TRUE(m_manager.getSlicePreviewImage(slice, image));
    EXPECT_EQ(image.height(), 3);
    slice->answer = false;
    EXPECT_FALSE(m_manager.getSlicePreviewImage(slice, image));
    EXPECT_FALSE(m_manager.getSliceLayerImage(slice, 1, layer));

    // A null result gives nothing and leaves the record alone.
    SliceModelInfo untouched;
    // The 99 is a marker: it would be lost if the call filled or reset the record for a null
    // result.
    untouched.layerCount = 99;
    m_manager.getSliceModelInfo(nullptr, graph::PRINTER_TYPE_1, untouched);
    EXPECT_EQ(untouched.layerCount, 99);
    EXPECT_EQ(untouched.printTime, 0);
    EXPECT_EQ(m_manager.getSliceLayerCount(nullptr), 0);
    EXPECT_FALSE(m_manager.getSliceLayerImage(nullptr, 0, layer));
    EXPECT_FALSE(m_manager.getSlicePreviewImage(nullptr, image));
}

} // namespace
