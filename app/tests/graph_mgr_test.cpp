// The scene front: construction, its types, colours and signals, and the
// operations the windows call on the GUI thread.
#include "GraphFixtures.h"

#include "back/PathMgr.h"

#include "graph/BaseFrame.h"
#include "graph/ModelManager.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SliceModel.h"
#include "graph/TimeConsume.h"

#include <QDir>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace graphtest;

namespace {

// Checks what the front takes from the settings at its first use, and the names, signals and
// colours the windows rely on. The front is a singleton built once in a process, so the first part
// runs in a child process: the parent test writes the settings and an environment variable, and
// the child compares the scene, the UI state and the printer's table row. The other test connects
// by signature text to a small receiver, so a changed type name or signal fails here at run time.
graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

// Starts at methodOffset, so signals inherited from QObject are left out, and keeps the
// meta-object's order, which the comparison with the full list depends on.
QStringList signalNames(const QMetaObject& mo)
{
    QStringList names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(mo.method(i).methodSignature());
    }
    return names;
}

// String connections find slots through the meta-object, so this class needs Q_OBJECT and the moc
// file included at the end.
class Receiver : public QObject {
    Q_OBJECT
public:
    int loaded = 0;
    int updated = 0;
public slots:
    // Adds up models, not signals: two boxes give 2 whether they arrive together or singly.
    void onLoaded(graph::ModelPtrs models) { loaded += int(models.size()); }
    void onUpdated() { ++updated; }
};

} // namespace

// The first use builds the user folders and the state from the settings: the
// scene's frame is the stored printer model's. A box at x = 80 mm fits model
// 12 and is out of model 4's frame; a listener of projEdited already reads
// the new verdict.
GRAPH_CHILD_TEST(GraphMgrChild, FirstUseTakesTheStoredPrinter)
{
    const QString userDir = QDir::homePath() + "/.Sorrelvaunt";
    const int machine = qEnvironmentVariableIntValue("SV_MACHINE");
    // Has to come before gm(): only a folder missing now shows that the first use made it.
    EXPECT_EQ(QDir(userDir + "/slice_profile").exists(), false);
    GraphMgr& g = gm();
    EXPECT_TRUE(QDir(Singleton<PathMgr>::instance()->sliceProfileDir()).exists());
    EXPECT_EQ(ui().machineId(), machine);
    const DatMachine& row = *ui().machine();
    graph::BaseFrame* frame = scene()->getBaseFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameSize().x, row.frameSize[0]);
    EXPECT_EQ(frame->getFrameSize().y, row.frameSize[1]);
    EXPECT_EQ(frame->getFrameSize().z, row.frameSize[2]);
    EXPECT_EQ(frame->platHoles().size(), row.platHoles.size());

    // Starts as PRINTABLE, so for model 4 the out-of-frame verdict can only come from the
    // listener, which reads the UI state while projEdited is being sent.
    graph::PrintableType seen = graph::PRINTABLE;
    QObject listener;
    QObject::connect(&g, &GraphMgr::projEdited, &listener, [&] { seen = ui().printableType(); });
    addModels({box(10, 80, 0)});
    EXPECT_EQ(seen, machine == 12 ? graph::PRINTABLE : graph::PRINTABLE_OUT_OF_FRAME);
    EXPECT_EQ(ui().printableType(), seen);
}

TEST(GraphMgr, FirstUseTakesTheStoredPrinter)
{
    // Each model needs a process of its own, with its settings written before the child builds the
    // front.
    for (int machine : {12, 4}) {
        SCOPED_TRACE(machine);
        EXPECT_TRUE(runGraphChild("GraphMgrChild.FirstUseTakesTheStoredPrinter", [&](StartupChild& child) {
            writeSettings(child, machine);
            child.setEnv("SV_MACHINE", QString::number(machine));
        }));
    }
}

