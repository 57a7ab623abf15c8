/*
 * Builds the program's main window and ties its menus to the scene, the running tasks and the
 * dialogs. Menu actions are stored under their text ids; by these translate() names them,
 * loadConfig() and saveHistory() carry their check marks, and the state handlers enable them.
 * Signals from the scene, the UI state and the tasks lead to handlers, which mostly take a fresh
 * State and set the actions from it. Closing first asks whatever may refuse it, then stops the
 * workers and saves the history; the destructor stops them if no close did.
 */
#include "main/MainWindow.h"

#include "back/ComMgr.h"
#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/CustomSupSlnMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/MultiComMgr.h"
#include "back/MultiSendMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/TaskAbortMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/AdDlg.h"
#include "dialogs/AdMgr.h"
#include "dialogs/CheckUpdateDlg.h"
#include "dialogs/ExtractShellDlg.h"
#include "dialogs/FeedbackDlg.h"
#include "dialogs/FileListDlg.h"
#include "dialogs/MSelectDlg.h"
#include "dialogs/PrefDlg.h"
#include "dialogs/RecentMenu.h"
#include "dialogs/OverhangPrefDlg.h"
#include "flows/ExtractShellDlgMgr.h"
#include "flows/LoadDlgMgr.h"
#include "flows/SliceDlgAid.h"
#include "kit/FileTreeMenu.h"
#include "kit/Menu.h"
#include "kit/MsgDlg.h"
#include "main/UiStateDlg.h"
#include "print/ConnectDlg.h"
#include "print/ConnectMgr.h"
#include "print/PrintingDlg.h"
#include "print/TankMsgDlg.h"
#include "workspace/DentalBaseDlgMgr.h"
#include "workspace/DentalBaseOptDlg.h"
#include "workspace/RepairDlgMgr.h"
#include "workspace/RepairTipMgr.h"
#include "workspace/GraphicsScene.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QScreen>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QUrl>

#include <climits>
#include <utility>

namespace {

// The makers of the dialogs other parts provide: model choice, preferences,
// printing.
enum MadeDlg { MachineDlg, PrefDlgMaker, PrintingDlgMaker };
// The slot of one replaceable dialog, as a reference so that the setters can assign to it. The
// array is a static of the function, so it exists at the first call, however early in the run that
// comes.
MainWindow::DialogMaker& maker(MadeDlg which)
{
    static MainWindow::DialogMaker makers[3];
    return makers[which];
}

// The maker's dialog (none when it gives none), else the program's own.
template <class Own>
QDialog* make(MadeDlg which, QWidget* parent)
{
    // A maker that is set but returns null means no dialog at all; the program's own class does
    // not step in. The results can therefore be null, and code using m_machineDlg, m_prefDlg or
    // m_printingDlg has to test them.
    return maker(which) ? maker(which)(parent) : new Own(parent);
}

GraphMgr* scene() { return Singleton<GraphMgr>::instance(); }

// Menu titles, then the actions' text ids in menu order.
constexpr int menuTitles[4] = {28, 29, 30, 31};
constexpr int recentFilesText = 38;
constexpr int sampleFilesText = 36;
constexpr int adaptersText = 37;
// Only the title of the overhang submenu, set by translate() itself. No action is stored under
// this id, so action() finds none for it.
constexpr int steepOverhangText = 60;
constexpr int websiteText = 65;

} // namespace

// The makers must be set before the window is constructed: the constructor asks each one once, and
// a later change has no effect on that window.
void MainWindow::setMachineDlgMaker(DialogMaker m) { maker(MachineDlg) = std::move(m); }
void MainWindow::setPrefDlgMaker(DialogMaker m) { maker(PrefDlgMaker) = std::move(m); }
void MainWindow::setPrintingDlgMaker(DialogMaker m) { maker(PrintingDlgMaker) = std::move(m); }

// What the enabling rules depend on, read in one go by state(). Handlers use it at once and drop
// it, as the next signal may already find other values.
struct MainWindow::State {
    int mode = 0;
    bool busy = false;
    int models = 0;
    int picked = 0;
    // Above zero it disables action 54, even when models are picked.
    int pickedSlc = 0;
    bool supPicked = false;
    // True when at least one picked model is faulty; faults of models that are not picked do not
    // count.
    bool err = false;
    bool canUndo = false;
    bool canRedo = false;

    // Delete removes the picked models in model editing and the picked
    // supports in support editing; busy not consulted.
    bool canDelete() const { return (mode == UiModeModels && picked > 0) || (mode == UiModeSupports && supPicked); }
};

MainWindow::State MainWindow::state() const
{
    State s;
    GraphMgr* g = scene();
    s.mode = Singleton<UiStateMgr>::instance()->uiMode();
    s.busy = Singleton<TaskMgr>::instance()->isBusy();
    s.models = g->getModelCnt();
    s.picked = g->getPickedModelCnt();
    s.pickedSlc = g->getPickedSlcCnt();
    s.supPicked = g->hasSupportPicked();
    // The list serves the error flag alone; the counts come from the scene's own getters.
    graph::ModelPtrs picked;
    g->getPickedModelList(picked);
    // After the first faulty model the short circuit skips the check for the rest.
    for (const graph::ModelPtr& m : picked)
        s.err = s.err || g->isModelError(m);
    s.canUndo = g->canUndoEdit();
    s.canRedo = g->canRedoEdit();
    return s;
}

