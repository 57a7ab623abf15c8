#pragma once

#include "kit/ImgLabelBtn.h"
#include "kit/ImgPushBtn.h"
#include "workspace/LayoutWgt.h"
#include "workspace/MakeHoleOptDlg.h"
#include "workspace/PositionWgt.h"
#include "workspace/RangeSliderWgt.h"
#include "workspace/StatusBar.h"
#include "workspace/SupportExpertWgt.h"
#include "workspace/SupportWgt.h"
#include "workspace/ToolWgt.h"

#include <QAction>
#include <QButtonGroup>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLayout;
class QSpacerItem;
class QVBoxLayout;
class TaskBase;
class TaskSplitHole;
class OverlayMenu;

struct OverlayMenuPtr {
    // The one menu, set first thing by its constructor.
    static inline OverlayMenu* s_ptr = nullptr;
};

// The controls floating over the 3D view: the column of tool buttons on the
// left (load, position, tool, layout, support) with the panels they open,
// the drain-hole row in the hole mode, the home-view button, the room kept
// for the scene's navigation cube, the height range slider, the print button
// and the status bar. The main window lays it over the whole view as a proxy
// in the view's graphics scene; a press that no control takes falls through
// to the scene below. Each UI mode has its own arrangement, rebuilt on every
// mode change; the buttons follow the scene, the UI state and the task
// thread (a running task disables the editing buttons).
class OverlayMenu : public QWidget {
    Q_OBJECT
public:
    OverlayMenu();
    ~OverlayMenu() override;

    // The one hole-split task, kept for the program's life.
    static TaskSplitHole& splitHoleTask();
    // How onPrint makes sure a printer is connected: true when one is (or
    // gets connected). The connection manager's doConnect unless replaced;
    // an empty step puts that back.
    using ConnectStep = std::function<bool()>;
    static ConnectStep setConnectStep(ConnectStep step);

    void onPrint();
    QRect getLeftBtnsRect() const { return QRect(); }
    QRect getTopBtnsRect() const { return QRect(); }
    static QVBoxLayout* createBtnLblLayout(ImgPushBtn* button, QLabel* label);

    // The parts, for the main window and the tests.
    ImgLabelBtn* loadBtn() { return &m_loadBtn; }
    ImgLabelBtn* positionBtn() { return &m_positionBtn; }
    PositionWgt* positionWgt() { return &m_positionWgt; }
    ImgLabelBtn* toolBtn() { return &m_toolBtn; }
    ToolWgt* toolWgt() { return &m_toolWgt; }
    ImgLabelBtn* layoutBtn() { return &m_layoutBtn; }
    LayoutWgt* layoutWgt() { return &m_layoutWgt; }
    ImgLabelBtn* supportBtn() { return &m_supportBtn; }
    RangeSliderWgt* rangeSliderWgt() { return &m_rangeSliderWgt; }
    ImgLabelBtn* printBtn() { return &m_printBtn; }
    ImgPushBtn* homeBtn() { return &m_homeBtn; }
    SupportExpertWgt* supportExpertWgt() { return &m_supportExpertWgt; }
    SupportWgt* supportWgt() { return &m_supportWgt; }
    ImgLabelBtn* backBtn() { return &m_backBtn; }
    StatusBar* statusBar() { return &m_statusBar; }
    ImgLabelBtn* optionBtn() { return &m_optionBtn; }
    ImgLabelBtn* clearBtn() { return &m_clearBtn; }
    ImgLabelBtn* splitHoleBtn() { return &m_splitHoleBtn; }
    MakeHoleOptDlg* makeHoleOptDlg() { return &m_makeHoleOptDlg; }
    ImgLabelBtn* addBtn() { return &m_addBtn; }
    ImgLabelBtn* delBtn() { return &m_delBtn; }
    QVBoxLayout* mainLayout() { return m_mainLayout; }
    QSpacerItem* leftSpacer() { return m_leftSpacer; }
    QSpacerItem* topSpacer() { return m_topSpacer; }
    QSpacerItem* viewBoxSpacer() { return m_viewBoxSpacer; }
    QSpacerItem* printSpacer() { return m_printSpacer; }

