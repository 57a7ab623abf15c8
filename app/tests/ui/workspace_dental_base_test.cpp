/*
 * Drives the dental base manager through its whole run: the request with its question, the options
 * dialog, and the boxes and repair task that follow a result. Models are picked in the shared
 * scene, a manager method is called, and the outcome is read from the recorded message boxes and
 * the count of stopped tasks. Generation happens on a task thread, so each started task is awaited
 * before its effects are checked. The last case skips generation and passes made-up results
 * straight to the outcome handler.
 */
#include "workspace/DentalBaseDlgMgr.h"
#include "workspace/DentalBaseOptDlg.h"
#include "workspace/RepairDlgMgr.h"

#include "FlowTest.h"
#include "MenuTest.h"
#include "ModalAnswer.h"
#include "MsgAnswers.h"

#include "back/TaskEdit.h"
#include "back/TaskMgr.h"

#include <QTest>

#include <mutex>
#include <vector>

using menutest::fittedBox;
using scenetest::gm;

namespace {

DentalBaseDlgMgr& bases() { return *Singleton<DentalBaseDlgMgr>::instance(); }

const QString question = "Drain holes or supports will be deleted when generating base. Continue?";
// The trailing space counts, as the tests compare the whole text.
const QString flat = "Flat base detected. Selected model(s) do not need bases to be generated. ";
const QString success = "Successfully generated base.";

// The models each editing task holds as it starts, on the task thread.
class StartedModels : public QObject {
public:
    StartedModels()
    {
        // The direct connection runs the slot in the emitting thread at the moment of the signal,
        // so the list is read before the task goes on. A queued slot could see it after the task
        // had changed it.
        connect(
            Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, this,
            [this](TaskBase* task) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Tasks that are not a TaskEdit hold no model list and are passed over.
                if (auto* edit = dynamic_cast<TaskEdit*>(task))
                    m_models.push_back(edit->models());
            },
            Qt::DirectConnection);
    }
    std::vector<graph::ModelPtrs> models()
    {
        // The copy is made under the lock, so the caller can read it while the task thread adds
        // more.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_models;
    }

private:
    std::mutex m_mutex;
    std::vector<graph::ModelPtrs> m_models;
};

QStringList texts(const MsgAnswers& answers)
{
    QStringList out;
    for (const auto& b : answers.boxes())
        out << b.text;
    return out;
}

} // namespace

// The question comes for supports or drain holes only; any answer but Yes
// starts nothing. A busy task thread silently drops the request.
SCENE_TEST(DentalBaseDlgMgr, AsksBeforeDroppingSupportsAndHoles)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({fittedBox("supported", 0, false, true), fittedBox("holed", 20, true, false),
                          fittedBox("plain", 40, false, false)});
    tasktest::TaskWatch watch;
    // The answer is a button index: 0 is Yes, 1 is No, and 2 lies past the last button, which
    // stands for closing the box.
    const struct {
        const char* pick;
        int answer;
        bool asked, started;
    } cases[] = {
        {"supported", 1, true, false}, {"supported", 2, true, false}, {"holed", 1, true, false},
        {"holed", 2, true, false},     {"plain", 1, false, true},
    };
    for (const auto& c : cases) {
        // Models come in picked, so the selection is emptied first to leave just the one named by
        // the row.
        gm().clearPickedModel();
        gm().toggleModel(c.pick, true);
        // The stop count runs on through all rows, so each row compares with its own starting
        // value.
        const int stops = watch.stops;
        MsgAnswers answers({c.answer});
        EXPECT_EQ(bases().startDentalBase(), c.started) << c.pick << " " << c.answer;
        const QStringList shown = texts(answers);
        EXPECT_EQ(!shown.isEmpty() && shown.first() == question, c.asked) << c.pick << " " << c.answer;
        if (c.asked) {
            EXPECT_EQ(answers.boxes().first().title, "Information");
            EXPECT_EQ(answers.boxes().first().buttons, QStringList({"Yes", "No"}));
        }
        if (c.started) {
            ASSERT_TRUE(watch.awaitStops(stops + 1));
        }
        // Also holds for the refused rows: had one of them started a task that already stopped,
        // the count would be one too high.
        EXPECT_EQ(watch.stops, stops + (c.started ? 1 : 0)) << c.pick;
    }

    MsgAnswers answers;
    flowtest::HoldTask hold;
    const int stops = watch.stops;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    gm().clearPickedModel();
    // This model started without a question above, so a refusal here can come only from the held
    // thread.
    gm().toggleModel("plain", true);
    EXPECT_FALSE(bases().startDentalBase());
    EXPECT_TRUE(answers.boxes().isEmpty()) << "busy shows nothing";
    hold.release();
    // The held task is a local object, so its stop is awaited before it goes out of scope.
    ASSERT_TRUE(watch.awaitStops(stops + 1));
}