// The order of the steps matters. The dialogs come before the menus, which connect to them; the
// menus come before translate(), which names every action; and the actions must exist before the
// handlers and loadConfig() look them up by id.
MainWindow::MainWindow()
{
    // Published before the parts are built, so that it is already set for anything constructed
    // below.
    MainWndPtr::s_ptr = this;
    // The view and the overlay are made without a parent. setCentralWidget() takes over the view,
    // while the overlay is deleted by hand in the destructor.
    m_view = new GraphicsView();
    m_overlay = new OverlayMenu();
    m_feedbackDlg = new FeedbackDlg(this);
    m_updateDlg = new CheckUpdateDlg(this);
    m_aboutDlg = new AboutDlg(this);
    m_connectDlg = new ConnectDlg(this);
    m_fileListDlg = new FileListDlg(this);
    m_machineDlg = make<MSelectDlg>(MachineDlg, this);
    m_prefDlg = make<PrefDlg>(PrefDlgMaker, this);
    m_uiStateDlg = new UiStateDlg();
    m_overhangDlg = new OverhangPrefDlg(this);
    m_extractShellDlg = new ExtractShellDlg(this);
    m_dentalBaseDlg = new DentalBaseOptDlg(this);
    m_printingDlg = make<PrintingDlg>(PrintingDlgMaker, this);
    // It steps aside during a slice or an upload and comes back by show(),
    // outside its exec(): modal all the same, so that the window behind
    // takes none of its keys meanwhile.
    if (m_printingDlg)
        m_printingDlg->setWindowModality(Qt::ApplicationModal);
    m_adDlg = new AdDlg(this);
    Singleton<RepairTipMgr>::instance();
    m_firstShow = true;

    Singleton<ConnectMgr>::instance()->setConnectDlg(m_connectDlg);
    // Menu entries 54 and 66 call exec() on these two managers and name no dialog, so the managers
    // must be given theirs first.
    Singleton<ExtractShellDlgMgr>::instance()->setOptDlg(m_extractShellDlg);
    Singleton<DentalBaseDlgMgr>::instance()->setOptDlg(m_dentalBaseDlg);

    setupFileMenu();
    setupEditMenu();
    setupViewMenu();
    setupHelpMenu();
    translate();
    setupLayout();
    connectEvent();
    // Signals sent before connectEvent() were not heard, so the handlers are called once by hand
    // to bring the minimum size and the actions into line with the present state.
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    onMachineIdChanged();
    onPickedModelChanged();
    onProjStateUpdated();
    loadConfig();
    // Applied after onFontSizeChanged(), so the stored place has the last word over the move made
    // there. The minimum size still holds: Qt enlarges a stored rectangle that is smaller. An
    // invalid one, such as a default QRect, leaves the window as it is.
    const QRect stored = Singleton<ConfigMgr>::instance()->windowRect;
    if (stored.isValid())
        setGeometry(stored);
}

MainWindow::~MainWindow()
{
    // A window deleted unclosed (an exception ended the run) must not leave
    // a thread running under its objects, nor a task under its GL context.
    stopWorkers();
    // The overlay's panels hold dialogs by value with this window as their
    // parent: the overlay goes first, so they leave this window's children
    // before it deletes them.
    delete m_overlay;
    // Made without a parent, so no parent deletes it.
    delete m_uiStateDlg;
    // Cleared only while it still points here, so that the pointer of another window set since
    // then survives.
    if (MainWndPtr::s_ptr == this)
        MainWndPtr::s_ptr = nullptr;
}

void MainWindow::stopWorkers()
{
    // Both closeEvent() and the destructor come here; after a normal close the second call has
    // nothing left to do.
    if (m_stopped)
        return;
    // Set before the waits below, so that a call arriving during one of them returns as well.
    m_stopped = true;
    Singleton<MultiComMgr>::instance()->exit(50);
    Singleton<ComMgr>::instance()->exit(100);
    Singleton<TaskMgr>::instance()->exit(100);
    // The online workers end their waits at once on exit: awaited whole.
    Singleton<AdMgr>::instance()->exit(ULONG_MAX);
    // Waits for a task still running before the boolean kit goes.
    scene()->uninitialize();
    m_updateDlg->exitThread(-1);
}

