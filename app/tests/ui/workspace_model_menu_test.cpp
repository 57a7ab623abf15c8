/*
 * Drives the model context menu and the support editing dialog the way a user would, with key
 * presses, clicks and spin box values, then checks the scene and the supports. Since exec() holds
 * the caller until the window closes, each answer is arranged beforehand: a timer for the menu, a
 * ModalAnswer for the dialog it opens, a run hook for the support dialog. The support cases first
 * hang picked supports on a model, and the dialog then works on that selection.
 */
#include "workspace/DentalBaseDlgMgr.h"
#include "workspace/DentalBaseOptDlg.h"
#include "workspace/ModelSubMenu.h"
#include "workspace/SupportEditDlg.h"

#include "ModalAnswer.h"
#include "SceneChild.h"

#include "back/ConfigMgr.h"
#include "back/CustomSupSlnMgr.h"
#include "back/UiStateMgr.h"

#include "graph/PickContainer.h"
#include "graph/Singleton.h"
#include "graph/Support.h"

#include <QCursor>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace scenetest;

namespace {

// Runs the menu, and once it shows, the answer, from a zero-time timer.
void runMenu(ModelSubMenu& menu, const std::function<void(ModelSubMenu&)>& answer)
{
    bool answered = false;
    // The timer has to be armed before exec(), which returns once the menu has closed; the
    // callback fires inside the menu's own event loop. Capturing locals by reference works because
    // this function is still waiting in exec() at that time.
    QTimer::singleShot(0, &menu, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
        answered = true;
        answer(menu);
    });
    menu.exec();
    // Without this check a menu that closed before the timer fired would skip every expectation
    // inside the answer and still pass.
    EXPECT_TRUE(answered);
}

void choose(ModelSubMenu& menu, QAction* action)
{
    // Return triggers the active action, so it must be set first. Triggering also closes the menu,
    // which lets exec() in runMenu return.
    menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Return);
}

graph::PickContainer* picks() { return graph::Singleton<graph::PickContainer>::instance(); }

// A support of that shape hung on the model; with a tip it touches the
// model at its top and stands on the platform, else it joins two other
// supports and touches neither.
graph::SupportPtr hangSupport(const graph::ModelPtr& model, const support::SupportStructureParam& shape, bool tip)
{
    support::SupportStructure structure;
    structure.data.hasTop = tip;
    structure.data.hasBottom = tip;
    structure.data.points = {zrmesh::Vector3(2, 2, 4), zrmesh::Vector3(2, 2, 0)};
    auto s = std::make_shared<graph::Support>(structure, support::SUPPORT_TYPE_PILLAR, shape);
    s->setParentModel(model);
    model->addSupport(s);
    // Adding mode lets a second support join the first in the selection; the callers rely on two
    // calls leaving two picked. Single mode is put back because the container is shared.
    picks()->setPickMode(graph::PICK_ADD);
    picks()->addSupport(s);
    picks()->setPickMode(graph::PICK_SINGLE);
    return s;
}

} // namespace

SCENE_TEST(ModelSubMenu, ActionsAtTheCursor)
{
    addModels({box(10, 10, 10, "a"), box(10, 40, 10, "b")});
    gm().clearPickedModel();
    gm().toggleModel("a", true);
    ASSERT_EQ(gm().getPickedModelCnt(), 1);
    ModelSubMenu menu(nullptr);
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Duplicate", "Delete", "Generate Base"}));

    QCursor::setPos(200, 150);
    // The position is read back rather than assumed to be (200, 150), as a platform may adjust or
    // ignore a request to move the cursor.
    const QPoint cursor = QCursor::pos();
    runMenu(menu, [&](ModelSubMenu& m) {
        EXPECT_EQ(m.pos(), cursor);
        QTest::keyClick(&m, Qt::Key_Escape);
    });
    EXPECT_EQ(gm().getModelCnt(), 2) << "Escape does nothing";

    runMenu(menu, [](ModelSubMenu& m) { choose(m, m.duplicateAction()); });
    EXPECT_EQ(gm().getModelCnt(), 3);
    EXPECT_EQ(gm().getPickedModelCnt(), 1) << "the copy is the picked model";

    // The copy is still picked here, so the selection is emptied before "b" is toggled. Delete
    // then takes one model, and the count goes from 3 to 2.
    gm().clearPickedModel();
    gm().toggleModel("b", true);
    runMenu(menu, [](ModelSubMenu& m) { choose(m, m.deleteAction()); });
    EXPECT_EQ(gm().getModelCnt(), 2);

    // Generate Base opens the dental base options; cancelled, nothing runs.
    DentalBaseOptDlg options;
    Singleton<DentalBaseDlgMgr>::instance()->setOptDlg(&options);
    // This must exist before the menu runs, because choosing Generate Base opens the options
    // dialog while the menu call is still under way.
    ModalAnswer cancel([&](QWidget*) { QTest::mouseClick(options.cancelButton(), Qt::LeftButton); });
    runMenu(menu, [](ModelSubMenu& m) { choose(m, m.generateBaseAction()); });
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(gm().getModelCnt(), 2);
}

