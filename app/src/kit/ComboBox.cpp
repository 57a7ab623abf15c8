/*
 * Draws a combo box with its own border colours and a rounded popup placed just below it. The
 * constructor sets the style sheet and prepares the popup's container once, showPopup corrects its
 * place at each opening, and ItemDelegate paints the row backgrounds, which the style sheet leaves
 * transparent for it.
 */
#include "kit/ComboBox.h"

#include "kit/WindowTranslucency.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>

ComboBox::ComboBox(const QString& borderColor, const QString& hoverBorderColor)
    : m_borderColor(borderColor), m_hoverBorderColor(hoverBorderColor)
{
    updateStyleSheet(28);
    setItemDelegate(new ItemDelegate(this));
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // The popup's container is the first frame below the box (made by
    // view() above).
    m_container = findChild<QFrame*>();
    // Without a container the box keeps the standard popup, and showPopup skips its correction
    // too.
    if (QFrame* container = m_container) {
        // Opaque where it would show black: the rows' rounded corners then
        // lie over the window colour.
        setTranslucentWindow(container);
        container->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        if (QLayout* layout = container->layout()) {
            // The spacers would leave gaps above and below the rows. A changed size takes effect
            // only once the layout is invalidated.
            for (int i = 0; i < layout->count(); ++i)
                if (QSpacerItem* spacer = layout->itemAt(i)->spacerItem())
                    spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            layout->invalidate();
        }
    }
}

void ComboBox::updateStyleSheet(int height)
{
    // The height goes to the box and to the popup's rows alike, so both stay equally high.
    setStyleSheet(QString("QComboBox { padding-left: 8px; padding-right: 8px; border: 1px solid %1;"
                          " border-radius: 4px; height: %3px; combobox-popup: 0; }"
                          "QComboBox:hover { border-color: %2; }"
                          "QComboBox:disabled { background-color: #f0f1f2; }"
                          "QComboBox::drop-down { border-color: #cccccc; width: 24px; }"
                          "QComboBox::down-arrow { image: url(:/combo-arrow); }"
                          "QComboBox::down-arrow:hover { image: url(:/combo-arrowHover); }"
                          "QComboBox::down-arrow:pressed { image: url(:/combo-arrowPress); }"
                          "QComboBox::down-arrow:disabled { image: url(:/combo-arrowDisable); }"
                          "QComboBox QAbstractItemView { background-color: transparent; margin: 0px;"
                          " border: 1px solid #cccccc; border-radius: 4px; outline: 0px; }"
                          "QComboBox QAbstractItemView::item { padding-left: 7px; padding-right: 7px;"
                          " color: #000000; background-color: transparent; height: %3px; }")
                      .arg(m_borderColor, m_hoverBorderColor)
                      .arg(height));
}

void ComboBox::showPopup()
{
    // The base class places the popup itself, so the correction must follow it: two pixels below
    // the box and exactly as wide.
    QComboBox::showPopup();
    if (QFrame* container = m_container) {
        container->move(mapToGlobal(QPoint(0, height() + 2)));
        container->resize(width(), container->height());
    }
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    QPainterPath path;
    // Makes overlapping shapes add up; with the default rule the squares laid over the rounded
    // corners would cut holes.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, 4, 4);
    // Square corners where the row meets another.
    if (index.row() != 0)
        path.addRect(r.x(), r.y(), r.width(), 4);
    // Of three rows the first is round at the top, the middle one square and the last round at the
    // bottom; a single row keeps four round corners.
    if (index.row() + 1 != index.model()->rowCount(index.parent()))
        path.addRect(r.x(), r.y() + r.height() - 4, r.width(), 4);
    // Filled before the base class paints, so that text and icon lie on top.
    painter->fillPath(path.simplified(), (option.state & QStyle::State_Selected) ? QColor("#00a3ec") : Qt::white);
    QStyledItemDelegate::paint(painter, option, index);
}
