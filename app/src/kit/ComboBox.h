#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

class QFrame;

// A drop-down list with the program's look: a rounded frame in the given
// colours and a flat popup that opens 2 pixels below the box, as wide as it,
// without shadow or margins.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    // Colour names such as "#cccccc"; no parent.
    ComboBox(const QString& borderColor, const QString& hoverBorderColor);

    // The sheet for a height in pixels (28 at construction); panels call it
    // with their scaled height after a font-size change.
    void updateStyleSheet(int height);
    void showPopup() override;

private:
    QString m_borderColor;
    QString m_hoverBorderColor;
    QFrame* m_container = nullptr; // the popup's, owned by the box
};

// Paints the popup's rows: white, or "#00a3ec" when selected, with only the
// list's outer corners rounded.
class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
