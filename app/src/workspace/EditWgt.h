#pragma once

#include "workspace/OverlayWgt.h"

#include <QLabel>
#include <QStackedLayout>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;

// The base of the edit panels opened beside the overlay menu's tool buttons:
// a translucent blue panel with two pages, a tip asking the user to select a
// model and the content the subclass installs. A press on the panel never
// reaches the 3D view below.
class EditWgt : public OverlayWgt {
public:
    explicit EditWgt(QWidget* parent);

    // Installs the subclass's layout on the content page, once.
    void setConcentLayout(QLayout* layout);
    // True: the content; false: the tip.
    void setContentVisible(bool visible);
    bool isContentVisible() const { return m_pages.currentIndex() == 1; }
    QLabel* tipLabel() { return &m_tipLabel; }

    // A check box indented like the labelled rows above it: the label keeps
    // its width but shows nothing.
    static QHBoxLayout* createSpacerLblChkLayout(QCheckBox* check, QLabel* label);

    void changedEvent(QEvent* e);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();

    QWidget m_tipPage;
    QLabel m_tipLabel;
    QWidget m_contentPage;
    QStackedLayout m_pages;
};
