// What the screen shows of the 3D view while the user works: the sliced-file
// preview following the slider, the layer boxes' arrows and their keys, one
// paint a change, none while nothing changes; and the windows opened over
// the view drawn at once and gone at once. The X server of the suite runs no
// compositing manager: what the screen shows there is what the program last
// drew, so a window closed without a repaint beneath stays on it.

#include "ProgramChild.h"
#include "Shots.h"
#include "SendTestKit.h"
#include "SvgxFiles.h"

#include "back/UiStateMgr.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"
#include "kit/FileDlg.h"
#include "kit/RangeSlider.h"
#include "kit/TitleBar.h"
#include "kit/TitleDlg.h"
#include "print/PrintingDlg.h"
#include "workspace/DentalBaseOptDlg.h"
#include "workspace/GraphicsScene.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"
#include "workspace/RangeSliderWgt.h"
#include "workspace/StatusBar.h"
#include "workspace/ToolWgt.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QWindow>

using namespace programtest;

namespace {

graph::SvgModel* preview() { return graph::Singleton<graph::Scene>::instance()->gcodeModel(); }

// The paints of the 3D view: the preview's upper layer each drew, whether
// it drew the scene anew or put the kept frame back, and the paints asked
// for.
class PaintLog : public QObject {
public:
    struct Paint {
        int upper;
        bool rendered;
    };

    explicit PaintLog(MainWindow& w) : m_view(w.view()) { m_view->viewport()->installEventFilter(this); }
    ~PaintLog() override { m_view->viewport()->removeEventFilter(this); }

    std::vector<Paint> paints;
    int requests = 0;

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            ++requests;
        if (e->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        const int renders = m_view->graphicsScene()->frameCache().renders();
        const int upper = preview() ? int(preview()->getUpperLayer()) : -1;
        QCoreApplication::sendEvent(m_view->viewport(), e);
        m_inside = false;
        paints.push_back({upper, m_view->graphicsScene()->frameCache().renders() != renders});
        return true;
    }
    int rendered() const
    {
        return int(std::count_if(paints.begin(), paints.end(), [](const Paint& p) { return p.rendered; }));
    }

private:
    GraphicsView* m_view;
    bool m_inside = false;
};

QImage screenAt(const QRect& global)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The 3D view on the screen, left of the range slider (whose boxes may show
// a blinking cursor).
QRect viewArea(MainWindow& w)
{
    QWidget* viewport = w.view()->viewport();
    RangeSliderWgt* slider = w.overlay()->rangeSliderWgt();
    const int right = slider->mapTo(w.overlay(), QPoint(0, 0)).x() - 10;
    return QRect(viewport->mapToGlobal(QPoint(0, 0)), QSize(right, viewport->height()));
}

// The screen where `global` lies, after the scene was drawn anew from
// nothing: what a frame of the current state looks like.
QImage freshAt(PaintLog& log, const QRect& global)
{
    const int before = log.rendered();
    emit Singleton<GraphMgr>::instance()->sceneUpdated();
    EXPECT_TRUE(waitUntil([&] { return log.rendered() > before; }));
    QCoreApplication::processEvents();
    return screenAt(global);
}

// Waits for the paint that draws the preview up to `upper`; then the screen
// must show what a fresh frame of that state shows.
::testing::AssertionResult showsUpperLayer(MainWindow& w, PaintLog& log, int upper)
{
    if (!waitUntil([&] { return !log.paints.empty() && log.paints.back().upper == upper; }))
        return ::testing::AssertionFailure() << "no paint drew layer " << upper;
    QCoreApplication::processEvents();
    const QRect area = viewArea(w);
    const QImage shown = screenAt(area);
    const QImage fresh = freshAt(log, area);
    if (shown != fresh)
        return ::testing::AssertionFailure() << "the screen does not show layer " << upper;
    return ::testing::AssertionSuccess();
}

// Nothing changes for a while: nothing is drawn, nor asked to be. (Any
// paint in that time is one too many, however long it is.)
::testing::AssertionResult drawsNothingWhileIdle(PaintLog& log)
{
    log.paints.clear();
    log.requests = 0;
    QTest::qWait(1500);
    if (!log.paints.empty() || log.requests != 0)
        return ::testing::AssertionFailure() << log.paints.size() << " paints, " << log.requests << " asked for";
    return ::testing::AssertionSuccess();
}

QPoint arrowAt(QSpinBox* spin, QStyle::SubControl arrow)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_All;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = spin->hasFrame();
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, arrow, spin).center();
}

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The whole program on an X server of its own: the screen holds no window
// of the cases beside it.
::testing::AssertionResult runOnOwnXServer(const QString& childCase)
{
    StartupChild child;
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    child.setLauncher({SV_WITH_XVFB});
    return child.run(childCase);
}