// Makes an action without a text and stores it under its text id. translate() fills in the text,
// so an action added after the constructor's translate() stays blank until the next language
// change.
QAction* MainWindow::addAction(QMenu* menu, int text, const char* icon, int key, bool window)
{
    auto* a = new QAction(this);
    if (icon)
        a->setIcon(QIcon(icon));
    // Zero means no shortcut. Any other key is combined with Ctrl, so Qt::Key_N becomes Ctrl+N; a
    // shortcut without Ctrl has to be set by the caller.
    if (key)
        a->setShortcut(QKeySequence(Qt::CTRL | key));
    // Lets eventFilter() see the action's shortcut events and swallow them while a modal dialog is
    // open.
    a->installEventFilter(this);
    menu->addAction(a);
    // Held by the window directly, the action keeps its shortcut even while its menu is disabled.
    // The QWidget:: is needed because this method hides the inherited one of the same name.
    if (window)
        QWidget::addAction(a);
    m_actions.emplace_back(text, a);
    return a;
}

// The first match wins, so a text id may stand for one action only. Callers use the result without
// testing it: an id passed here must belong to an action that addAction() has stored.
QAction* MainWindow::action(int textId) const
{
    for (const auto& [id, a] : m_actions)
        if (id == textId)
            return a;
    return nullptr;
}

QMenu* MainWindow::fileMenu() const { return m_menus[0]; }
QMenu* MainWindow::editMenu() const { return m_menus[1]; }

void MainWindow::setupFileMenu()
{
    // Only a placeholder title; translate() replaces it before the constructor ends.
    m_menus[0] = new Menu("&File", this);
    QMenu* m = m_menus[0];
    menuBar()->addMenu(m);
    LoadDlgMgr* load = Singleton<LoadDlgMgr>::instance();
    connect(addAction(m, 32, nullptr, Qt::Key_N, true), &QAction::triggered, this, [this] { onNewProj(); });
    connect(addAction(m, 33, ":/file-save", Qt::Key_S, true), &QAction::triggered, load, [load] { load->saveProj(); });
    connect(addAction(m, 34, ":/file-load", Qt::Key_O, true), &QAction::triggered, load, [load] { load->loadFile(); });
    connect(addAction(m, 35), &QAction::triggered, load, [load] { load->saveFileAs(); });
    const QStringList exts = scene()->getModelExtList();
    m_samples = new FileTreeMenu(Singleton<PathMgr>::instance()->exampleDir(), exts, this);
    m_adapters = new FileTreeMenu(Singleton<PathMgr>::instance()->adapterDir(), exts, this);
    for (FileTreeMenu* tree : {m_samples, m_adapters})
        connect(tree, &FileTreeMenu::triggered, load, [load](const QString& f) { load->loadFile(f); });
    // An ordinary action carrying the menu, instead of addMenu(), gives the entry a text id:
    // translate() can name it and the handlers can enable it like any other.
    addAction(m, sampleFilesText)->setMenu(m_samples);
    addAction(m, adaptersText)->setMenu(m_adapters);
    addAction(m, recentFilesText)->setMenu(new RecentMenu(this));
    connect(addAction(m, 40), &QAction::triggered, m_fileListDlg, &QWidget::show);
    m->addSeparator();
    QAction* pref = addAction(m, 18, ":file-pref");
    // Without NoRole, macOS may move the entry to the application menu because of its text. The
    // quit and about entries are held in place the same way.
    pref->setMenuRole(QAction::NoRole);
    connect(pref, &QAction::triggered, this, [this] {
        if (m_prefDlg)
            m_prefDlg->exec();
    });
    QAction* quit = addAction(m, 41, ":/file-quit");
    quit->setMenuRole(QAction::NoRole);
    // Goes through close(), so quitting from the menu meets the same questions in closeEvent() as
    // the window's close button.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::setupEditMenu()
{
    m_menus[1] = new Menu(this);
    QMenu* m = m_menus[1];
    menuBar()->addMenu(m);
    GraphMgr* g = scene();
    connect(addAction(m, 42, ":/edit-undo", Qt::Key_Z, true), &QAction::triggered, this, [this] { onUndoRedo(true); });
    connect(addAction(m, 43, ":/edit-redo", Qt::Key_Y, true), &QAction::triggered, this, [this] { onUndoRedo(false); });
    connect(addAction(m, 44, nullptr, 0, true), &QAction::triggered, this, [this] { onClearUndoStack(); });
    m->addSeparator();
    connect(addAction(m, 45, nullptr, Qt::Key_A, true), &QAction::triggered, g, [g] { g->pickAll(); });
    connect(addAction(m, 46, nullptr, Qt::Key_V, true), &QAction::triggered, g, [g] { g->duplicatePickedModel(); });
    // setShortcuts() replaces the Ctrl+Backspace that addAction() sets here, which is why the list
    // below has to name it again beside plain Delete.
    QAction* del = addAction(m, 47, nullptr, Qt::Key_Backspace, true);
    // The menu shows the first.
    del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)});
    connect(del, &QAction::triggered, this, [this] { onDelete(); });
    m->addSeparator();
    connect(addAction(m, 52), &QAction::triggered, this, [this] { onRepairModels(); });
    connect(addAction(m, 66), &QAction::triggered, this, [] { Singleton<DentalBaseDlgMgr>::instance()->exec(); });
    connect(addAction(m, 53), &QAction::triggered, this,
            [this] { Singleton<UiStateMgr>::instance()->setUiMode(UiModeHoles, this); });
    connect(addAction(m, 54), &QAction::triggered, this, [] { Singleton<ExtractShellDlgMgr>::instance()->exec(); });
}

