/*
 * Edits an IPv4 address and a port through five small line edits inside one frame. Each part
 * reports by signals what its keys mean, and the constructor of Ip4Edit wires these to slots of
 * the other parts, so a part knows nothing of its neighbours. Two flags steer a part: m_mayAdvance
 * decides whether "." or ":" moves on, m_untouched whether a click selects the text. Pasted text
 * other than plain digits goes to takeAddress, which checks all of it before it fills anything.
 */
#include "kit/Ip4Edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

#include <cstdlib>
#include <memory>

namespace {

// 255 gives 3 and 65535 gives 5. The count sets both the minimum width (36 and 60 pixels) and the
// length at which a part is complete.
int decimalDigits(int n) { return QString::number(n).size(); }

// Only the ASCII digits count, not those of other scripts. An empty text passes, so pasteText
// tests for that first.
bool allDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

_Ip4PartEdit::_Ip4PartEdit(int minimum, int maximum) : m_validator(minimum, maximum)
{
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    // The parts share what the frame has (a click anywhere in the frame
    // lands in the part nearest to it); no less than their digits need.
    setMinimumWidth(12 * decimalDigits(maximum));
    setValidator(&m_validator);
    // textEdited comes from the user's edits and not from setText, so filling a part from code
    // does not move the focus.
    connect(this, &QLineEdit::textEdited, this, &_Ip4PartEdit::onTextEdited);
}

// An empty text is not acceptable to the validator either, so this cannot clear a part. The check
// runs on a copy because validate takes a reference it may change.
void _Ip4PartEdit::setText(const QString& text)
{
    QString candidate = text;
    int pos = 0;
    if (m_validator.QIntValidator::validate(candidate, pos) == QValidator::Acceptable)
        QLineEdit::setText(text);
}

void _Ip4PartEdit::curInHead()
{
    setFocus();
    setCursorPosition(0);
    m_mayAdvance = true;
    // Cleared after setFocus, whose focusInEvent sets it: the next click then places the cursor
    // instead of selecting the part.
    m_untouched = false;
}

void _Ip4PartEdit::curInLast()
{
    setFocus();
    setCursorPosition(QLineEdit::text().size());
    m_mayAdvance = true;
    m_untouched = false;
}

void _Ip4PartEdit::select()
{
    setFocus();
    selectAll();
    // Typing 192.168 shows the need: the 2 completes the first part and moves here, and the "."
    // that follows must not skip this part.
    m_mayAdvance = false;
}

void _Ip4PartEdit::onTextEdited(const QString& text)
{
    // Complete when no further digit fits: as many digits as the maximum
    // has, or a value that one more digit would push past it.
    const int maximum = m_validator.top();
    // For 255 the limit is 25: 26 is complete after two digits, while 25 waits, since 250 to 255
    // still fit. For 65535 the limit is 6553.
    if (text.size() == decimalDigits(maximum) || text.toInt() > maximum / 10)
        emit textFinished();
    m_mayAdvance = true;
}

void _Ip4PartEdit::keyPressEvent(QKeyEvent* e)
{
    // Taken before the base class sees it, as the validator would refuse a whole address in one
    // part. The return keeps the text from being pasted twice.
    if (e->matches(QKeySequence::Paste)) {
        pasteText(QApplication::clipboard()->text());
        m_mayAdvance = true;
        m_untouched = false;
        return;
    }
    switch (e->key()) {
    case Qt::Key_Period:
        if (m_mayAdvance && !QLineEdit::text().isEmpty())
            emit textFinished();
        break;
    case Qt::Key_Colon:
        // As "." moves to the next part, ":" moves to the port.
        if (m_mayAdvance && !QLineEdit::text().isEmpty())
            emit portRequested();
        break;
    case Qt::Key_Home:
        emit curToHome();
        break;
    case Qt::Key_End:
        emit curToEnd();
        break;
    case Qt::Key_Left:
        if (cursorPosition() == 0)
            emit curToPre();
        break;
    case Qt::Key_Right:
        if (cursorPosition() == QLineEdit::text().size())
            emit curToNext();
        break;
    default:
        break;
    }
    // Set only after the switch has read the old value: the "." right after select() finds false
    // and is dropped, the next one finds true and moves on. The base class still gets the key, and
    // the validator refuses "." and ":" as text.
    m_mayAdvance = true;
    m_untouched = false;
    QLineEdit::keyPressEvent(e);
}

namespace {

// The window coming back (from a popup, another window) moves no focus of
// the user's: it changes nothing about what the next click does.
bool windowCameBack(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

void _Ip4PartEdit::focusInEvent(QFocusEvent* e)
{
    if (!windowCameBack(e->reason()))
        m_untouched = true;
    QLineEdit::focusInEvent(e);
}

void _Ip4PartEdit::focusOutEvent(QFocusEvent* e)
{
    if (!windowCameBack(e->reason()))
        m_untouched = true;
    QLineEdit::focusOutEvent(e);
}

void _Ip4PartEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // The X11 middle-button paste, which would go past pasteText.
    if (e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        pasteText(QApplication::clipboard()->text(QClipboard::Selection));
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
    // The first click in a part selects it, so that typing replaces the
    // "0" it shows, unless the click dragged a selection of its own; also
    // when the part held the focus already (the dialog gave it, or the
    // window came back between press and release).
    if (e->button() == Qt::LeftButton) {
        if (m_untouched && !hasSelectedText()) {
            selectAll();
            m_mayAdvance = true;
        }
        // Cleared by the first left click, so a second one places the cursor within the number.
        m_untouched = false;
    }
}

void _Ip4PartEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // Qt leaves the menu to the caller, so the pointer deletes it once exec returns.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // Qt gives its paste action this object name. Its own handler is cut off so that the menu
    // pastes by the same route as the keyboard.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, [this] { pasteText(QApplication::clipboard()->text()); });
    }
    menu->exec(e->globalPos());
}

void _Ip4PartEdit::pasteText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    if (allDigits(t))
        insert(t); // through the validator, as typed digits
    else
        emit addressPasted(t);
}

