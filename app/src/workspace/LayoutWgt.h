#pragma once

#include "workspace/OverlayWgt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

class TaskLayout;

// The "Layout" panel: the space between models, the platform margin and
// whether taller models go to the middle, and "Layout All", which arranges
// every model of the scene on the task thread. The values are stored in the
// settings (group "history") only when a layout starts.
class LayoutWgt : public OverlayWgt {
    Q_OBJECT
public:
    explicit LayoutWgt(QWidget* parent);

    // The one layout task, kept for the program's life.
    static TaskLayout& layoutTask();

    QDoubleSpinBox* spaceBox() { return &m_space; }
    QDoubleSpinBox* marginBox() { return &m_margin; }
    QCheckBox* centerHighBox() { return &m_centerHigh; }
    QPushButton* layoutButton() { return &m_layout; }

public slots:
    void adjustSize();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    void onFontSizeChanged(int size);
    void onLayout();

    QLabel m_spaceLabel;
    QDoubleSpinBox m_space;
    QLabel m_marginLabel;
    QDoubleSpinBox m_margin;
    QCheckBox m_centerHigh;
    QPushButton m_layout;
};