// Forty square layers shrinking from 20 mm to 4.4 mm, 0.5 mm high: every
// layer shows a new top.
QString pyramidFile()
{
    std::string groups;
    for (int i = 0; i < 40; ++i)
        groups += svgxtest::group(i, 1.0f, {{svgxtest::square(0, 0, 10.0f - 0.2f * float(i))}});
    const std::string header = svgxtest::header(40, svgxtest::defaultTimes(), " layerheight=\"0.5\"");
    return QString::fromStdString(svgxtest::writeFile("pyramid.svgx", svgxtest::svgx(svgxtest::svg(header, groups))));
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, PreviewFollowsSliderBoxesAndKeys)
{
    ProgramRun run;
    run.args = QStringList{pyramidFile()};
    run.hooks.driver = [&](MainWindow& w) {
        RangeSliderWgt* panel = w.overlay()->rangeSliderWgt();
        RangeSlider* slider = panel->slider();
        ASSERT_TRUE(waitUntil([&] {
            return Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview && idle() &&
                   slider->maximum() == 40;
        }));
        // The keyboard goes where a person's would: into the active window.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        PaintLog log(w);
        w.view()->viewport()->update();
        ASSERT_TRUE(showsUpperLayer(w, log, 40));
        const QImage whole = screenAt(viewArea(w));

        // The slider: moves that come faster than the paints are drawn as
        // one, at the last of them; moves a paint apart each draw their own.
        const int x = slider->width() / 2;
        const int track = slider->height() - 16;
        const auto yOf = [&](int layer) { return 8 + (40 - layer) * track / 40; };
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(x, yOf(40)), Qt::LeftButton);
        const size_t before = log.paints.size();
        for (int layer = 39; layer >= 30; --layer)
            sendMouse(slider, QEvent::MouseMove, QPoint(x, yOf(layer)), Qt::LeftButton);
        const int afterBurst = panel->upperSpin()->value();
        EXPECT_LT(afterBurst, 35);
        ASSERT_TRUE(showsUpperLayer(w, log, afterBurst));
        EXPECT_EQ(std::count_if(log.paints.begin() + long(before), log.paints.end(),
                                [](const PaintLog::Paint& p) { return p.rendered && p.upper != 40; }),
                  2)
            << "one paint of the burst's last layer, then the fresh frame it was compared with";
        for (int layer = afterBurst - 2; layer >= 20; layer -= 2) {
            sendMouse(slider, QEvent::MouseMove, QPoint(x, yOf(layer)), Qt::LeftButton);
            ASSERT_TRUE(showsUpperLayer(w, log, panel->upperSpin()->value())) << layer;
        }
        sendMouse(slider, QEvent::MouseButtonRelease, QPoint(x, yOf(20)), Qt::NoButton);
        EXPECT_NE(screenAt(viewArea(w)), whole);
        saveShot(nullptr, "preview-dragged");

        // Twelve clicks on the upper box's down arrow: each one shows.
        QSpinBox* upper = panel->upperSpin();
        const int start = upper->value();
        for (int i = 1; i <= 12; ++i) {
            QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, arrowAt(upper, QStyle::SC_SpinBoxDown));
            EXPECT_EQ(upper->value(), start - i);
            ASSERT_TRUE(showsUpperLayer(w, log, start - i)) << "click " << i;
        }
        // The keyboard goes back to the slider: no cursor blinks in the box.
        QCoreApplication::processEvents();
        EXPECT_FALSE(upper->hasFocus());
        EXPECT_TRUE(slider->hasFocus());

        EXPECT_TRUE(drawsNothingWhileIdle(log));

        // The keys in the lower box: arrows, then a number typed over the old.
        // As a person's click and keys go: through the view to the box.
        QSpinBox* lower = panel->lowerSpin();
        QWidget* field = lower->findChild<QLineEdit*>();
        QWidget* viewport = w.view()->viewport();
        const QPoint at = viewport->mapFromGlobal(field->mapToGlobal(field->rect().center()));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(lower->hasFocus());
        for (int i = 1; i <= 3; ++i) {
            QTest::keyClick(viewport, Qt::Key_Up);
            EXPECT_EQ(lower->value(), i);
            ASSERT_TRUE(waitUntil([&] { return preview()->getLowerLayer() == size_t(i); }));
            ASSERT_TRUE(showsUpperLayer(w, log, upper->value())) << "key " << i;
        }
        QTest::keyClick(viewport, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(viewport, "5");
        EXPECT_EQ(lower->value(), 5);
        ASSERT_TRUE(waitUntil([&] { return preview()->getLowerLayer() == 5u; }));
        ASSERT_TRUE(showsUpperLayer(w, log, upper->value()));
        // The keyboard stays in the box, whose cursor stands still: nothing
        // is drawn while nothing changes.
        EXPECT_TRUE(lower->hasFocus());
        EXPECT_TRUE(drawsNothingWhileIdle(log));
        saveShot(nullptr, "preview-range");
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(PreviewWalk, FollowsSliderBoxesAndKeys)
{
    EXPECT_TRUE(runOnOwnXServer("ProgramChild.PreviewFollowsSliderBoxesAndKeys"));
}

namespace {

// One window opened over the view and closed: that it was drawn on the
// screen at once, without the scene being drawn anew for it, and that once
// closed the screen where it stood shows the view again.
class OverView {
public:
    OverView(MainWindow& w, PaintLog& log) : m_w(w), m_log(log) {}

    void opening()
    {
        m_renders = m_log.rendered();
        m_drawn = false;
    }

    // The window on the screen as it draws itself; `rows` from its foot,
    // or all of it (a file dialog fills its list from another thread).
    void drawn(QWidget* window, int rows = 0)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        QRect where(window->mapToGlobal(QPoint(0, 0)), window->size());
        QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (rows > 0) {
            where.setTop(where.bottom() - rows + 1);
            own = own.copy(0, own.height() - rows, own.width(), rows);
        }
        EXPECT_EQ(screenAt(where), own) << window->metaObject()->className() << " is not on the screen";
        EXPECT_EQ(m_log.rendered(), m_renders) << "the scene was drawn anew for " << window->metaObject()->className();
        m_where = where.united(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
        m_paints = m_log.paints.size();
        m_drawn = true;
    }

    // After the window went: the view's paint, then the view where it stood;
    // with `putBack`, the view as it was, not drawn anew.
    void gone(const char* what, bool putBack = false)
    {
        // A dialog asked for by a click opens once the click was handled.
        ASSERT_TRUE(waitUntil([&] { return m_drawn; })) << what << " was never drawn";
        ASSERT_TRUE(waitUntil([&] { return m_log.paints.size() > m_paints; })) << what << ": no paint";
        QCoreApplication::processEvents();
        if (putBack) {
            EXPECT_EQ(m_log.rendered(), m_renders) << "the scene was drawn anew to take " << what << " away";
        }
        const QRect view(m_w.view()->viewport()->mapToGlobal(QPoint(0, 0)), m_w.view()->viewport()->size());
        const QRect where = m_where & view;
        ASSERT_FALSE(where.isEmpty()) << what;
        const QImage shown = screenAt(where);
        EXPECT_EQ(shown, freshAt(m_log, where)) << what << " is still on the screen";
    }

private:
    MainWindow& m_w;
    PaintLog& m_log;
    int m_renders = 0;
    size_t m_paints = 0;
    QRect m_where;
    bool m_drawn = false;
};

// Runs `act` with the modal dialog of that class once it is open and
// `ready`, from the dialog's own loop (not from a wait of the dialog's).
template <class Dialog>
void whenOpen(const std::function<void(Dialog*)>& act, const std::function<bool(Dialog*)>& ready = {})
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act, ready] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog && (!ready || ready(dialog))) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

} // namespace

