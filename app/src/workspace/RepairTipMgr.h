#pragma once

#include "workspace/OverlayWgt.h"

#include "graph/Model.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <map>

// "Tip: model not repaired." with a "Repair" button, over one model that
// needs repair, on the overlay menu (so the view's pixels are its own).
class RepairTipWgt : public OverlayWgt {
    Q_OBJECT
public:
    explicit RepairTipWgt(const graph::ModelPtr& model);

    const graph::ModelPtr& model() const { return m_tipModel; }
    QLabel* textLabel() { return &m_textLabel; }
    QPushButton* repairButton() { return &m_repairBtn; }

signals:
    void repairModel(graph::ModelPtr model);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void onFontSizeChanged(int size);

    QLabel m_iconLabel;
    QLabel m_textLabel;
    QPushButton m_repairBtn;
    graph::ModelPtr m_tipModel;
};

// One tip over every model that needs repair, when the preference
// "repairHints" is on; shown in model editing only. The tips are rebuilt on
// every change of the model count, undo, redo and finished repair, and
// follow the camera and the models. GUI thread only, through
// Singleton<RepairTipMgr>; the main window builds it.
class RepairTipMgr : public QObject {
public:
    RepairTipMgr();

    // A tip goes with the overlay menu, its parent, should the menu go first.
    const std::map<graph::ModelPtr, QPointer<RepairTipWgt>>& tips() const { return m_tips; }

    void onModelCntChanged();
    void onScreenPosChanged();
    void onUiModeChanged(int mode);
    void showTip(const graph::ModelPtr& model);
    // The middle of the tip's bottom edge on the model's centre.
    static void updateTipPos(RepairTipWgt* tip, const graph::ModelPtr& model);
    void onRepairModel(const graph::ModelPtr& model);
    void clearTips();
    void setTipsVisible(bool visible);

private:
    std::map<graph::ModelPtr, QPointer<RepairTipWgt>> m_tips;
};
