#pragma once

#include <QListWidget>

// A flat list on "#f6f6f6" with square upper and rounded lower corners, kept
// so through every resize.
class ListWgt : public QListWidget {
    Q_OBJECT
public:
    // The title is not shown; the program's lists pass a radius of 6.
    ListWgt(const QString& title, int radius, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_radius;
};
