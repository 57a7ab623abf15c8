#pragma once

#include "kit/IntValidator.h"

#include <QLineEdit>
#include <QString>

// One number field of the address editor: digits within its range only. It
// jumps to the next field once no further digit could be typed, and the
// cursor keys, Home and End move across the fields as across one line.
class _Ip4PartEdit : public QLineEdit {
    Q_OBJECT
public:
    _Ip4PartEdit(int minimum, int maximum);

    // Only a complete value within the range is taken; anything else leaves
    // the old text.
    void setText(const QString& text);

signals:
    void curToEnd();
    void curToHome();
    void curToNext();
    void curToPre();
    // The field is complete (or "." was typed): the next one takes over.
    void textFinished();
    // ":" was typed in an address field with text: the port takes over.
    void portRequested();
    // Text that is more than a number arrives (pasted, dropped): the editor
    // decides; plain digits are inserted as typed ones would be.
    void addressPasted(const QString& text);

public slots:
    void curInHead();
    void curInLast();
    // Takes the focus with the whole text selected. The next "." does not
    // advance, so a "." typed out of habit after a complete field is lost
    // rather than skipping this one.
    void select();
    void onTextEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Clipboard text: digits go in as typed, anything else to the editor.
    void pasteText(const QString& text);

    IntValidator m_validator;
    bool m_mayAdvance = true;
    // Neither typed nor clicked in since the focus came: the next click
    // selects the part.
    bool m_untouched = true;
};

// The network address field: four parts of an IPv4 address and a port in one
// frame, shown as "a.b.c.d:port". "a.b.c.d:port" typed as one string fills
// every part; pasted, "a.b.c.d" or "a.b.c.d:port" does the same.
class Ip4Edit : public QLineEdit {
public:
    // No parent.
    Ip4Edit(const QString& ip, const QString& port);

    // Four pieces separated by "." (each a number of 0 to 255); any other
    // form changes nothing, and a piece out of range leaves its part as it
    // was.
    void setIp(const QString& ip);
    void setPort(const QString& port);
    // "a.b.c.d:port"; any other form changes nothing.
    void setText(const QString& text);
    // "a.b.c.d" with the parts as they stand (empty parts stay empty).
    QString ip() const;
    QString port() const;
    QString text() const;
    // The frame's and the parts' sheets for a height in pixels.
    void updateStyleSheet(int height);
    static QString partEditStyleSheet(int height, int leftBorder, int rightBorder);

    // Part 0 to 3 of the address, 4 the port.
    _Ip4PartEdit* part(int i) { return i < 4 ? &m_parts[i] : &m_port; }

    // Fills the parts from "a.b.c.d" or "a.b.c.d:port" (blanks around it
    // allowed, each number in its range); false, changing nothing, for any
    // other text.
    bool takeAddress(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A press on the frame, a dot or the colon goes to the nearest part.
    void mousePressEvent(QMouseEvent* e) override;

private:
    void onPasted(_Ip4PartEdit* part, const QString& text);

    _Ip4PartEdit m_parts[4];
    _Ip4PartEdit m_port;
};
