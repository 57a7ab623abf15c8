/*
 * Asks which OpenGL versions the driver offers and shows a warning when none reaches 2.1. exec()
 * goes from the cheapest test to the dearest: the stored setting, then the version query, and only
 * then the modal box. The query is a replaceable function kept once for the whole process and not
 * guarded by a lock.
 */
#include "dialogs/OglExceptDlg.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QStyle>

namespace {

OglExceptDlg::VersionQuery& versionQuery()
{
    // Built on the first call, so a query can be set at any time without depending on the order in
    // which static objects are made.
    static OglExceptDlg::VersionQuery q;
    return q;
}

} // namespace

OglExceptDlg::VersionQuery OglExceptDlg::setVersionQuery(VersionQuery query)
{
    // Moving leaves the stored function in an unspecified state, which is why the next line
    // assigns it at once.
    VersionQuery previous = std::move(versionQuery());
    versionQuery() = std::move(query);
    return previous;
}

QGLFormat::OpenGLVersionFlags OglExceptDlg::driverVersionFlags()
{
    // The context is only created, never made current, and goes when the function returns. No
    // flags make hasOpenGL21() false, so a platform without a context gets the warning too.
    QOpenGLContext probe;
    if (!probe.create())
        return QGLFormat::OpenGL_Version_None;
    return QGLFormat::openGLVersionFlags();
}

bool OglExceptDlg::hasOpenGL21(QGLFormat::OpenGLVersionFlags flags)
{
    // Qt sets the flag of every earlier version beside the newest, but a
    // driver's later version alone is enough too.
    const QGLFormat::OpenGLVersionFlags enough =
        QGLFormat::OpenGL_Version_2_1 | QGLFormat::OpenGL_Version_3_0 | QGLFormat::OpenGL_Version_3_1 |
        QGLFormat::OpenGL_Version_3_2 | QGLFormat::OpenGL_Version_3_3 | QGLFormat::OpenGL_Version_4_0 |
        QGLFormat::OpenGL_Version_4_1 | QGLFormat::OpenGL_Version_4_2 | QGLFormat::OpenGL_Version_4_3;
    // One common bit is enough: flags with 3.3 alone pass, while 1.5 and 2.0 together share no bit
    // with the mask and fail.
    return (flags & enough) != 0;
}

OglExceptDlg::OglExceptDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    // Shown only during start-up: the texts are set once and follow no
    // language change.
    setWindowTitle(ts(24));
    // The style decides the icon size, so the icon matches the platform's own message boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon.setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    m_icon.setFixedSize(iconSize, iconSize);
    m_text.setWordWrap(true);
    m_text.setText(ts(360));
    m_dontShow.setText(ts(282));
    m_dontShow.setChecked(false);
    m_ok.setText(ts(91));
    connect(&m_ok, &QPushButton::clicked, this, &OglExceptDlg::accept);
    setFixedWidth(640);

    auto* message = new QHBoxLayout;
    message->addWidget(&m_icon);
    message->addWidget(&m_text);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&m_dontShow);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addStretch();
    // As wide as the check box, so that OK stands in the middle.
    buttons->addSpacing(m_dontShow.sizeHint().width());

    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->setSpacing(20);
    mainLayout()->addLayout(message);
    mainLayout()->addLayout(buttons);
}

int OglExceptDlg::exec()
{
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    if (!cfg.showOpenGLExcept)
        return 1;
    // An empty std::function tests false, and the driver itself is then asked.
    const VersionQuery& query = versionQuery();
    const QGLFormat::OpenGLVersionFlags flags = query ? query() : driverVersionFlags();
    if (hasOpenGL21(flags))
        return 1;
    TitleDlg::exec();
    if (m_dontShow.isChecked()) {
        cfg.showOpenGLExcept = false;
        ConfigMgr::syncGeneral();
    }
    return 1;
}
