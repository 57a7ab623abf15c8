#pragma once

#include <QMenu>

// A menu with square upper and rounded lower corners (radius 5), kept so
// through every resize.
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);
    Menu(const QString& title, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;
};
