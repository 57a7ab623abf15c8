/*
 * Turns the printable type into the button's colours, icon and title. onPrintableTypeChanged does
 * the whole refresh; the constructor, the UI state's signal, a language change and a resize all
 * lead to it. The last two read the type again from UiStateMgr, so the button keeps no copy of it.
 * The static text functions use nothing of the button and serve other widgets too.
 */
#include "workspace/PrintableBtn.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {

graph::PrintableType currentType() { return Singleton<UiStateMgr>::instance()->printableType(); }

} // namespace

PrintableBtn::PrintableBtn(QWidget* parent) : QPushButton(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(10, 7, 10, 7);
    box->setSpacing(7);
    box->addWidget(&m_icon);
    // Icon and title are child labels in a layout, which lets the title be shortened by itself.
    box->addWidget(&m_text);
    // Below the title's width, so a narrow button cuts the title instead of
    // overflowing.
    m_text.setMinimumWidth(1);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::printableTypeChanged, this,
            &PrintableBtn::onPrintableTypeChanged);
    onPrintableTypeChanged(currentType());
}

QString PrintableBtn::printableTitleString(graph::PrintableType type)
{
    switch (type) {
    // Both cases share one title; only their tips tell them apart.
    case graph::PRINTABLE_OUT_OF_FRAME:
    case graph::PRINTABLE_FLOATING:
        return ts(140);
    case graph::PRINTABLE_MESH_ERROR:
        return ts(141);
    default:
        return ts(139);
    }
}

QString PrintableBtn::printableTipString(graph::PrintableType type)
{
    switch (type) {
    case graph::PRINTABLE_OUT_OF_FRAME:
        return ts(370);
    case graph::PRINTABLE_FLOATING:
        return ts(371);
    case graph::PRINTABLE_MESH_ERROR:
        return ts(372);
    default:
        return QString();
    }
}

QString PrintableBtn::styleSheet(const QString& color1, const QString& color2)
{
    // The leading dot matches the exact class name only. It works here because PrintableBtn has no
    // Q_OBJECT and so reports itself as QPushButton; adding the macro would stop these rules from
    // applying. Both uses of %1 take color1.
    return QString(".QPushButton{color: %1;background-color: #EDEDED;padding-left: 18px;padding-right: 18px;"
                   "border-radius: 4px;border: 2px solid %1;height: 40px;}"
                   ".QPushButton:hover{color: white;background-color: %2;}"
                   ".QPushButton:pressed,.QPushButton:checked{color: white;background-color: %2;}")
        .arg(color1, color2);
}

void PrintableBtn::onPrintableTypeChanged(graph::PrintableType type)
{
    // Any type other than these three shows as printable, in line with the default branches of the
    // text functions.
    const bool bad = type == graph::PRINTABLE_OUT_OF_FRAME || type == graph::PRINTABLE_FLOATING ||
                     type == graph::PRINTABLE_MESH_ERROR;
    const QString color = bad ? "#E82126" : "#39A860";
    setStyleSheet(styleSheet(color, bad ? "#ffffff" : "#ededed"));
    setIcon(bad ? ":/status-unprintable" : ":/status-printable");
    m_text.setStyleSheet(QString("color: %1;").arg(color));
    const QString title = printableTitleString(type);
    // Cut to the label's present width, which is why each resize has to come through here again.
    m_text.setText(m_text.fontMetrics().elidedText(title, Qt::ElideRight, m_text.contentsRect().width()));
    m_text.setToolTip(title);
}

void PrintableBtn::setIcon(const QString& path)
{
    // A path that can't be loaded gives a null pixmap of size 0 x 0, and the icon label shrinks to
    // nothing.
    const QPixmap picture(path);
    m_icon.setPixmap(picture);
    m_icon.setFixedSize(picture.size());
}

void PrintableBtn::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        onPrintableTypeChanged(currentType());
    QPushButton::changeEvent(e);
}

void PrintableBtn::resizeEvent(QResizeEvent* e)
{
    onPrintableTypeChanged(currentType());
    QPushButton::resizeEvent(e);
}