Ip4Edit::Ip4Edit(const QString& ip, const QString& port)
    : m_parts{{0, 255}, {0, 255}, {0, 255}, {0, 255}}, m_port(0, 65535)
{
    setIp(ip);
    m_port.setText(port);
    updateStyleSheet(28);
    // Typing always goes into a part, never into the frame behind them.
    setFocusProxy(&m_parts[0]);

    // Adding the parts to this layout makes them children of the frame although they are members.
    // Members are destroyed before the base class and leave their parent then, so Qt does not
    // delete them a second time.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch factors, 3 for an address part and 5 for the port, match the digits each can
    // hold.
    for (int i = 0; i < 4; ++i) {
        row->addWidget(&m_parts[i], 3);
        row->addWidget(new QLabel(i < 3 ? "." : ":"));
    }
    row->addWidget(&m_port, 5);

    // Part 0 gets no receiver for curToHome and curToPre, nor the port for curToEnd, curToNext and
    // textFinished: at either end of the row only the base class acts on the key.
    _Ip4PartEdit* const all[5] = {&m_parts[0], &m_parts[1], &m_parts[2], &m_parts[3], &m_port};
    for (int i = 1; i < 5; ++i) {
        connect(all[i], &_Ip4PartEdit::curToHome, all[0], &_Ip4PartEdit::curInHead);
        connect(all[i], &_Ip4PartEdit::curToPre, all[i - 1], &_Ip4PartEdit::curInLast);
    }
    for (int i = 0; i < 4; ++i) {
        connect(all[i], &_Ip4PartEdit::curToEnd, all[4], &_Ip4PartEdit::curInLast);
        connect(all[i], &_Ip4PartEdit::curToNext, all[i + 1], &_Ip4PartEdit::curInHead);
        connect(all[i], &_Ip4PartEdit::textFinished, all[i + 1], &_Ip4PartEdit::select);
        connect(all[i], &_Ip4PartEdit::portRequested, all[4], &_Ip4PartEdit::select);
    }
    for (_Ip4PartEdit* part : all)
        connect(part, &_Ip4PartEdit::addressPasted, this, [this, part](const QString& text) { onPasted(part, text); });
}

bool Ip4Edit::takeAddress(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})(?::([0-9]{1,5}))?$"));
    // The pattern allows at most three digits for a part and five for the port, so toInt cannot
    // overflow below. Blanks inside the address make it fail.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    const bool withPort = !m.captured(5).isEmpty();
    if (withPort && m.captured(5).toInt() > 65535)
        return false;
    // From here on nothing can fail, so no half-filled address is left behind. Going through a
    // number drops leading zeros: "010" becomes "10".
    for (int i = 0; i < 4; ++i)
        m_parts[i].QLineEdit::setText(QString::number(m.captured(i + 1).toInt()));
    // An address without a port leaves the port field as it was.
    if (withPort)
        m_port.QLineEdit::setText(QString::number(m.captured(5).toInt()));
    return true;
}

