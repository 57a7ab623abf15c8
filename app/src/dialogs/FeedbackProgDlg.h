#pragma once

#include "kit/TitleDlg.h"

#include <QProgressBar>

// "Sending feedback now...": the progress of the feedback mail. Closing it
// by hand (its close button or Escape) asks first; only "Yes" closes it,
// which rejects it and so stops the sending.
class FeedbackProgDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit FeedbackProgDlg(QWidget* parent);

    void setProgerss(int percent);
    QProgressBar* bar() { return &m_bar; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QProgressBar m_bar;
};
