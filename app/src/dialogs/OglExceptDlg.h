#pragma once

#include "kit/TitleDlg.h"

#include <QCheckBox>
#include <QGLFormat>
#include <QLabel>
#include <QPushButton>

#include <functional>

// The start-up warning about a graphics driver older than OpenGL 2.1, which
// the 3D view needs. Built without a parent before the main window; exec()
// asks the driver (unless the user switched the warning off), shows the
// warning only for a driver below 2.1, and switches it off for good when
// "Don't show this message again" was ticked, however the box was closed.
// exec() returns 1 in every case: the start goes on.
class OglExceptDlg : public TitleDlg {
    Q_OBJECT
public:
    using VersionQuery = std::function<QGLFormat::OpenGLVersionFlags()>;

    // The question put to the driver, for the whole process: an empty one
    // asks driverVersionFlags. Returns the previous one. Tests
    // replace it so that no result depends on the machine's driver.
    static VersionQuery setVersionQuery(VersionQuery query);
    // What the platform offers: QGLFormat::openGLVersionFlags, or no flags
    // at all on a platform that cannot make an OpenGL context (where asking
    // Qt would crash).
    static QGLFormat::OpenGLVersionFlags driverVersionFlags();
    // True when the flags name OpenGL 2.1 or any later desktop version.
    static bool hasOpenGL21(QGLFormat::OpenGLVersionFlags flags);

    explicit OglExceptDlg(QWidget* parent = nullptr);

    int exec() override;

    QLabel* iconLabel() { return &m_icon; }
    QLabel* textLabel() { return &m_text; }
    QCheckBox* dontShowBox() { return &m_dontShow; }
    QPushButton* okButton() { return &m_ok; }

private:
    QLabel m_icon;
    QLabel m_text;
    QCheckBox m_dontShow;
    QPushButton m_ok;
};