void MainWindow::setupViewMenu()
{
    m_menus[2] = new Menu(this);
    QMenu* m = m_menus[2];
    menuBar()->addMenu(m);
    GraphMgr* g = scene();
    // A QActionGroup is exclusive by default: checking one projection unchecks the other. That
    // lets saveHistory() read both from the orthographic action alone.
    m_projection = new QActionGroup(this);
    QAction* perspective = addAction(m, 56);
    QAction* ortho = addAction(m, 57);
    for (QAction* a : {perspective, ortho}) {
        a->setCheckable(true);
        m_projection->addAction(a);
    }
    // triggered follows a user's choice but not setChecked(), so loadConfig() has to set the
    // projection in the scene itself.
    connect(perspective, &QAction::triggered, g, [g] { g->setProjectionMode(graph::PROJECTION_PERSPECTIVE); });
    connect(ortho, &QAction::triggered, g, [g] { g->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC); });
    m->addSeparator();
    QAction* outline = addAction(m, 58);
    outline->setCheckable(true);
    // toggled, unlike triggered, also follows setChecked(), so a setting restored by loadConfig()
    // reaches the scene through this same connection.
    connect(outline, &QAction::toggled, g, [g](bool on) { g->setShowOutline(on); });
    QAction* sliceOutline = addAction(m, 59);
    sliceOutline->setCheckable(true);
    // Hidden until onUiModeChanged() shows it in support editing. The check mark works all the
    // same while hidden: it is restored, passed to the scene and saved.
    sliceOutline->setVisible(false);
    connect(sliceOutline, &QAction::toggled, g, [g](bool on) { g->setVisualSlice(on); });
    m_overhangMenu = new QMenu(this);
    m->addMenu(m_overhangMenu);
    QAction* overhang = addAction(m_overhangMenu, 62);
    overhang->setCheckable(true);
    connect(overhang, &QAction::toggled, g, [g](bool on) { g->setShowOverhang(on); });
    // With the dialog as the context object, Qt drops the connection when the dialog is deleted,
    // so the lambda cannot run on a dead one. The help menu's dialogs are connected the same way.
    connect(addAction(m_overhangMenu, 63), &QAction::triggered, m_overhangDlg, [this] { m_overhangDlg->exec(); });
    QAction* points = addAction(m, 61);
    points->setCheckable(true);
    points->setVisible(false);
    connect(points, &QAction::toggled, g, [g](bool on) { g->setShowSupportSphere(on); });
}

void MainWindow::setupHelpMenu()
{
    m_menus[3] = new Menu(this);
    QMenu* m = m_menus[3];
    menuBar()->addMenu(m);
    connect(addAction(m, 64), &QAction::triggered, this, [this] { onHelp(); });
    connect(addAction(m, 23), &QAction::triggered, m_feedbackDlg, [this] { m_feedbackDlg->exec(); });
    connect(addAction(m, websiteText), &QAction::triggered, this, [this] { onContactUs(); });
    connect(addAction(m, 9), &QAction::triggered, m_updateDlg, [this] { m_updateDlg->exec(); });
    QAction* about = addAction(m, 6);
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, m_aboutDlg, [this] { m_aboutDlg->exec(); });
}

void MainWindow::setupLayout()
{
    setWindowIcon(QIcon(":/logo"));
    setCentralWidget(m_view);
    // The overlay sits in the view's scene and not in a layout of the window, so nothing sizes it
    // by itself; resizeEvent() gives it the view's size.
    m_view->graphicsScene()->addWidget(m_overlay);
    // The overlay's keys work wherever the window's focus is.
    for (QAction* a : m_overlay->keyActions()) {
        // The same filter that addAction() installs, so a modal dialog blocks the overlay's keys
        // too.
        a->installEventFilter(this);
        QWidget::addAction(a);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    // With a modal dialog open the window takes no key: without a window
    // manager to activate the dialog, its shortcuts would still match.
    if (e->type() == QEvent::Shortcut && QApplication::activeModalWidget())
        return true;
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::connectEvent()
{
    GraphMgr* g = scene();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    // Opened once the click that asks for it has been delivered: a modal
    // loop inside the button's release would keep the overlay's mouse grab
    // on that button, so that no other overlay button (the status bar's
    // Cancel of an upload) could be clicked while the dialog is away.
    connect(
        m_overlay, &OverlayMenu::printClicked, this,
        [this] {
            // Because the clicks are queued, a second one can be delivered by the loop of the
            // dialog the first one opened; the visibility test keeps exec() from being entered
            // again there.
            if (m_printingDlg && !m_printingDlg->isVisible())
                m_printingDlg->exec();
        },
        Qt::QueuedConnection);
    connect(g, &GraphMgr::pickedModelChanged, this, [this] { onPickedModelChanged(); });
    connect(g, &GraphMgr::pickedSupportChanged, this, [this] { onPickedSupportChanged(); });
    connect(g, &GraphMgr::projStateUpdated, this, [this] { onProjStateUpdated(); });
    connect(tasks, &TaskMgr::taskStarted, this, [this](TaskBase* t) { onTaskStarted(t); });
    connect(tasks, &TaskMgr::taskStoped, this, [this](TaskBase* t) { onTaskStoped(t); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode, int, QObject*) { onUiModeChanged(mode); });
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size, QObject*) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int, int, QObject*) { onMachineIdChanged(); });
    connect(Singleton<MultiComMgr>::instance(), &MultiComMgr::datPopupUpdated, this,
            [this](int id) { onPopupUpdated(id); });
}

