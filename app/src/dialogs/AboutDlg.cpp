/*
 * Shows the product name, version and logo, with a link to the change log. The constructor fills
 * the texts and lays out the labels; later a language change refills the texts, while showing the
 * dialog or changing the font size rescales the logo. A click on the link looks for a file in the
 * documentation folder and ends in a warning if none opens.
 */
#include "dialogs/AboutDlg.h"

#include "back/AppVersion.h"
#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// matchLanFile appends the language and ".txt" to this, so the files must be named with a code
// such as "de_DE" directly after the dash.
const char* const changeLogPrefix = "Sorrelvaunt-ChangeLogs-";

} // namespace

AboutDlg::AboutDlg(QWidget* parent)
    : TitleDlg(parent, 10, Qt::WindowCloseButtonHint), m_docDir(Singleton<PathMgr>::instance()->docDir())
{
    translate();
    m_logo.setStyleSheet("border-image:url(:/logo)");
    m_version.setAlignment(Qt::AlignBottom);
    m_webLink.setOpenExternalLinks(true);
    // The text table holds no copyright line and no web address of the
    // maker: the two labels stay hidden rather than leave empty rows.
    m_copyright.hide();
    m_webLink.hide();
    setupLayout();
    // This label does not open links itself, so a click arrives as a signal; the "#" target is
    // ignored.
    connect(&m_changeLog, &QLabel::linkActivated, this, &AboutDlg::onShowChangeLogs);
}

void AboutDlg::translate()
{
    setWindowTitle(ts(6));
    m_product.setText(QString("<font size=6><b>%1</b></font>").arg(ts(7)));
    m_version.setText(QString("%1, %2").arg(QLatin1String(kAppVersion), QString("%1 %2").arg(64).arg(ts(248))));
    // No end tag: the label closes the anchor itself.
    m_changeLog.setText("<a href = \"#\">" + ts(250));
}

// The labels are members that the layouts only place. They are destroyed before the widget base
// class deletes its children, so Qt does not delete them a second time.
void AboutDlg::setupLayout()
{
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(&m_product);
    nameRow->addSpacing(4);
    nameRow->addWidget(&m_version);
    nameRow->addStretch();

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(6, 0, 0, 0);
    texts->setSpacing(4);
    texts->addLayout(nameRow);
    texts->addSpacing(4);
    texts->addWidget(&m_copyright);
    texts->addWidget(&m_webLink);
    texts->addWidget(&m_changeLog);

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addWidget(&m_logo);
    row->addLayout(texts);

    mainLayout()->setContentsMargins(20, 16, 20, 20);
    mainLayout()->setSpacing(10);
    mainLayout()->addLayout(row);
}

void AboutDlg::scaleLogo()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    // The fraction is cut off: the sides are 64, 83 and 108 pixels for the three font sizes.
    const int side = int(64 * s);
    m_logo.setFixedSize(side, side);
}

void AboutDlg::updateFontSize()
{
    scaleLogo();
    TitleDlg::updateFontSize();
}

void AboutDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    TitleDlg::changeEvent(e);
}

void AboutDlg::showEvent(QShowEvent* e)
{
    // The constructor sets no logo size, so the first one comes from here.
    scaleLogo();
    TitleDlg::showEvent(e); // rescales the title bar
}

void AboutDlg::onShowChangeLogs(const QString&)
{
    const QString language = Singleton<ConfigMgr>::instance()->language;
    const QString path = Utils::matchLanFile(m_docDir, changeLogPrefix, language, ".txt");
    // A missing file and a failed opening both lead to the warning below.
    if (!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    MsgDlg::warning(this, ts(24), ts(335).arg("TXT"));
}
