#pragma once

#include <QProgressBar>

// The status bar's progress bar: a continuous green bar in a grey frame.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
};