void MainWindow::translate()
{
    updateTitle();
    // The faces of the view box are pictures of text, so a new language needs new pictures.
    updateViewBox();
    for (int i = 0; i < 4; ++i)
        m_menus[i]->setTitle(ts(menuTitles[i]));
    m_overhangMenu->setTitle(ts(steepOverhangText));
    for (const auto& [id, a] : m_actions)
        a->setText(ts(id));
}

void MainWindow::changeEvent(QEvent* e)
{
    // Qt sends this when a translator is installed or removed, so a change of language takes
    // effect without a restart.
    if (e->type() == QEvent::LanguageChange)
        translate();
    QMainWindow::changeEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    m_overlay->setFixedSize(m_view->size());
    QMainWindow::resizeEvent(e);
}

void MainWindow::onFontSizeChanged(int fontSize)
{
    const int menuHeight = menuBar()->isNativeMenuBar() ? menuBar()->height() : 0;
    const QSize wanted = fontSize == 0 ? QSize(800, 600) : fontSize == 1 ? QSize(1200, 900) : QSize(1600, 1200);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int aw = avail.width();
    // The minimum size does not include the window's frame, so room for the title bar is taken off
    // the height on offer.
    const int ah = avail.height() - style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The wanted size, cut to what the screen offers. With font size 1, no native menu bar, 1280 ×
    // 800 available and a title bar of 30, aw is 1280 and ah 770, so the minimum becomes 1200 ×
    // 770.
    const QSize minimum(std::min(wanted.width(), aw), std::min(wanted.height() + menuHeight, ah));
    setMinimumSize(minimum);
    // A maximized window takes the new minimum but is not moved.
    if (isMaximized())
        return;
    const QRect f = frameGeometry();
    const int w = std::max(f.width(), minimum.width());
    const int h = std::max(f.height(), minimum.height());
    // Shifts the window left by just as much as it sticks out. With aw 1280, a frame 1200 wide at
    // x 200 would end at 1400, so x becomes 80. A frame wider than aw would give a negative x,
    // which becomes 0 to keep the left edge on the screen. The next line does the same for the
    // height.
    const int x = std::max(0, f.x() + w <= aw ? f.x() : aw - w);
    const int y = std::max(0, f.y() + h <= ah ? f.y() : ah - h);
    // Only the place is set here: setMinimumSize() has already enlarged a window that was too
    // small.
    move(x, y);
}

// A fifth more than the label's width, truncated, but never below 64. A label 50 wide gives 60 and
// so 64; one 100 wide gives 120.
int MainWindow::viewBoxSide(int labelWidth) { return std::max(64, int(float(labelWidth) * 1.2f)); }

int MainWindow::updateViewBox()
{
    const QFontMetrics metrics(font());
    QString labels[6];
    int widest = 0;
    for (int i = 0; i < 6; ++i) {
        labels[i] = ts(291 + i);
        widest = std::max(widest, metrics.horizontalAdvance(labels[i]));
    }
    // All faces share one side length, taken from the widest label, so no label is wider than its
    // picture.
    const int side = viewBoxSide(widest);
    QImage normal[6];
    QImage highlighted[6];
    for (int i = 0; i < 6; ++i) {
        // The pairs hold pointers because the loop works on copies of them; the assignment below
        // has to reach the arrays.
        for (auto [image, colour] : {std::pair<QImage*, const char*>{&normal[i], "#F2F2F2"},
                                     std::pair<QImage*, const char*>{&highlighted[i], "#009bff"}}) {
            *image = QImage(side, side, QImage::Format_RGB888);
            // A new QImage holds uninitialised pixels, so the background has to be filled before
            // the text is drawn.
            image->fill(QColor(colour));
            // Destroyed at the end of each turn, so that no painter is still active on an image
            // when the scene receives the arrays.
            QPainter p(image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(font());
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, labels[i]);
        }
    }
    scene()->updateViewBoxTexture(normal, highlighted);
    return side;
}

