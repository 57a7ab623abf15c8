#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// The program's name and version, and the link that opens the change log in
// the user's language ("Sorrelvaunt-ChangeLogs-<language>.txt" of the
// documentation folder, the nearest language when that one is missing) in
// the desktop's application for text files. Run it with exec().
class AboutDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);

    // The logo and the title bar at the UI state's font size.
    void updateFontSize();
    // Opens the change log, or warns over this dialog that it cannot; the
    // link text is not used.
    void onShowChangeLogs(const QString& link);

    // The folder the change logs are looked for in: the documentation folder
    // unless set.
    void setDocDir(const QString& dir) { m_docDir = dir; }
    QString docDir() const { return m_docDir; }

    QWidget* logo() { return &m_logo; }
    QLabel* productLabel() { return &m_product; }
    QLabel* versionLabel() { return &m_version; }
    QLabel* changeLogLabel() { return &m_changeLog; }

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void scaleLogo();

    QWidget m_logo;
    QLabel m_product;
    QLabel m_version;
    QLabel m_copyright;
    QLabel m_webLink;
    QLabel m_changeLog;
    QString m_docDir;
};
