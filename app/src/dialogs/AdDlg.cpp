/*
 * Decides whether an advertisement may be shown and runs it as a modal dialog whose whole surface
 * is the picture. exec() checks id, suppression and period first, then has translate() pick link
 * and picture for the UI language, and refuses when either is unusable. translate() ends in
 * onFontSizeChanged(), which derives the window size from the picture just loaded, so the picture
 * must come first. Ticking the box changes the suppressed list in the configuration, which the
 * next exec() reads.
 */
#include "dialogs/AdDlg.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "dialogs/AdMgr.h"
#include "dialogs/WebGet.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

AdDlg::AdDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_closeBtn(40, 40, ":/ad-close", ":/ad-closePress", ":/ad-closePress", "")
{
    // Without tracking, move events come only while a button is held, and mouseMoveEvent() could
    // not change the cursor on hover.
    setMouseTracking(true);
    m_closeBtn.setParent(this);
    setupLayout();
    connect(&m_closeBtn, &ImgPushBtn::clicked, this, &QDialog::reject);
    connect(&m_checkBox, &QCheckBox::stateChanged, this, &AdDlg::onDisableChanged);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, QObject*) { onFontSizeChanged(size); });
}

void AdDlg::setupLayout()
{
    m_checkBox.setStyleSheet("background-color: whitesmoke; color: dimgray;");
    m_checkBox.setCursor(Qt::ArrowCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(&m_checkBox, 0, Qt::AlignRight);
}

bool AdDlg::exec(const AdInfo& info)
{
    if (info.id.isEmpty())
        return false;
    if (Singleton<ConfigMgr>::instance()->disabledAds.contains(info.id))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    if (now < info.beginTime || !(now < info.endTime))
        return false;
    // Stored before translate(), which reads the links and picture names from it.
    m_adInfo = info;
    translate();
    if (m_link.isEmpty() || m_link.compare("none", Qt::CaseInsensitive) == 0 || m_img.isNull())
        return false;
    // A tick left from the previous advertisement is cleared silently; otherwise
    // onDisableChanged() would run for the new id and write the configuration. Signals are back on
    // before the dialog opens, so the user's own tick counts.
    QSignalBlocker quiet(&m_checkBox);
    m_checkBox.setChecked(false);
    quiet.unblock();
    QDialog::exec();
    return true;
}

void AdDlg::translate()
{
    const QString lang = Singleton<ConfigMgr>::instance()->language;
    const QString urlKey = "url_" + lang;
    // A key that is present wins even when its value is empty or "none"; url_en_US stands in only
    // for a missing key.
    m_link = m_adInfo.urls.contains(urlKey) ? m_adInfo.urls.value(urlKey) : m_adInfo.urls.value("url_en_US");
    // Dropped first, so that a refused or unreadable picture leaves a null one, which exec()
    // rejects, and not the previous advertisement's.
    m_img = QPixmap();
    if (m_link.compare("none", Qt::CaseInsensitive) == 0)
        return;
    const QString imgKey = "img_" + lang;
    const QString name = m_adInfo.imgs.contains(imgKey) ? m_adInfo.imgs.value(imgKey) : m_adInfo.imgs.value("img_en_US");
    if (AdMgr::isPictureName(name)) {
        // Drawn scaled to the screen: a picture of more pixels than any
        // screen shows would only fill memory while it is decoded.
        QImageReader reader(Utils::joinPath(Singleton<PathMgr>::instance()->adDir(), name));
        const QSize size = reader.size();
        // The product is taken in 64 bits, as two large int sides could overflow. A format that
        // does not tell its size beforehand is refused too.
        if (size.isValid() && qint64(size.width()) * size.height() <= AdMgr::maxPicturePixels)
            m_img = QPixmap::fromImageReader(&reader);
    }
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    m_checkBox.setText(ts(282));
}

void AdDlg::onDisableChanged(int state)
{
    QStringList& ids = Singleton<ConfigMgr>::instance()->disabledAds;
    if (state == Qt::Checked) {
        ids.append(m_adInfo.id);
        // At most five ids are kept: with a to e stored, adding f drops a, whose advertisement may
        // then show again. Unticking removes f but does not bring a back.
        if (ids.size() > 5)
            ids.removeFirst();
    } else {
        ids.removeOne(m_adInfo.id);
    }
    ConfigMgr::syncGeneral();
}

void AdDlg::onFontSizeChanged(int size)
{
    const QSize base = m_img.isNull() ? QSize(400, 300) : m_img.size();
    int button = 80;
    double scale = 2.0;
    if (size == FontSizeSmall) {
        button = 40;
        scale = 1.0;
    } else if (size == FontSizeMedium) {
        button = 60;
        scale = 1.5;
    }
    int w = qRound(base.width() * scale);
    int h = qRound(base.height() * scale);
    // Shrinks to the screen, keeping the proportions: 800 x 600 at scale 2.0 is 1600 x 1200; on a
    // free area of 1280 x 720 the width step gives 1280 x 960 and the height step 960 x 720. The
    // second step only shrinks, so the width still fits.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (w > area.width()) {
            h = int(qint64(h) * area.width() / w);
            w = area.width();
        }
        if (h > area.height()) {
            w = int(qint64(w) * area.height() / h);
            h = area.height();
        }
    }
    setFixedSize(w, h);
    m_closeBtn.setFixedSize(button, button);
    m_closeBtn.move(w - button, 0);
}

void AdDlg::mousePressEvent(QMouseEvent* e)
{
    openWebUrl(m_link);
    e->accept();
}

void AdDlg::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(m_checkBox.geometry().contains(e->pos()) ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QDialog::mouseMoveEvent(e);
}

void AdDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_img);
}
