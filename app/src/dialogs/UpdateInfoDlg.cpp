/*
 * Builds a question dialog from numbered texts, a row of buttons and a scrolling intro, all in one
 * pass of the constructor; from then on only button clicks act. Yes and No go straight to
 * QDialog's result, while skipping first stores the offered version in the shared settings.
 */
#include "dialogs/UpdateInfoDlg.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QStyle>

UpdateInfoDlg::UpdateInfoDlg(QWidget* parent, QString& intro, const QString& version)
    : TitleDlg(parent, 10, Qt::WindowCloseButtonHint), m_version(version)
{
    translate();
    setupLayout(intro);
    connectEvent();
}

void UpdateInfoDlg::translate()
{
    setWindowTitle(ts(26));
    m_text.setText(ts(354));
    m_yes.setText(ts(239));
    m_no.setText(ts(240));
    m_skip.setText(ts(95));
}

void UpdateInfoDlg::setupLayout(QString& intro)
{
    QBoxLayout* layout = mainLayout();
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon.setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    m_icon.setFixedSize(iconSize, iconSize);
    m_text.setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(&m_icon);
    top->addSpacing(6);
    top->addWidget(&m_text);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&m_no);
    buttons->addWidget(&m_yes);
    if (!m_version.isEmpty())
        buttons->addWidget(&m_skip);
    else
        m_skip.hide();
    layout->addLayout(buttons);
    layout->addSpacing(2);

    m_scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll.setStyleSheet("padding:0 0 0 4;background-color:#F6F6F6;border:0px;border-radius:6px;");
    const UiStateMgr& ui = *Singleton<UiStateMgr>::instance();
    if (ui.fontSize() == FontSizeSmall)
        m_scroll.setFixedSize(480, 250);
    else
        m_scroll.setFixedSize(640, 375);
    layout->addWidget(&m_scroll);

    // Rich text treats a line feed as mere white space, so without the tags the intro would run
    // together.
    intro.replace("\n", "<br/>");
    // One and a half times the font size in whole pixels: 14 gives 21, 13 gives 19.
    const int lineHeight = ui.fontPixelSize() * 3 / 2;
    // The intro is filled in last, so a "%1" within its own text is not taken for a placeholder.
    m_intro = new QLabel(QString("<p style='line-height:%1px'>%2</p>").arg(lineHeight).arg(intro));
    m_intro->setTextFormat(Qt::RichText);
    m_intro->setAlignment(Qt::AlignTop);
    m_intro->setWordWrap(true);
    // Read only after the fixed size and the scroll bar policies are set, since they decide the
    // viewport. The fixed width makes long lines wrap, as there is no horizontal bar to reach
    // them.
    const QSize viewport = m_scroll.maximumViewportSize();
    m_intro->setFixedWidth(viewport.width());
    m_intro->setMinimumHeight(viewport.height());
    m_scroll.setWidget(m_intro);
}

void UpdateInfoDlg::connectEvent()
{
    connect(&m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_skip, &QPushButton::clicked, this, &UpdateInfoDlg::onSkipVersion);
}

void UpdateInfoDlg::onSkipVersion()
{
    Singleton<ConfigMgr>::instance()->imaginaryVer = m_version;
    ConfigMgr::syncGeneral();
    // The caller gets the same result as from "No"; only the stored version tells the two apart.
    reject();
}