// Each type travels under its alias and its declared name; string
// connections use the declared names.
GRAPH_TEST(GraphMgr, TypesSignalsAndColours)
{
    GraphMgr& g = gm();
    const std::pair<const char*, int> types[] = {
        {"ModelPtr", qMetaTypeId<graph::ModelPtr>()},
        {"graph::ModelPtr", qMetaTypeId<graph::ModelPtr>()},
        {"GcodeId", qMetaTypeId<graph::GcodeId>()},
        {"graph::GcodeId", qMetaTypeId<graph::GcodeId>()},
        {"ProjectPtr", qMetaTypeId<graph::ProjectPtr>()},
        {"graph::ProjectPtr", qMetaTypeId<graph::ProjectPtr>()},
        {"ModelPtrs", qMetaTypeId<graph::ModelPtrs>()},
        {"graph::ModelPtrs", qMetaTypeId<graph::ModelPtrs>()},
        {"ModelPtrsList", qMetaTypeId<std::vector<graph::ModelPtrs>>()},
        {"std::vector<graph::ModelPtrs>", qMetaTypeId<std::vector<graph::ModelPtrs>>()},
        {"SupportPtrs", qMetaTypeId<graph::SupportPtrs>()},
        {"graph::SupportPtrs", qMetaTypeId<graph::SupportPtrs>()},
        {"SupportRaftPtrs", qMetaTypeId<graph::SupportRaftPtrs>()},
        {"graph::SupportRaftPtrs", qMetaTypeId<graph::SupportRaftPtrs>()},
        {"vector3s_t", qMetaTypeId<std::vector<zrmesh::Vector3>>()},
        {"std::vector<zrmesh::Vector3>", qMetaTypeId<std::vector<zrmesh::Vector3>>()},
        {"vector<bool>", qMetaTypeId<std::vector<bool>>()},
        {"std::vector<bool>", qMetaTypeId<std::vector<bool>>()},
        {"ModelMatrixPairs", qMetaTypeId<graph::ModelMatrixPairs>()},
        {"graph::ModelMatrixPairs", qMetaTypeId<graph::ModelMatrixPairs>()},
        {"graph::LayoutType", qMetaTypeId<graph::LayoutType>()},
        {"graph::PrintableType", qMetaTypeId<graph::PrintableType>()},
        {"SliceModelPtr", qMetaTypeId<graph::SliceModelPtr>()},
        {"graph::SliceModelPtr", qMetaTypeId<graph::SliceModelPtr>()},
        {"MeshCheck", qMetaTypeId<graph::MeshCheck>()},
        {"graph::MeshCheck", qMetaTypeId<graph::MeshCheck>()},
    };
    // type() looks the name up at run time and gives 0 for one that was never registered, which
    // matches no valid id.
    for (const auto& t : types)
        EXPECT_EQ(QMetaType::type(t.first), t.second) << t.first;

    Receiver r;
    // A string connection whose signatures do not match still compiles and only returns false at
    // run time, so the result of each is checked.
    EXPECT_TRUE(QObject::connect(&g, SIGNAL(modelLoaded(graph::ModelPtrs)), &r, SLOT(onLoaded(graph::ModelPtrs))));
    EXPECT_TRUE(QObject::connect(&g, SIGNAL(sceneUpdated()), &r, SLOT(onUpdated())));
    EXPECT_TRUE(QObject::connect(&g, SIGNAL(gcodeLoaded()), &r, SLOT(onUpdated())));
    addModels({box(10, 0, 0), box(10, 20, 0)});
    EXPECT_EQ(r.loaded, 2);
    EXPECT_GE(r.updated, 1);

    // The public signals in the meta-object's order.
    QStringList publicSignals;
    for (const QString& s : signalNames(GraphMgr::staticMetaObject)) {
        // Names with a leading underscore, such as _modelLoaded, carry worker results to the
        // front's own slots and are left out.
        if (!s.startsWith('_'))
            publicSignals << s;
    }
    // Order counts as well as spelling, so a new public signal belongs in this list at the place
    // of its declaration.
    EXPECT_EQ(publicSignals,
              (QStringList{"bracketChanged()", "cutPosChanged()",
                           "dentalBaseGenerated(graph::ModelPtrs,std::vector<bool>)", "gcodeLoaded()",
                           "modelLoaded(graph::ModelPtrs)", "modelRepaired()", "modelExtractShelled()",
                           "modelCntChanged()", "pickedModelChanged()", "pickedModelMoved()", "pickedModelRotated()",
                           "pickedModelScaled()", "pickedSupportChanged()", "projEdited()", "projLoaded()",
                           "projStateUpdated()", "sceneUpdated()", "undoRedoEdit()", "holeCntChanged()",
                           "supportCntChanged()", "screenPosChanged()", "sceneModelChanged()",
                           "sliceModelLoaded(graph::SliceModelPtr,QString)", "noRoomOnPlatform(QStringList)",
                           "modelChecked(graph::ModelPtrs)"}));

    // Truncated toward zero: 0.3 * 255 = 76.5 gives 76.
    EXPECT_EQ(g.getModelColor(graph::EXTRUDER_SECOND), QColor(127, 127, 127, 255));
    EXPECT_EQ(g.getModelColor(graph::EXTRUDER_FIRST), QColor(0, 76, 63, 255));
    // Either name finds the object.
    EXPECT_EQ(qobject_cast<GraphMgr*>(static_cast<QObject*>(&g)), &g);
    // A cast across to the other base works only while Singleton<GraphMgr> is a public base. &g is
    // converted to that base too, so the addresses agree wherever it lies in the object.
    EXPECT_EQ(dynamic_cast<Singleton<GraphMgr>*>(static_cast<QObject*>(&g)), &g);
}

#include "graph_mgr_test.moc"
