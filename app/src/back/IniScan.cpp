#include "back/IniScan.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// ---- The reader's lines -------------------------------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

// One line as the reader cuts it: a line break inside quotes or after a
// backslash goes on, a ';' begins a comment (a line of its own at the
// start, else the end of the line), the first '=' outside quotes ends the key.
struct Line {
    int start = 0;
    int len = 0;
    int equals = -1;
};

bool nextLine(const QByteArray& data, int& pos, Line& line)
{
    const int n = data.size();
    bool inQuotes = false;
    line.equals = -1;
    int start = pos;
    while (start < n && isSpace(data[start]))
        ++start;
    int i = start;
    bool ended = false;
    while (i < n && !ended) {
        char ch = data[i];
        while (!isSpecial(ch)) {
            if (++i == n)
                break;
            ch = data[i];
        }
        if (i == n)
            break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (i < n) {
                const char c1 = data[i++];
                if (i < n) {
                    const char c2 = data[i];
                    if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < n && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        }
    }
    pos = i;
    line.start = start;
    line.len = i - start;
    return line.len > 0;
}

// ---- Keys, for naming a damaged value ---------------------------------------

// A key or section name with the reader's escapes: '\' for '/', %XX and
// %UXXXX for characters.
QString unescapedKey(const QByteArray& data, int from, int to)
{
    QString out;
    int i = from;
    while (i < to) {
        const char ch = data[i];
        if (ch == '\\') {
            out += '/';
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            out += QChar(uchar(ch));
            ++i;
            continue;
        }
        const int digits = data[i + 1] == 'U' ? 4 : 2;
        const int first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        const ushort code = first + digits <= to ? data.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += '%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

QString sectionName(const QByteArray& data, const Line& line)
{
    const int close = data.indexOf(']', line.start);
    const int end = close == -1 || close >= line.start + line.len ? line.start + line.len : close;
    const QByteArray raw = data.mid(line.start + 1, end - line.start - 1).trimmed();
    if (raw.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (raw.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(raw.mid(1));
    return unescapedKey(raw, 0, raw.size());
}

// ---- Values -------------------------------------------------------------

void chopTrailingSpaces(QString& s, int limit)
{
    int n = s.size();
    while (n > limit && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    s.truncate(n);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The value between from and to as the reader unescapes it: a list when an
// unquoted comma splits it (then in items), else one text (in text).
// Escapes: C's letters, \xHH... and octal \ooo... (as many digits as come,
// kept to 16 bits), a backslash before a line break joins the lines;
// quotes keep spaces and commas; unquoted trailing spaces go, except after
// a backslash that ends the value.
bool unescapedValue(const QByteArray& data, int from, int to, QString& text, QStringList& items)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    bool chop = true;
    int i = from;
    const auto skipSpaces = [&] {
        while (i < to && (data[i] == ' ' || data[i] == '\t'))
            ++i;
    };
    skipSpaces();
    int chopLimit = text.size();
    while (i < to) {
        const char c = data[i];
        if (c == '\\') {
            if (++i >= to) {
                chop = false;
                break;
            }
            const char e = data[i++];
            const auto* pair = std::find_if(std::begin(escapes), std::end(escapes), [e](const char* p) { return p[0] == e; });
            if (pair != std::end(escapes)) {
                text += QChar(uchar((*pair)[1]));
            } else if (e == 'x' && i >= to) {
                chop = false;
                break;
            } else if ((e == 'x' && isHex(data[i])) || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                unsigned code = hex ? 0 : unsigned(e - '0');
                while (i < to && (hex ? isHex(data[i]) : (data[i] >= '0' && data[i] <= '7'))) {
                    code = hex ? (code << 4) + unsigned(hexValue(data[i])) : (code << 3) + unsigned(data[i] - '0');
                    ++i;
                }
                text += QChar(ushort(code & 0xFFFF));
            } else if ((e == '\n' || e == '\r') && i < to) {
                const char e2 = data[i];
                if ((e2 == '\n' || e2 == '\r') && e2 != e)
                    ++i;
            } // any other escaped character is dropped
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(text, chopLimit);
            if (!isList) {
                isList = true;
                items.clear();
            }
            items << text;
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
            continue;
        }
        int j = i + 1;
        while (j < to && data[j] != '\\' && data[j] != '"' && data[j] != ',')
            ++j;
        for (int k = i; k < j; ++k)
            text += QChar(uchar(data[k]));
        i = j;
    }
    if (chop && !quoted)
        chopTrailingSpaces(text, chopLimit);
    if (isList)
        items << text;
    return isList;
}

// ---- Data stream values -------------------------------------------------------

class StreamCheck {
public:
    StreamCheck(const QByteArray& bytes, bool qt5) : m_p(bytes.constData()), m_left(bytes.size()), m_qt5(qt5) {}

    bool value(int depth);
    QString why;

private:
    static constexpr int maxDepth = 8;

    bool fail(const QString& reason)
    {
        if (why.isEmpty())
            why = reason;
        return false;
    }
    bool skip(qint64 n)
    {
        if (m_left < n)
            return fail(QStringLiteral("cut short"));
        m_p += n;
        m_left -= n;
        return true;
    }
    bool u32(quint32& v)
    {
        if (m_left < 4)
            return fail(QStringLiteral("cut short"));
        const auto* b = reinterpret_cast<const uchar*>(m_p);
        v = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
        return skip(4);
    }
    // A byte array or text: its byte count (all ones: null), then the bytes.
    bool counted(bool text)
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        if (n == 0xFFFFFFFFu)
            return true;
        if (text && n % 2 != 0)
            return fail(QStringLiteral("a text of an odd byte count"));
        if (qint64(n) > m_left)
            return fail(QStringLiteral("%1 of %2 bytes in %3").arg(text ? "a text" : "bytes").arg(n).arg(m_left));
        return skip(n);
    }
    // An item count, each item at least itemBytes long.
    bool count(quint32& n, int itemBytes, const char* what)
    {
        if (!u32(n))
            return false;
        if (qint64(n) * itemBytes > m_left)
            return fail(QStringLiteral("a %1 of %2 items in %3 bytes").arg(what).arg(n).arg(m_left));
        return true;
    }

    const char* m_p;
    qint64 m_left;
    const bool m_qt5;
};

bool StreamCheck::value(int depth)
{
    if (depth > maxDepth)
        return fail(QStringLiteral("lists nested more than %1 deep").arg(maxDepth));
    quint32 type = 0;
    if (!u32(type))
        return false;
    if (m_qt5) {
        // Only a date and time comes this way: a null flag, the day, the
        // time, the zone's kind and, for an offset, the offset.
        if (type != 16)
            return fail(QStringLiteral("a value of type %1 where a date and time belongs").arg(type));
        if (!skip(1 + 8 + 4))
            return false;
        if (m_left < 1)
            return fail(QStringLiteral("cut short"));
        const int spec = int(static_cast<signed char>(*m_p));
        skip(1);
        if (spec == 0 || spec == 1)
            return true;
        if (spec == 2)
            return skip(4);
        return fail(QStringLiteral("a date in time zone form"));
    }
    // Version 4.0 numbers the kinds its own way: the float is 135.
    if (type == 135)
        type = 38;
    switch (type) {
    case 0: // nothing, written with an empty text after it
        return counted(true);
    case 1: // bool
        return skip(1);
    case 2: // int
    case 3: // unsigned
    case 14: // date
    case 15: // time
    case 38: // float
        return skip(4);
    case 4: // 64-bit numbers
    case 5:
    case 6: // double
    case 21: // size
    case 25: // point
        return skip(8);
    case 7: // character
        return skip(2);
    case 16: // date and time: date, time, zone
        return skip(9);
    case 19: // rectangle
    case 22: // size of doubles
    case 23: // line
    case 26: // point of doubles
        return skip(16);
    case 20: // rectangle of doubles
    case 24: // line of doubles
        return skip(32);
    case 10: // text
        return counted(true);
    case 12: // bytes
        return counted(false);
    case 11: { // list of texts
        quint32 n = 0;
        if (!count(n, 4, "list"))
            return false;
        for (quint32 k = 0; k < n; ++k)
            if (!counted(true))
                return false;
        return true;
    }
    case 9: { // list
        quint32 n = 0;
        if (!count(n, 4, "list"))
            return false;
        for (quint32 k = 0; k < n; ++k)
            if (!value(depth + 1))
                return false;
        return true;
    }
    case 8: // map
    case 28: { // hash
        quint32 n = 0;
        if (!count(n, 8, "map"))
            return false;
        for (quint32 k = 0; k < n; ++k)
            if (!counted(true) || !value(depth + 1))
                return false;
        return true;
    }
    default:
        return fail(QStringLiteral("a value of type %1, which no settings file holds").arg(type));
    }
}

// What the reader would decode with its data stream: a text that begins
// with "@Variant(" or "@DateTime(" (the reader also wants a ')' at the end;
// without one it takes the text as it is, and such a text is no setting
// either), without the ')' that ends it. False when the text is none of
// these.
bool streamValueOf(const QString& s, QByteArray& bytes, bool& dateTime)
{
    const int offset = s.startsWith(QLatin1String("@Variant(")) ? 9 : s.startsWith(QLatin1String("@DateTime(")) ? 10 : 0;
    if (offset == 0)
        return false;
    dateTime = offset == 10;
    bytes = s.mid(offset, s.endsWith(')') ? s.size() - offset - 1 : -1).toLatin1();
    return true;
}

} // namespace

namespace IniScan {

bool safeStreamValue(const QByteArray& bytes, bool dateTime, QString* why)
{
    StreamCheck check(bytes, dateTime);
    const bool ok = check.value(0);
    if (!ok && why)
        *why = check.why;
    return ok;
}

Result scan(const QByteArray& text)
{
    Result result;
    QString section;
    // A byte-order mark is no space: it begins the first line, as for the
    // reader, which takes it into the first key.
    int pos = 0;
    int lineNo = 1;
    int counted = 0; // line breaks counted up to here
    int copied = 0;  // bytes of text taken into result.text
    Line line;
    while (nextLine(text, pos, line)) {
        if (text[line.start] == '[') {
            section = sectionName(text, line);
            continue;
        }
        if (line.equals == -1)
            continue;
        QString value;
        QStringList items;
        const bool isList = unescapedValue(text, line.equals + 1, line.start + line.len, value, items);
        if (!isList)
            items = QStringList{value};
        QString why;
        for (const QString& item : items) {
            QByteArray bytes;
            bool dateTime = false;
            if (streamValueOf(item, bytes, dateTime) && !safeStreamValue(bytes, dateTime, &why))
                break;
        }
        if (why.isEmpty())
            continue;
        for (; counted < line.start; ++counted)
            lineNo += text[counted] == '\n' ? 1 : 0;
        int keyEnd = line.equals;
        while (keyEnd > line.start && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t'))
            --keyEnd;
        const QString key = unescapedKey(text, line.start, keyEnd);
        result.damages.append({section.isEmpty() ? key : section + '/' + key, lineNo, why});
        result.text += text.mid(copied, line.start - copied);
        copied = line.start + line.len;
    }
    if (copied == 0)
        result.text = text;
    else
        result.text += text.mid(copied);
    return result;
}

} // namespace IniScan
