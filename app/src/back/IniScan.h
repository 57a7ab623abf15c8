#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// What the toolkit's INI settings reader makes of a text, found before it
// reads it. The reader decodes a value written "@Variant(...)" (or
// "@DateTime(...)") with its data stream, which takes a count in the value
// at its word: eight bytes that ask for a list of 2^31 items end the
// program. The scan splits the text into lines and values exactly as the
// reader does (quotes, escapes, comments, continued lines, lists) and
// checks every such value before the reader ever sees it.
namespace IniScan {

// A value the reader must not decode.
struct Damage {
    QString key; // as the settings name it: "history/recentFile"
    int line = 0; // where its line begins, from 1
    QString why;
};

struct Result {
    QByteArray text;         // the text without the lines of damaged values
    QVector<Damage> damages; // in the order of the text
};

// Takes out every line whose value the reader would decode from a data
// stream unsafely. Every other byte stays, so a text without such a value
// comes back as it was.
Result scan(const QByteArray& text);

// Whether the reader may decode a value of a data stream: the bytes after
// "@Variant(" (stream version 4.0) or "@DateTime(" (version 5.6). Only the
// kinds of value a settings file holds pass (numbers, texts, lists and maps
// of them, dates and geometry), each with every count within the bytes
// that follow it, nested at most a few levels; why tells what failed.
bool safeStreamValue(const QByteArray& bytes, bool dateTime, QString* why);

} // namespace IniScan
