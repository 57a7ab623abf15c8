#pragma once

#include "graph/CollisionInfo.h"

#include <QLabel>
#include <QPushButton>

// Shows whether the scene can be printed: green "Printable" or a red reason,
// following the UI state's printable type and the language. A title too long
// for the button is cut with an ellipsis; its tool tip holds it whole.
class PrintableBtn : public QPushButton {
public:
    explicit PrintableBtn(QWidget* parent = nullptr);

    // The texts of the printability state, as the status bar and the
    // printing dialog show it; the tip is empty for a printable scene.
    static QString printableTitleString(graph::PrintableType type);
    static QString printableTipString(graph::PrintableType type);
    static QString styleSheet(const QString& color1, const QString& color2);
    using QPushButton::styleSheet;

    void onPrintableTypeChanged(graph::PrintableType type);
    void setIcon(const QString& path);

    QLabel* iconLabel() { return &m_icon; }
    QLabel* textLabel() { return &m_text; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QLabel m_icon;
    QLabel m_text;
};