// OK of the options dialog starts the generation; a model standing on a
// flat face, and an SLC model, need no base.
SCENE_TEST(DentalBaseDlgMgr, FlatModelsNeedNoBase)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 0, 0, "cube"), scenetest::slcSquare("slc")});
    DentalBaseOptDlg dlg;
    bases().setOptDlg(&dlg);
    tasktest::TaskWatch watch;
    for (const char* pick : {"cube", "slc"}) {
        gm().clearPickedModel();
        gm().toggleModel(pick, true);
        const int stops = watch.stops;
        MsgAnswers answers;
        // Set up before exec(), because the dialog has to be answered while that call is running.
        ModalAnswer ok([&](QWidget*) { QTest::mouseClick(dlg.okButton(), Qt::LeftButton); });
        bases().exec();
        ASSERT_TRUE(watch.awaitStops(stops + 1)) << pick;
        // The box may come after the task's stop, so it gets a wait of its own.
        ASSERT_TRUE(flowtest::waitFor([&] { return !answers.boxes().isEmpty(); })) << pick;
        EXPECT_EQ(texts(answers), QStringList{flat}) << pick;
        EXPECT_EQ(gm().getModelCnt(), 2);
    }
}

// The outcome: success alone, or success with the repair question, whose
// "Repair" hands exactly the flagged models, in result order, to repair.
SCENE_TEST(DentalBaseDlgMgr, OutcomeAndRepairOfFlaggedModels)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const graph::ModelPtrs models = {scenetest::box(10, 0, 0, "a"), scenetest::box(10, 20, 0, "b"),
                                     scenetest::box(10, 40, 0, "c")};
    scenetest::addModels(models);
    tasktest::TaskWatch watch;
    StartedModels started;
    {
        MsgAnswers answers;
        bases().onDentalBaseGenerated(models, {false, false, false});
        EXPECT_EQ(texts(answers), QStringList{success});
        // Empty results give the flat text. The recorder still holds the success box from the call
        // before, hence mid(1).
        bases().onDentalBaseGenerated({}, {});
        EXPECT_EQ(texts(answers).mid(1), QStringList{flat});
    }
    for (int answer : {1, 2}) {
        MsgAnswers answers({answer});
        bases().onDentalBaseGenerated(models, {true, false, true});
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, success + "\nError repairing model, please try again.");
        EXPECT_EQ(answers.boxes()[0].buttons, QStringList({"Repair", "Ignore"}));
    }
    EXPECT_EQ(watch.stops, 0) << "Ignore and closing start nothing";

    MsgAnswers answers({0});
    bases().onDentalBaseGenerated(models, {true, false, true});
    ASSERT_TRUE(watch.awaitStops(1));
    // Exactly one editing task has started since the recorder was made, so the answers 1 and 2
    // above started none either.
    ASSERT_EQ(started.models().size(), 1u);
    // Flags match models by index: true, false, true picks 0 and 2, so "a" and "c" go to repair
    // and "b" stays out.
    EXPECT_EQ(started.models()[0], (graph::ModelPtrs{models[0], models[2]}));
}