PROGRAM_CHILD_TEST(ProgramChild, WindowsOverTheViewComeAndGoAtOnce)
{
    PaintLog* log = nullptr;
    OverView* over = nullptr;
    ProgramRun run;
    run.args = QStringList{archPath()};
    // The cancel question, as the box would show it.
    run.answer = [&](MsgDlg& box) {
        over->opening();
        box.show();
        over->drawn(&box);
        saveShot(&box, "cancel-question");
        box.hide();
        return 1;
    };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        PaintLog paints(w);
        OverView view(w, paints);
        log = &paints;
        over = &view;
        // A frame kept to put back.
        freshAt(paints, viewArea(w));

        // The printing dialog from the print button, closed with Escape.
        // Its printer scan waits in a loop of its own, with the buttons off.
        const auto scanned = [](PrintingDlg* dlg) { return dlg->scanBtn()->isEnabled(); };
        whenOpen<PrintingDlg>(
            [&](PrintingDlg* dlg) {
                view.drawn(dlg);
                QTest::keyClick(dlg, Qt::Key_Escape);
            },
            scanned);
        view.opening();
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
        view.gone("the printing dialog");

        // The tool panel of the picked model, opened and closed by its button.
        w.action(45)->trigger();
        QAbstractButton* tool = w.overlay()->toolBtn()->button();
        ToolWgt* panel = w.overlay()->toolWgt();
        view.opening();
        QTest::mouseClick(tool, Qt::LeftButton);
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(waitUntil([&] { return !paints.paints.empty(); }));
        const QRect panelRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        paints.paints.clear();
        QTest::mouseClick(tool, Qt::LeftButton);
        ASSERT_FALSE(panel->isVisible());
        {
            ASSERT_TRUE(waitUntil([&] { return !paints.paints.empty(); })) << "the tool panel: no paint";
            QCoreApplication::processEvents();
            EXPECT_EQ(screenAt(panelRect), freshAt(paints, panelRect)) << "the tool panel is still on the screen";
        }

        // Save As: the toolkit's file dialog, drawn at its first show.
        whenOpen<QFileDialog>([&](QFileDialog* dlg) {
            view.drawn(dlg, 40);
            saveShot(dlg, "save-as");
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        view.opening();
        w.action(35)->trigger();
        view.gone("the Save As dialog");

        // The file list, closed by its title bar's button.
        view.opening();
        w.action(40)->trigger();
        QWidget* list = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("FileListDlg") && top->isVisible())
                list = top;
        ASSERT_NE(list, nullptr);
        view.drawn(list);
        saveShot(list, "file-list");
        QTest::mouseClick(static_cast<TitleDlg*>(list)->titleBar()->closeButton(), Qt::LeftButton);
        ASSERT_FALSE(list->isVisible());
        view.gone("the file list");

        // The dental base options, cancelled.
        whenOpen<DentalBaseOptDlg>([&](DentalBaseOptDlg* dlg) {
            view.drawn(dlg);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        view.opening();
        w.action(66)->trigger();
        view.gone("the dental base options");

        // The question of the status bar's Cancel during a slice, answered
        // No: the slice goes on to its preview.
        TaskStartHold hold;
        hold.arm();
        whenOpen<PrintingDlg>(
            [&](PrintingDlg* dlg) {
                view.opening();
                view.drawn(dlg);
                QTest::mouseClick(dlg->previewBtn(), Qt::LeftButton);
            },
            [&](PrintingDlg* dlg) { return scanned(dlg) && dlg->previewBtn()->isEnabled(); });
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
        ASSERT_TRUE(hold.awaitStart());
        // The slice's start takes the dialog away without drawing the scene
        // again: nothing in it changed.
        view.gone("the printing dialog", true);
        StatusBar* bar = w.overlay()->statusBar();
        ASSERT_TRUE(waitUntil([&] { return bar->abortBtn()->isVisible(); }));
        QTest::mouseClick(bar->abortBtn(), Qt::LeftButton);
        EXPECT_EQ(run.boxes, QStringList{"Information|Slicing in progress, are you sure you want to cancel?"});
        view.gone("the cancel question");
        hold.release();
        ASSERT_TRUE(
            waitUntil([] { return idle() && Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview; }));
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(DialogWalk, WindowsOverTheViewComeAndGoAtOnce)
{
    EXPECT_TRUE(runOnOwnXServer("ProgramChild.WindowsOverTheViewComeAndGoAtOnce"));
}

namespace {

// Where the status bar's two blocks stand over the view.
std::pair<QRect, QRect> statusBlocks(MainWindow& w)
{
    StatusBar* bar = w.overlay()->statusBar();
    const auto place = [&](QWidget* block) { return QRect(block->mapTo(w.overlay(), QPoint(0, 0)), block->size()); };
    return {place(bar->sliceInfoBtn()), place(bar->printInfoBtn())};
}

} // namespace

// A slice and a send to a printer each put the progress bar in place of the
// status bar's blocks; afterwards both blocks stand as before.
PROGRAM_CHILD_TEST(ProgramChild, StatusBarBlocksAfterSliceAndSend)
{
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        StatusBar* bar = w.overlay()->statusBar();
        const auto before = statusBlocks(w);
        // The blocks come back as they stood; a layout still to come may
        // take its time, a block that stays narrower fails.
        const auto blocksBack = [&](const char* after) {
            EXPECT_TRUE(waitUntil([&] {
                return bar->sliceInfoBtn()->isVisible() && bar->printInfoBtn()->isVisible() &&
                       !bar->progressBar()->isVisible() && statusBlocks(w) == before;
            })) << after;
        };

        // The slice, from the printing dialog's Preview.
        bool busySeen = false;
        const QMetaObject::Connection seen =
            QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, bar, [&] { busySeen = true; });
        whenOpen<PrintingDlg>(
            [&](PrintingDlg* dlg) { QTest::mouseClick(dlg->previewBtn(), Qt::LeftButton); },
            [](PrintingDlg* dlg) { return dlg->scanBtn()->isEnabled() && dlg->previewBtn()->isEnabled(); });
        QTest::mouseClick(w.overlay()->printBtn()->button(), Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([] { return idle() && Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview; }));
        QObject::disconnect(seen);
        EXPECT_TRUE(busySeen);
        blocksBack("the slice");

        // The send of the previewed file to a printer.
        sendtest::Fleet fleet(1);
        ASSERT_TRUE(fleet.connectAll());
        bool sendSeen = false;
        const QMetaObject::Connection sending =
            QObject::connect(&fleet.send(), &MultiSendMgr::sendMultiGcodeStart, bar, [&] { sendSeen = true; });
        ASSERT_TRUE(fleet.send().sendMultiGcode(fleet.ids, fleet.file(200000), "arch.svgx", false));
        ASSERT_TRUE(fleet.done());
        QObject::disconnect(sending);
        EXPECT_TRUE(sendSeen);
        blocksBack("the send");
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
}

TEST(StatusBarWalk, BlocksAfterSliceAndSend)
{
    EXPECT_TRUE(runOnOwnXServer("ProgramChild.StatusBarBlocksAfterSliceAndSend"));
}
