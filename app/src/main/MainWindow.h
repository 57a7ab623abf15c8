#pragma once

#include <QMainWindow>

#include <functional>

class AboutDlg;
class AdDlg;
class CheckUpdateDlg;
class ConnectDlg;
class DentalBaseOptDlg;
class ExtractShellDlg;
class FeedbackDlg;
class FileListDlg;
class FileTreeMenu;
class GraphicsView;
class Menu;
class OverhangPrefDlg;
class OverlayMenu;
class QAction;
class QActionGroup;
class QDialog;
class QMenu;
class TaskBase;
class UiStateDlg;

// The program's only top-level window: the 3D view with the overlay menu
// floating over it, every dialog the menus and the start-up open (built once
// and reused), and the File, Edit, View and Help menus, whose actions follow
// the UI mode, the selection, the undo history and the task thread. Closing
// it shuts the program down in order: the questions that may keep it open
// first, then every worker is stopped and awaited before the window goes.
// GUI thread only.
class MainWindow : public QMainWindow {
public:
    // Dialogs in place of the program's own, made with the window as their
    // parent; a maker that gives none leaves that dialog out.
    using DialogMaker = std::function<QDialog*(QWidget* parent)>;
    // The printer model choice (MSelectDlg), opened at the first show
    // after the settings were reset.
    static void setMachineDlgMaker(DialogMaker maker);
    // The preferences (PrefDlg) and the printing dialog (PrintingDlg).
    static void setPrefDlgMaker(DialogMaker maker);
    static void setPrintingDlgMaker(DialogMaker maker);

    MainWindow();
    ~MainWindow() override;

    // Loads the documents named on the command line; others are dropped
    // silently.
    void loadArgFile();
    void updateTitle();
    void saveHistory();
    // Minimum size and position for a font size.
    void onFontSizeChanged(int fontSize);
    // The view box's face textures from the labels and the window's font;
    // returns the side in pixels.
    int updateViewBox();
    // The texture side for labels of that largest width.
    static int viewBoxSide(int labelWidth);
    // Whether "Contact Us" may open the address: http and https only.
    static bool isWebAddress(const QString& address);

    // The parts, for the start-up and the tests.
    GraphicsView* view() const { return m_view; }
    OverlayMenu* overlay() const { return m_overlay; }
    // The action of that text id (the menus' table), or null.
    QAction* action(int textId) const;
    QMenu* fileMenu() const;
    QMenu* editMenu() const;
    QMenu* steepOverhangMenu() const { return m_overhangMenu; }
    QDialog* machineDlg() const { return m_machineDlg; }
    AdDlg* adDlg() const { return m_adDlg; }
    CheckUpdateDlg* checkUpdateDlg() const { return m_updateDlg; }

    void onNewProj();
    void onUndoRedo(bool undo);
    void onClearUndoStack();
    void onDelete();
    void onRepairModels();
    void onHelp();
    void onContactUs();
    void onUiModeChanged(int mode);
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    void onProjStateUpdated();
    void onPickedModelChanged();
    void onPickedSupportChanged();
    void onMachineIdChanged();
    void onPopupUpdated(int id);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct State;
    State state() const;
    void setupFileMenu();
    void setupEditMenu();
    void setupViewMenu();
    void setupHelpMenu();
    void setupLayout();
    void connectEvent();
    void translate();
    void loadConfig();
    // The base condition of each action, busy not consulted.
    void applyBase(const State& s, bool withFileList);
    // Stops and awaits the workers the window owns or started.
    void stopWorkers();
    QAction* addAction(QMenu* menu, int text, const char* icon = nullptr, int key = 0, bool window = false);

    GraphicsView* m_view = nullptr;
    OverlayMenu* m_overlay = nullptr;
    FeedbackDlg* m_feedbackDlg = nullptr;
    CheckUpdateDlg* m_updateDlg = nullptr;
    AboutDlg* m_aboutDlg = nullptr;
    ConnectDlg* m_connectDlg = nullptr;
    FileListDlg* m_fileListDlg = nullptr;
    QDialog* m_machineDlg = nullptr;
    QDialog* m_prefDlg = nullptr;
    UiStateDlg* m_uiStateDlg = nullptr;
    OverhangPrefDlg* m_overhangDlg = nullptr;
    ExtractShellDlg* m_extractShellDlg = nullptr;
    DentalBaseOptDlg* m_dentalBaseDlg = nullptr;
    QDialog* m_printingDlg = nullptr;
    AdDlg* m_adDlg = nullptr;
    Menu* m_menus[4] = {};
    QActionGroup* m_projection = nullptr;
    QMenu* m_overhangMenu = nullptr;
    FileTreeMenu* m_samples = nullptr;
    FileTreeMenu* m_adapters = nullptr;
    // Every action with its text id, in menu order.
    std::vector<std::pair<int, QAction*>> m_actions;
    // The text naming the profiles refused at start; empty once shown.
    QString m_refusedText;
    bool m_firstShow = false;
    bool m_stopped = false;
};