void MainWindow::loadConfig()
{
    const ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    action(cfg->orthographicView ? 57 : 56)->setChecked(true);
    scene()->setProjectionMode(cfg->orthographicView ? graph::PROJECTION_ORTHOGRAPHIC : graph::PROJECTION_PERSPECTIVE);
    // These settings reach the scene through toggled, which is sent only on a change. An action
    // that is unchecked and set to false sends nothing, and the scene keeps the value it has.
    action(58)->setChecked(cfg->showOutline);
    action(59)->setChecked(cfg->showSliceOutline);
    action(62)->setChecked(cfg->showSteepOverhang);
    action(61)->setChecked(cfg->showSupportPointsOnly);
}

void MainWindow::updateTitle()
{
    GraphMgr* g = scene();
    // A preview goes by its job's name, not by the temporary file it is in.
    const bool preview = Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview;
    // A preview without a file name falls back to the project's name.
    const QString shown = preview && !g->getGcodeFileName().isEmpty() ? g->getGcodeName() : g->getProjectName();
    // The three-argument arg() fills all the places in one pass, so a project name that itself
    // contains %1 or %3 is shown as it is.
    setWindowTitle(QString("%1 - %2%3").arg(ts(7), shown, g->isDirty() ? "*" : ""));
}

namespace {

// The profiles refused at start, each file with why; empty when none was.
QString refusedProfilesText()
{
    QVector<ProfileFiles::RefusedFile> refused = CustomSlnMgrDLP::refusedFiles();
    refused += CustomSupSlnMgr::refusedFiles();
    if (refused.isEmpty())
        return QString();
    // A folder of broken files, or a reason quoting a long key, still fits
    // on the screen; the log names them all in full.
    constexpr int kShown = 10;
    constexpr int kLine = 300;
    // A text of up to 300 characters stays whole; a longer one keeps its first 300 and gets the
    // dots, 303 in all. Path and reason are clipped separately.
    const auto clipped = [](const QString& s) { return s.size() > kLine ? s.left(kLine) + "..." : s; };
    QStringList blocks{QCoreApplication::translate("def", "These profile files cannot be read and were not loaded; "
                                                          "the program goes on with the other profiles:")};
    for (int i = 0; i < refused.size() && i < kShown; ++i)
        blocks << clipped(QDir::toNativeSeparators(refused[i].path)) + "\n" + clipped(refused[i].why);
    // With 12 refused files, ten are named and this line speaks of 2 more.
    if (refused.size() > kShown)
        blocks << QCoreApplication::translate("def", "And %1 more profile files.").arg(refused.size() - kShown);
    return blocks.join("\n\n");
}

} // namespace

void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A show event comes each time the window is shown again; what follows belongs to the start of
    // the program.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    const ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    AdDlg* ads = m_adDlg;
    const auto startAds = [ads] { Singleton<AdMgr>::instance()->doProcess(ads); };
    m_refusedText = refusedProfilesText();
    // The profiles refused at start are named once the window is up, after
    // the printer model choice where that opens, never over it.
    const auto showRefused = [this] {
        // Taking the text out leaves the member empty, so the warning appears once, even though
        // the model dialog sends finished each time it ends.
        const QString text = std::exchange(m_refusedText, QString());
        if (!text.isEmpty())
            MsgDlg::warning(this, ts(24), text);
    };
    if (cfg->versionChanged && m_machineDlg) {
        // A changed version of an existing file asks for the model only.
        QMetaObject::invokeMethod(m_machineDlg, "exec", Qt::QueuedConnection);
        if (cfg->fileAbsent)
            connect(m_machineDlg, &QDialog::finished, this, startAds);
        // Slots run in the order they were connected, so where startAds is connected too, it goes
        // first.
        connect(m_machineDlg, &QDialog::finished, this, showRefused);
        return;
    }
    // Reached when the version is unchanged, or when it changed but there is no model dialog. In
    // the second case the advertisements start only if the configuration file was absent. Both
    // calls are queued, so they run from the event loop once this handler has returned.
    if (!cfg->versionChanged || cfg->fileAbsent)
        QMetaObject::invokeMethod(this, startAds, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, showRefused, Qt::QueuedConnection);
}

void MainWindow::loadArgFile()
{
    QStringList args = QCoreApplication::arguments();
    // The first entry is the program itself and not a document. The list can be empty, and
    // removing from an empty one is not allowed.
    if (!args.isEmpty())
        args.removeFirst();
    LoadDlgMgr* load = Singleton<LoadDlgMgr>::instance();
    const QStringList files = load->getAcceptedFileList(args);
    if (!files.isEmpty())
        load->loadFile(files);
}