void Ip4Edit::onPasted(_Ip4PartEdit* part, const QString& text)
{
    if (!takeAddress(text))
        return;
    // The cursor after what was filled last, ready for more or for Enter.
    (text.contains(QLatin1Char(':')) || part == &m_port ? &m_port : &m_parts[3])->curInLast();
}

// The width must hold all five parts and their separators, which only the layout knows; the height
// is that of a plain line edit. It needs the layout the constructor installs.
QSize Ip4Edit::minimumSizeHint() const
{
    return QSize(layout()->minimumSize().width(), QLineEdit::minimumSizeHint().height());
}

QSize Ip4Edit::sizeHint() const { return QSize(minimumSizeHint().width(), QLineEdit::sizeHint().height()); }

void Ip4Edit::mousePressEvent(QMouseEvent* e)
{
    _Ip4PartEdit* nearest = nullptr;
    int best = 0;
    // Only the horizontal distance counts, 0 within a part. On a tie the part further left stays,
    // as a later one must be strictly nearer.
    for (int i = 0; i < 5; ++i) {
        const QRect r = part(i)->geometry();
        const int distance = e->pos().x() < r.left() ? r.left() - e->pos().x()
                             : e->pos().x() > r.right() ? e->pos().x() - r.right()
                                                        : 0;
        if (!nearest || distance < best) {
            nearest = part(i);
            best = distance;
        }
    }
    nearest->setFocus(Qt::OtherFocusReason);
    nearest->selectAll();
    e->accept();
}

// Empty pieces count: "1..2.3" has four, so three parts change and the second keeps its old
// number.
void Ip4Edit::setIp(const QString& ip)
{
    const QStringList pieces = ip.split('.');
    if (pieces.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        m_parts[i].setText(pieces[i]);
}

void Ip4Edit::setPort(const QString& port) { m_port.setText(port); }

// Unlike takeAddress this insists on a port and checks piece by piece: a number out of range
// leaves its own part alone while the others change, so old and new can mix.
void Ip4Edit::setText(const QString& text)
{
    const QStringList pieces = text.split('.');
    if (pieces.size() != 4)
        return;
    const QStringList last = pieces[3].split(':');
    if (last.size() != 2)
        return;
    for (int i = 0; i < 3; ++i)
        m_parts[i].setText(pieces[i]);
    m_parts[3].setText(last[0]);
    m_port.setText(last[1]);
}

// Four empty parts give "...", so a caller cannot take a non-empty result for a complete address.
QString Ip4Edit::ip() const
{
    return QString("%1.%2.%3.%4")
        .arg(m_parts[0].QLineEdit::text(), m_parts[1].QLineEdit::text(), m_parts[2].QLineEdit::text(),
             m_parts[3].QLineEdit::text());
}

QString Ip4Edit::port() const { return m_port.QLineEdit::text(); }

QString Ip4Edit::text() const { return QString("%1:%2").arg(ip(), port()); }

// A sheet on the frame also applies to the line edits within it, so each part gets one of its own,
// asking for a left edge only in the first part and a right edge only in the port.
void Ip4Edit::updateStyleSheet(int height)
{
    setStyleSheet(QString("QLabel { background-color: rgba(255,255,255,0); }"
                          "QLineEdit { color: #000000; selection-color: #ffffff; selection-background-color: #009bff;"
                          " border: 1px solid #cccccc; border-radius: 4px; padding: 0px 0px 0px 0px; height: %1px; }"
                          "QLineEdit:read-only { color: #cccccc; border-color: #cccccc; }")
                      .arg(height));
    m_parts[0].setStyleSheet(partEditStyleSheet(height, 1, 0));
    for (int i = 1; i < 4; ++i)
        m_parts[i].setStyleSheet(partEditStyleSheet(height, 0, 0));
    m_port.setStyleSheet(partEditStyleSheet(height, 0, 1));
}

QString Ip4Edit::partEditStyleSheet(int height, int leftBorder, int rightBorder)
{
    return QString("QLineEdit { color: #000000; selection-color: #ffffff; selection-background-color: #009bff;"
                   " border-left: %2px solid #cccccc; border-top: 0px; border-bottom: 0px;"
                   " border-right: %3px solid #cccccc; border-radius: 4px; padding: 0px 0px 0px 0px;"
                   " height: %1px; }"
                   "QLineEdit:read-only { color: #cccccc; border-color: #cccccc; }"
                   "QLineEdit:hover { color: #000000; border: 1px solid #00a3ec; }"
                   "QLineEdit: edit-focus { color: #000000; border: 1px solid #00a3ec; }")
        .arg(height)
        .arg(leftBorder)
        .arg(rightBorder);
}
