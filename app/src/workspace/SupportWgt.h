#pragma once

#include "back/TaskPrepareSupport.h"
#include "workspace/EditWgt.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

class QAbstractButton;
class QVBoxLayout;
class SupportExpertWgt;
class TaskBase;
class TaskGenSupport;

// The "Support" panel: generates supports for the picked models, deletes
// them, keeps the raft, density and intensity choices and the lift height
// of the current printer model (stored at once), enters support editing
// and opens the expert panel beside itself, which switches generation to
// the expert profile. The tasks get copies of the models and parameters
// when they are handed over, so later edits never reach a running task.
// GUI thread only.
class SupportWgt : public EditWgt {
    Q_OBJECT
public:
    SupportWgt(SupportExpertWgt* expert, QWidget* parent);

    // The one generation task of the program.
    static TaskGenSupport& supportTask();
    TaskPrepareSupport& prepareTask() { return m_prepareTask; }

    void updateWidget();
    void updateButtonGroup(bool expertShown);
    void onRaftToggled(QAbstractButton* button, bool checked);
    void onDensityToggled(QAbstractButton* button, bool checked);
    void onIntensityToggled(QAbstractButton* button, bool checked);
    void onGenerateSupport();
    void onDeleteSupport();
    void onEditSupportToggled(bool checked);
    void onExpertToggled(bool checked);
    void updateExpertWgtPos();
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    void onUiModeChanged(int mode, int oldMode, QObject* source);
    void onPickedModelChanged();
    void onMachineIdChanged(int newId, int oldId);
    void updateBtnStatus();
    void onFontSizeChanged(int size);

    // The parts, for the tests.
    QPushButton* generateBtn() { return &m_generateBtn; }
    QPushButton* deleteBtn() { return &m_deleteBtn; }
    QPushButton* raftBtn(int i) { return m_raftBtns[i]; }       // Projection, Rectangle, Disable
    QPushButton* densityBtn(int i) { return m_densityBtns[i]; } // Lower, Medium, High
    QPushButton* intensityBtn(int i) { return m_intensityBtns[i]; } // Light, Medium, Heavy
    QDoubleSpinBox* liftHeightBox() { return &m_liftHeight; }
    QPushButton* editBtn() { return &m_editBtn; }
    QPushButton* expertBtn() { return &m_expertBtn; }

public slots:
    void adjustSize();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void connectEvent();
    void initWidget();
    void translate();
    void setupLayout();
    static QVBoxLayout* createButtonLayout(QLabel* label, QWidget* row, QPushButton* a, QPushButton* b,
                                           QPushButton* c);
    // Checks the group's button of the stored value, signals blocked; none
    // for a value outside 0..2.
    static void selectStored(QButtonGroup& group, QPushButton* const buttons[3], int value);
    // Density and intensity: stored unless the expert panel is open.
    void storeChoice(QButtonGroup& group, QPushButton* const buttons[3], QAbstractButton* button, bool checked,
                     const QLabel& label, int& field);

    QLabel m_titleLbl;
    QPushButton m_generateBtn;
    QPushButton m_deleteBtn;
    QLabel m_raftLbl;
    OverlayWgt m_raftRow;
    QButtonGroup m_raftGroup;
    QPushButton m_projectionBtn;
    QPushButton m_rectangleBtn;
    QPushButton m_disableBtn;
    QLabel m_densityLbl;
    OverlayWgt m_densityRow;
    QButtonGroup m_densityGroup;
    QPushButton m_lowerBtn;
    QPushButton m_mediumDensityBtn;
    QPushButton m_highBtn;
    QLabel m_intensityLbl;
    OverlayWgt m_intensityRow;
    QButtonGroup m_intensityGroup;
    QPushButton m_lightBtn;
    QPushButton m_mediumIntensityBtn;
    QPushButton m_heavyBtn;
    QLabel m_liftLbl;
    QDoubleSpinBox m_liftHeight;
    QPushButton m_editBtn;
    QPushButton m_expertBtn;
    SupportExpertWgt* m_expert;
    TaskPrepareSupport m_prepareTask;

    QPushButton* const m_raftBtns[3] = {&m_projectionBtn, &m_rectangleBtn, &m_disableBtn};
    QPushButton* const m_densityBtns[3] = {&m_lowerBtn, &m_mediumDensityBtn, &m_highBtn};
    QPushButton* const m_intensityBtns[3] = {&m_lightBtn, &m_mediumIntensityBtn, &m_heavyBtn};
};