// Every step down to the question about saving can refuse, and a refusal ignores the event and
// leaves the window open. stopWorkers() comes after them all, because a window that stays open
// still needs its workers and the stop is final.
void MainWindow::closeEvent(QCloseEvent* e)
{
    if (!Singleton<TaskAbortMgr>::instance()->abortAll()) {
        e->ignore();
        return;
    }
    // A save awaited above has its outcome queued to this thread (the
    // project counts as saved only then): take it before asking about
    // unsaved changes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Uploads to printers are not cut unasked: after Yes every transfer is
    // aborted and the close waits for the send's end.
    MultiSendMgr* sends = Singleton<MultiSendMgr>::instance();
    if (sends->isBusy()) {
        // A result of 0 is the Yes; any other answer keeps the window and the uploads.
        if (MsgDlg::question(this, ts(17), ts(307)) != 0) {
            e->ignore();
            return;
        }
        QEventLoop loop;
        connect(sends, &MultiSendMgr::sendMultiGcodeDone, &loop, &QEventLoop::quit);
        // The send may end before the loop starts, and a quit() on a loop that is not yet running
        // is lost. Asking isBusy() again after the abort keeps exec() from waiting for a signal
        // that has already passed.
        if (sends->abortMultiSend(-1) && sends->isBusy())
            loop.exec();
    }
    if (!Singleton<LoadDlgMgr>::instance()->questionSaveAndWait(QString())) {
        e->ignore();
        return;
    }
    stopWorkers();
    saveHistory();
    Singleton<SliceDlgAid>::instance()->cleanTmpSliceFile();
    QMainWindow::closeEvent(e);
}

void MainWindow::saveHistory()
{
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    // The geometry of a maximized window is that of the screen area it fills. Storing it would
    // lose the normal rectangle, so the one already in the settings is kept.
    if (!isMaximized())
        cfg->windowRect = geometry();
    // While the list is hidden, the rectangle stored before stays.
    if (m_fileListDlg->isVisible())
        cfg->fileListDlgRect = m_fileListDlg->geometry();
    // The counterpart of loadConfig(): a new checkable setting needs a line in both.
    cfg->orthographicView = action(57)->isChecked();
    cfg->showOutline = action(58)->isChecked();
    cfg->showSliceOutline = action(59)->isChecked();
    cfg->showSteepOverhang = action(62)->isChecked();
    cfg->showSupportPointsOnly = action(61)->isChecked();
    ConfigMgr::syncHistory();
}

void MainWindow::onNewProj()
{
    if (Singleton<LoadDlgMgr>::instance()->questionSaveAndWait(QString()))
        scene()->newProj();
}

void MainWindow::onUndoRedo(bool undo)
{
    if (undo)
        scene()->undoEdit();
    else
        scene()->redoEdit();
}

void MainWindow::onClearUndoStack()
{
    if (MsgDlg::question(this, ts(24), ts(302)) != 0)
        return;
    scene()->clearUndoStack();
    // With the stack just cleared there is nothing to undo, redo or clear, so the three are
    // switched off directly, without asking state().
    for (int id : {42, 43, 44})
        action(id)->setEnabled(false);
}

void MainWindow::onDelete()
{
    // The same two modes as in State::canDelete(); in any other mode the call does nothing.
    const int mode = Singleton<UiStateMgr>::instance()->uiMode();
    if (mode == UiModeModels)
        scene()->deletePickedModel();
    else if (mode == UiModeSupports)
        scene()->deletePickedSupport();
}

void MainWindow::onRepairModels()
{
    graph::ModelPtrs picked;
    scene()->getPickedModelList(picked);
    // Picked models without a fault are left out. This matches State::err, which enables the entry
    // as soon as one picked model is faulty.
    graph::ModelPtrs faulty;
    for (const graph::ModelPtr& m : picked)
        if (scene()->isModelError(m))
            faulty.push_back(m);
    Singleton<RepairDlgMgr>::instance()->repairModels(faulty);
}