// Differing values show the stored solution's marked; untouched they keep
// each support's own, changed they set all.
SCENE_TEST(SupportEditDlg, DifferingValues)
{
    graph::ModelPtr model = box(10, 0, 0, "m");
    addModels({model});
    support::SupportStructureParam a, b;
    // Tip size and tip type differ while all other values stay at their defaults, so the post
    // diameter is a shared value to compare against.
    a.tipSize = 0.5f;
    b.tipSize = 0.6f;
    a.tipType = 1;
    b.tipType = 2;
    graph::SupportPtr first = hangSupport(model, a, true);
    graph::SupportPtr second = hangSupport(model, b, true);
    ASSERT_EQ(gm().getPickedSupportCnt(), 2);

    SupportEditDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Edit Supports");
    const QString mixed = "mm<different values>";
    struct Case {
        const char* name;
        std::function<void()> edit;
        float firstTip, secondTip;
        int firstType, secondType;
    };
    // The rows run in order on the same dialog and supports, so each starts from what the last one
    // left. The second row sets both types to 1 but leaves the sizes at 0.5 and 0.6; the third
    // therefore still finds mixed sizes, but no mixed type.
    const std::vector<Case> cases = {
        {"untouched", [] {}, 0.5f, 0.6f, 1, 2},
        {"ball tip clicked thrice",
         [&] {
             // Mixed, checked, unchecked, and checked again: never mixed.
             for (Qt::CheckState want : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
                 dlg.ballTipChk()->click();
                 EXPECT_EQ(dlg.ballTipChk()->checkState(), want);
             }
         },
         0.5f, 0.6f, 1, 1},
        {"changed", [&] { dlg.tipDiameterSpin()->setValue(1.25); }, 1.25f, 1.25f, 1, 1},
    };
    for (const Case& c : cases) {
        // The hook acts while exec() is running and uses this row's data by reference, so the
        // previous hook is restored before the next row starts.
        SupportEditDlg::RunHook previous = SupportEditDlg::setRunHook([&] {
            if (first->param().tipSize != second->param().tipSize) {
                EXPECT_EQ(dlg.tipDiameterSpin()->suffix(), mixed) << c.name;
                EXPECT_EQ(dlg.tipDiameterSpin()->value(), SupportEditDlg::getSupportOpt().tipSize) << c.name;
            }
            EXPECT_EQ(dlg.postDiameterSpin()->suffix(), "mm") << c.name << ": shared";
            if (first->param().tipType != second->param().tipType) {
                EXPECT_EQ(dlg.ballTipChk()->checkState(), Qt::PartiallyChecked) << c.name;
            }
            c.edit();
            // The conversion to std::string compares the text; two plain char pointers would be
            // compared by address.
            if (std::string(c.name) == "changed") {
                EXPECT_EQ(dlg.tipDiameterSpin()->suffix(), "mm") << "the marker goes with a change";
            }
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.exec(), QDialog::Accepted) << c.name;
        SupportEditDlg::setRunHook(previous);
        EXPECT_FLOAT_EQ(first->param().tipSize, c.firstTip) << c.name;
        EXPECT_FLOAT_EQ(second->param().tipSize, c.secondTip) << c.name;
        EXPECT_EQ(first->param().tipType, c.firstType) << c.name;
        EXPECT_EQ(second->param().tipType, c.secondType) << c.name;
    }

    // The tip angle in whole degrees, 1 to 60 by 5; the width by font size.
    EXPECT_EQ(dlg.tipAngleSpin()->decimals(), 0);
    EXPECT_EQ(dlg.tipAngleSpin()->singleStep(), 5);
    EXPECT_EQ(dlg.tipAngleSpin()->maximum(), 60);
    EXPECT_EQ(dlg.tipAngleSpin()->suffix().left(1), QString::fromUtf8("°"));
    // The dialog was built before these font sizes were set, so its minimum width has to follow a
    // later change. Each scope lasts for one pass of the loop.
    for (const auto& w : {std::pair<FontSize, int>{FontSizeSmall, 320}, {FontSizeMedium, 480}, {FontSizeLarge, 640}}) {
        FontSizeScope scope(w.first);
        EXPECT_EQ(dlg.minimumWidth(), w.second);
    }
}

// A support between supports touches no model: only the post diameter can
// change, and it alone carries a marker.
SCENE_TEST(SupportEditDlg, TiplessSelection)
{
    graph::ModelPtr model = box(10, 0, 0, "m");
    addModels({model});
    support::SupportStructureParam a, b;
    // The tip sizes differ as well, which shows that a disabled field carries no marker even when
    // its values disagree.
    a.tipSize = 0.5f;
    b.tipSize = 0.75f;
    b.postSize = 1.5f;
    hangSupport(model, a, false);
    hangSupport(model, b, false);
    support::SupportStructureParam shared;
    unsigned int kinds = 0;
    gm().getPickedSupportParam(shared, kinds);
    // Two supports are picked but the expected result is 1, so this is not a count of supports.
    ASSERT_EQ(kinds, 1u);

    SupportEditDlg dlg(nullptr);
    SupportEditDlg::RunHook previous = SupportEditDlg::setRunHook([&] {
        for (QDoubleSpinBox* spin : {dlg.tipDiameterSpin(), dlg.tipAngleSpin(), dlg.baseDiameterSpin(),
                                     dlg.baseHeightSpin(), dlg.ballTipDiameterSpin()}) {
            EXPECT_FALSE(spin->isEnabled());
            EXPECT_FALSE(spin->suffix().contains("<different values>"));
        }
        EXPECT_FALSE(dlg.ballTipChk()->isEnabled());
        EXPECT_TRUE(dlg.postDiameterSpin()->isEnabled());
        EXPECT_EQ(dlg.postDiameterSpin()->suffix(), "mm<different values>");
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    SupportEditDlg::setRunHook(previous);
}

// A choice naming a built-in solution takes the built-in, also when a user
// profile bears that solution's name.
SCENE_TEST(SupportEditDlg, FallbackOfABuiltInChoiceIsTheBuiltIn)
{
    const int model = Singleton<UiStateMgr>::instance()->machineId();
    CfgSupportSln& choice = Singleton<ConfigMgr>::instance()->supportSlnCfgs[model];
    choice.slnId = SupportSlnGeneral;
    choice.slnName = "General";
    SupportPref profile;
    profile.tipSize = 1.75;
    ASSERT_TRUE(CustomSupSlnMgr::saveNewSln(model, "General", profile));
    SupportPref& builtIn = ConfigMgr::solutionSupport(model, SupportSlnGeneral);
    // Addresses are compared, so a copy with equal values would fail.
    EXPECT_EQ(&SupportEditDlg::getSupportOpt(), &builtIn);

    // The name stays "General" and just the id changes, so the id alone decides between the
    // built-in and the saved profile. The tip size of 1.75 identifies the profile.
    choice.slnId = SupportSlnUser;
    EXPECT_EQ(SupportEditDlg::getSupportOpt().tipSize, 1.75) << "a user profile is taken by its name";
}