    void updateViewBoxSpc();

    // The keys of the menu: M and R press the position and the tool button,
    // Escape leaves the current tool or mode. The window that shows the
    // menu takes them, so that they work wherever its focus is (unless a
    // text field takes the key).
    QList<QAction*> keyActions() { return {&m_positionKey, &m_toolKey, &m_escapeKey}; }
    // As the Back button of the current mode does, or the open panel's
    // button: support editing, drain holes, labels and the preview go back
    // to model editing; in model editing the open tool panel closes (which
    // ends the cut tool and "Select Base"). False when there was nothing to
    // leave.
    bool leaveCurrentTool();

signals:
    void printClicked();

public slots:
    void updateViewBoxPos();
    void updateWidgetPos();
    void adjustSize();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void initWidget();
    void connectEvent();
    void onFontSizeChanged(int size);
    void onEditButtonClicked(QAbstractButton* button);
    void onHoleBtnToggled(bool checked);
    void onMakeHole();
    void onModelEditModeChanged(int mode, QObject* source);
    void onSupportFinished(TaskBase* task);
    // The four tool buttons' panels.
    struct Panel {
        QWidget* panel;
        ImgLabelBtn* owner;
    };
    std::array<Panel, 4> editPanels();

    // The arrangements by UI mode.
    void clearLayout();
    static void clearLayout(QLayout* layout);
    QBoxLayout* createRightLayout(bool withPrint);
    void setupNormalLayout();
    void setupGcodeLayout();
    void setupSupportLayout();
    // The tool column on the left, the right block and the status bar.
    void setupToolsLayout(bool withPrint);
    void setupMakeHoleLayout();
    void setupFontLayout();
    QBoxLayout* createButtonColumn(std::initializer_list<ImgLabelBtn*> buttons);
    QBoxLayout* createStatusRow();
    void onUiModeChanged(int mode);
    void resetEditButtons(int mode);
    void updateEditEnableState();
    void onHoleCntChanged();
    void onProjStateUpdated();
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    // The split and clear buttons' rule shared by the hole count and the
    // end of a task.
    bool canSplitHoles() const;

    ImgLabelBtn m_loadBtn;
    ImgLabelBtn m_positionBtn;
    PositionWgt m_positionWgt;
    ImgLabelBtn m_toolBtn;
    ToolWgt m_toolWgt;
    ImgLabelBtn m_layoutBtn;
    LayoutWgt m_layoutWgt;
    ImgLabelBtn m_supportBtn;
    RangeSliderWgt m_rangeSliderWgt;
    ImgLabelBtn m_printBtn;
    ImgPushBtn m_homeBtn;
    SupportExpertWgt m_supportExpertWgt;
    SupportWgt m_supportWgt;
    QButtonGroup m_editGroup;
    ImgLabelBtn m_backBtn;
    StatusBar m_statusBar;
    ImgLabelBtn m_optionBtn;
    ImgLabelBtn m_clearBtn;
    ImgLabelBtn m_splitHoleBtn;
    MakeHoleOptDlg m_makeHoleOptDlg;
    ImgLabelBtn m_addBtn;
    ImgLabelBtn m_delBtn;
    QButtonGroup m_holeGroup;
    QAction m_positionKey;
    QAction m_toolKey;
    QAction m_escapeKey;
    QVBoxLayout* m_mainLayout = nullptr;
    // Point into the current arrangement; null between two.
    QSpacerItem* m_leftSpacer = nullptr;
    QSpacerItem* m_topSpacer = nullptr;
    QSpacerItem* m_viewBoxSpacer = nullptr;
    QSpacerItem* m_printSpacer = nullptr;
    bool m_supportWasChecked = false;
};
