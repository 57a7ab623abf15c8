/*
 * Lays out three icon-and-text pairs inside a push button and divides its width among the texts.
 * The constructors hand one to three pairs to build, which hides the pairs left over. The text
 * setters and resizeEvent lead to adjustLabel, which measures the full text kept in a pair and
 * writes an elided copy into its label. Because the full text is kept apart, a shortened text
 * comes back whole once there is room.
 */
#include "kit/MultiInfoBtn.h"

#include "back/Utils.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPixmap>

#include <algorithm>

namespace {

// Among rules of equal weight the last match wins, so a disabled button stays grey even while it
// is checked.
const char* const sheet = ".QPushButton { color: black; background-color: #dde6ed; border-radius: 4px; height: 40px; }"
                          ".QPushButton:hover { color: white; background-color: #009bff; }"
                          ".QPushButton:pressed, .QPushButton:checked { color: white; background-color: #009bff; }"
                          ".QPushButton:disabled { color: white; background-color: #dddddd; }";

} // namespace

MultiInfoBtn::MultiInfoBtn(const QString& text1, const QString& icon1, QWidget* parent) : QPushButton(parent)
{
    const QString texts[] = {text1};
    const QString icons[] = {icon1};
    build(1, texts, icons);
}

MultiInfoBtn::MultiInfoBtn(const QString& text1, const QString& icon1, const QString& text2, const QString& icon2,
                           QWidget* parent)
    : QPushButton(parent)
{
    const QString texts[] = {text1, text2};
    const QString icons[] = {icon1, icon2};
    build(2, texts, icons);
}

MultiInfoBtn::MultiInfoBtn(const QString& text1, const QString& icon1, const QString& text2, const QString& icon2,
                           const QString& text3, const QString& icon3, QWidget* parent)
    : QPushButton(parent)
{
    const QString texts[] = {text1, text2, text3};
    const QString icons[] = {icon1, icon2, icon3};
    build(3, texts, icons);
}

// Both arrays must hold at least pairs entries. setIcon has to come before adjustLabel, which
// subtracts the icon widths from the room for the texts.
void MultiInfoBtn::build(int pairs, const QString* texts, const QString* icons)
{
    setStyleSheet(sheet);
    setFixedHeight(40);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 7, 20, 7);
    outer->setSpacing(20);
    for (int i = 0; i < 3; ++i) {
        Pair& p = m_pairs[i];
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(7);
        row->addWidget(&p.icon);
        row->addWidget(&p.text);
        outer->addLayout(row);
        if (i < pairs) {
            setIcon(&p.icon, icons[i]);
            p.full = texts[i];
            p.text.setText(texts[i]);
            p.text.setToolTip(texts[i]);
        } else {
            p.icon.hide();
            p.text.hide();
        }
    }
    adjustLabel();
}

// A pair hidden by build stores the new text but stays hidden. Callers run adjustLabel afterwards,
// as the label holds the unshortened text until then.
void MultiInfoBtn::setPairText(Pair& pair, const QString& text)
{
    pair.text.setText(text);
    pair.text.setToolTip(text);
    pair.full = text;
}

void MultiInfoBtn::setText1(const QString& text)
{
    setPairText(m_pairs[0], text);
    adjustLabel();
}

void MultiInfoBtn::setText2(const QString& text)
{
    setPairText(m_pairs[1], text);
    adjustLabel();
}

void MultiInfoBtn::setText3(const QString& text)
{
    setPairText(m_pairs[2], text);
    adjustLabel();
}

void MultiInfoBtn::setText(const QString& text1, const QString& text2, const QString& text3)
{
    setPairText(m_pairs[0], text1);
    setPairText(m_pairs[1], text2);
    setPairText(m_pairs[2], text3);
    adjustLabel();
}

void MultiInfoBtn::setIcon(QLabel* label, const QString& path)
{
    // A path that loads no picture gives a null pixmap, and the label shrinks to 0 by 0.
    const QPixmap picture(path);
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
}

void MultiInfoBtn::adjustLabel()
{
    // Hidden means hidden on purpose: the button itself may not be shown yet.
    bool any = false;
    for (const Pair& p : m_pairs)
        any = any || !p.text.isHidden();
    if (!any)
        return;
    const QFontMetrics metrics(font());
    // The 40 is the outer layout's left and right margin of 20 each. With a width of 400 and two
    // pairs with 16-pixel icons, 360 - 23 - 43 leaves 294 for the texts.
    int available = width() - 40;
    int wish[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const Pair& p = m_pairs[i];
        if (p.text.isHidden())
            continue;
        // The extra 10 also keeps the sum above zero when the visible texts are empty, so the
        // divisions below are defined.
        wish[i] = metrics.boundingRect(p.full).width() + 10;
        available -= p.icon.width() + (i == 0 ? 7 : 27); // the 20 between pairs, the 7 inside one
    }
    const int sum = wish[0] + wish[1] + wish[2];
    int widths[3];
    widths[0] = wish[0] * available / sum;
    widths[1] = wish[1] * available / sum;
    // The third share takes what the integer divisions leave over. Wishes of 60 and 90 in 294
    // pixels give 117, 176 and 1, and that last pixel is dropped if the third pair is hidden.
    widths[2] = available - widths[0] - widths[1];
    for (int i = 0; i < 3; ++i) {
        Pair& p = m_pairs[i];
        if (p.text.isHidden())
            continue;
        // A button narrower than its icons leaves no room at all.
        const int w = std::max(0, widths[i]);
        p.text.setFixedWidth(w);
        p.text.setText(Utils::elidedText(p.full, w, metrics));
    }
}

void MultiInfoBtn::resizeEvent(QResizeEvent* e)
{
    // width() already returns the new size when this event arrives.
    adjustLabel();
    QPushButton::resizeEvent(e);
}