void MainWindow::onHelp()
{
    const QString file = Utils::matchLanFile(Singleton<PathMgr>::instance()->docDir(), "Sorrelvaunt-UserGuide-",
                                             Singleton<ConfigMgr>::instance()->language, ".pdf");
    // A missing guide and a system that cannot open it end in the same warning. The empty test
    // comes first, so no empty path is handed to the desktop.
    if (file.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        MsgDlg::warning(this, ts(24), ts(335).arg("PDF"));
}

bool MainWindow::isWebAddress(const QString& address)
{
    // The default TolerantMode would mend some mistakes, such as a space in the path, and call the
    // result valid; StrictMode rejects them.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The three tests cover different cases: a plain file path has no scheme, a mail address has
    // another one, and a scheme followed by slashes alone has no host.
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void MainWindow::onContactUs()
{
    // The maker's page is a setting; anything but a web address (a local
    // file, a program's scheme) is not opened.
    const QString address = Singleton<ConfigMgr>::instance()->contactUrl;
    if (isWebAddress(address))
        QDesktopServices::openUrl(QUrl(address));
}

// The enabling rules for a mode change and for a task's end, worked out from s alone. They do not
// look at s.busy, unlike several rules in the handlers of the scene's signals. A new action that
// depends on the mode needs its line here.
void MainWindow::applyBase(const State& s, bool withFileList)
{
    const bool m0 = s.mode == UiModeModels;
    const bool not1 = s.mode != UiModeSlicePreview;
    m_menus[1]->setEnabled(not1);
    action(32)->setEnabled(m0);
    action(33)->setEnabled(not1);
    action(35)->setEnabled(not1);
    // onTaskStarted() leaves action 40 alone, so the end of a task has nothing to restore there;
    // only a mode change sets it.
    if (withFileList)
        action(40)->setEnabled(not1);
    // Loading is open in model editing and in the slice preview, whereas the entries for samples,
    // adapters and recent files need model editing.
    action(34)->setEnabled(m0 || s.mode == UiModeSlicePreview);
    for (int id : {sampleFilesText, adaptersText, recentFilesText})
        action(id)->setEnabled(m0);
    action(42)->setEnabled(s.canUndo && not1);
    action(43)->setEnabled(s.canRedo && not1);
    action(44)->setEnabled((s.canUndo || s.canRedo) && not1);
    action(45)->setEnabled(m0 && s.models > 0);
    action(53)->setEnabled(m0 && s.models > 0);
    action(46)->setEnabled(m0 && s.picked > 0);
    action(66)->setEnabled(m0 && s.picked > 0);
    action(47)->setEnabled(s.canDelete());
    action(52)->setEnabled(m0 && s.err);
    // With two models picked and one of them counted in pickedSlc, the entry is disabled.
    action(54)->setEnabled(m0 && s.picked > 0 && s.pickedSlc == 0);
}

void MainWindow::onUiModeChanged(int)
{
    // The mode passed in goes unused; state() asks UiStateMgr, so mode and counts are read at the
    // same moment.
    const State s = state();
    applyBase(s, true);
    action(58)->setVisible(s.mode != UiModeSlicePreview);
    // The entry of a submenu is its menuAction(). Calling setVisible() on the menu itself would
    // act on the popup and not on the entry.
    m_overhangMenu->menuAction()->setVisible(s.mode != UiModeSlicePreview);
    action(59)->setVisible(s.mode == UiModeSupports);
    action(61)->setVisible(s.mode == UiModeSupports);
}

void MainWindow::onTaskStoped(TaskBase*) { applyBase(state(), false); }

void MainWindow::onTaskStarted(TaskBase*)
{
    // Disabling the menu is not enough: the window holds many of these actions directly, and their
    // shortcuts would go on working. Each id in the list is set again by applyBase() when the task
    // stops, so one added here needs a line there too.
    m_menus[1]->setEnabled(false);
    for (int id : {32, 33, 34, 35, sampleFilesText, adaptersText, recentFilesText, 42, 43, 44, 45, 46, 47, 52, 66, 53, 54})
        action(id)->setEnabled(false);
}

void MainWindow::onProjStateUpdated()
{
    const State s = state();
    const bool m0 = s.mode == UiModeModels;
    const bool not1 = s.mode != UiModeSlicePreview;
    m_menus[1]->setEnabled(not1);
    // This signal can arrive while a task runs, after onTaskStarted() has disabled the actions.
    // Without the busy test the update would enable undo again before the task ends.
    action(42)->setEnabled(s.canUndo && not1 && !s.busy);
    action(43)->setEnabled(s.canRedo && not1 && !s.busy);
    action(44)->setEnabled((s.canUndo || s.canRedo) && not1 && !s.busy);
    action(53)->setEnabled(m0 && s.models > 0 && !s.busy);
    action(45)->setEnabled(m0 && s.models > 0);
    action(54)->setEnabled(m0 && s.picked > 0 && s.pickedSlc == 0);
    action(47)->setEnabled(s.canDelete() && !s.busy);
    // The title shows the project's name and the star for unsaved changes, and both can differ
    // after an update.
    updateTitle();
}

void MainWindow::onPickedModelChanged()
{
    // Only the actions that depend on the picked models are set here; undo, redo and the title
    // follow projStateUpdated.
    const State s = state();
    const bool m0 = s.mode == UiModeModels;
    action(46)->setEnabled(m0 && s.picked > 0 && !s.busy);
    action(66)->setEnabled(m0 && s.picked > 0 && !s.busy);
    action(52)->setEnabled(m0 && s.err && !s.busy);
    action(47)->setEnabled(s.canDelete() && !s.busy);
    action(54)->setEnabled(m0 && s.picked > 0 && s.pickedSlc == 0);
}

void MainWindow::onPickedSupportChanged()
{
    // Picking goes on while support editing is prepared; Delete waits for
    // the task's end like every other edit, whichever signal comes first.
    const State s = state();
    action(47)->setEnabled(s.canDelete() && !s.busy);
}

void MainWindow::onMachineIdChanged()
{
    const State s = state();
    // The same rules for mode and counts as in applyBase(); the machine id itself plays no part in
    // them.
    action(53)->setEnabled(s.mode == UiModeModels && s.models > 0);
    action(54)->setEnabled(s.mode == UiModeModels && s.picked > 0 && s.pickedSlc == 0);
}

void MainWindow::onPopupUpdated(int id) { TankMsgDlg::showTankMsgDlg(id); }
