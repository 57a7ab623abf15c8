#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

// Offers a newer version with its intro: "Yes" accepts (the caller opens the
// download), "No" rejects, and "Skip This Version" (only when an offered
// version is given, that is for the automatic check) stores it as skipped.
class UpdateInfoDlg : public TitleDlg {
    Q_OBJECT
public:
    // The intro's line feeds become "<br/>" in place.
    UpdateInfoDlg(QWidget* parent, QString& intro, const QString& version);

    QPushButton* yesButton() { return &m_yes; }
    QPushButton* noButton() { return &m_no; }
    QPushButton* skipButton() { return &m_skip; }
    QScrollArea* scrollArea() { return &m_scroll; }
    QLabel* introLabel() { return m_intro; }

private:
    void translate();
    void setupLayout(QString& intro);
    void connectEvent();
    void onSkipVersion();

    QLabel m_icon;
    QLabel m_text;
    QPushButton m_yes;
    QPushButton m_no;
    QPushButton m_skip;
    QScrollArea m_scroll;
    QLabel* m_intro = nullptr; // owned by the scroll area
    QString m_version;
};
