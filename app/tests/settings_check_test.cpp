// The check of settings-format text before the toolkit's reader gets it:
// every way of writing a value that the reader decodes from a data stream
// is found, the kinds a settings file holds pass, and whatever else the
// text holds reaches the reader as it was.

#include "back/CheckedSettings.h"
#include "back/IniScan.h"

#include "TestApp.h"

#include <QDataStream>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRectF>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A value of a data stream as the toolkit's writer escapes it ("\0",
// "\x87"): hex digits too, so that no escape runs on into them.
QByteArray escaped(const QByteArray& bytes)
{
    QByteArray out;
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if (c == 0)
            out += "\\0";
        else if (c >= 0x20 && c < 0x7F && !std::isxdigit(c) && !QByteArray("\\\",;=").contains(ch))
            out += ch;
        else
            out += "\\x" + QByteArray::number(c, 16);
    }
    return out;
}

QByteArray stream(const std::function<void(QDataStream&)>& write, QDataStream::Version v = QDataStream::Qt_4_0)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(v);
    write(s);
    return bytes;
}

QByteArray variantBytes(const QVariant& v) { return stream([&](QDataStream& s) { s << v; }); }

// Eight bytes that ask for a list of 2^31 - 1 texts.
const QByteArray kHugeList = QByteArray("\0\0\0\x0b\x7f\xff\xff\xff", 8);
const QByteArray kFloat45 = variantBytes(QVariant(45.0f));

// The keys and values the toolkit reads from the text, as text.
QMap<QString, QString> toolkitRead(const QByteArray& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    f.close();
    QSettings s(path, QSettings::IniFormat);
    QMap<QString, QString> out;
    for (const QString& k : s.allKeys()) {
        const QVariant v = s.value(k);
        out[k] = QString(v.typeName()) + ":" + (v.type() == QVariant::List ? "list" : v.toStringList().join("|"));
    }
    return out;
}

} // namespace

// Each way the reader comes to a value it decodes: plain, quoted, with the
// '@' escaped in hex or octal, as an item of a list, after spaces, in a
// group, in the general group by name, continued over a line, after a
// comment line, behind a byte-order mark, with Windows line ends. A float
// written so reads as a float (the reader does decode it); the huge list
// written the same way is found on its line and taken out, and the reader
// then reads the rest.
TEST(IniScan, FindsEveryWayToAStreamValue)
{
    testApp();
    struct Way {
        const char* name;
        std::function<QByteArray(const QByteArray& payload)> lines;
        const char* key;
        int line; // of the key, in the text below
    };
    const auto v = [](const QByteArray& p) { return "@Variant(" + escaped(p) + ")"; };
    const Way ways[] = {
        {"plain", [&](const QByteArray& p) { return "v=" + v(p); }, "v", 2},
        {"spaces", [&](const QByteArray& p) { return "v = \t " + v(p) + "  "; }, "v", 2},
        {"quoted", [&](const QByteArray& p) { return "v=\"" + v(p) + "\""; }, "v", 2},
        {"hex at", [](const QByteArray& p) { return "v=\\x40Variant(" + escaped(p) + ")"; }, "v", 2},
        {"octal at", [](const QByteArray& p) { return "v=\\100Variant(" + escaped(p) + ")"; }, "v", 2},
        {"escaped letters", [](const QByteArray& p) { return "v=@\\x56\\x61riant(" + escaped(p) + ")"; }, "v", 2},
        {"list item", [&](const QByteArray& p) { return "v=a, " + v(p) + ", b"; }, "v", 2},
        {"quoted list item", [&](const QByteArray& p) { return "v=\"a,b\", \"" + v(p) + "\""; }, "v", 2},
        {"continued", [](const QByteArray& p) { return "v=@Vari\\\nant(" + escaped(p) + ")"; }, "v", 2},
        {"quotes over lines", [&](const QByteArray& p) { return "w=\"x\ny\"\nv=" + v(p); }, "v", 4},
        {"group", [&](const QByteArray& p) { return "[history]\nv=" + v(p); }, "history/v", 3},
        {"escaped key", [&](const QByteArray& p) { return "[a%20b]\nk\\x=" + v(p); }, "a b/k/x", 3},
        {"general by name", [&](const QByteArray& p) { return "[General]\nv=" + v(p); }, "v", 3},
        {"after comment", [&](const QByteArray& p) { return "; a note\nv=" + v(p); }, "v", 3},
        {"after a value's comment", [&](const QByteArray& p) { return "x=1 ;\nv=" + v(p); }, "v", 3},
        {"windows lines", [&](const QByteArray& p) { return "x=1\r\nv=" + v(p) + "\r\n"; }, "v", 3},
        {"date and time",
         [](const QByteArray& p) { return "v=@DateTime(" + escaped(QByteArray("\0\0\0\x0b\0", 5) + p.mid(4)) + ")"; },
         "v", 2},
    };
    for (const bool bom : {false, true}) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(w.name) + (bom ? ", behind a byte-order mark" : ""));
            const QByteArray head = bom ? "\xEF\xBB\xBF" "before=1\n" : "before=1\n";
            const QByteArray good = head + w.lines(kFloat45) + "\n[z]\nafter=2\n";
            const QByteArray bad = head + w.lines(kHugeList) + "\n[z]\nafter=2\n";

            if (QByteArray(w.name) != "date and time") {
                const IniScan::Result kept = IniScan::scan(good);
                EXPECT_TRUE(kept.damages.isEmpty()) << kept.damages.value(0).why.toStdString();
                EXPECT_EQ(kept.text, good);
                const QString read = toolkitRead(good).value(w.key);
                EXPECT_TRUE(read.startsWith("float") || read == "QVariantList:list") << read.toStdString();
            }

            const IniScan::Result found = IniScan::scan(bad);
            ASSERT_EQ(found.damages.size(), 1);
            EXPECT_EQ(found.damages[0].key, w.key);
            EXPECT_EQ(found.damages[0].line, w.line);
            const QMap<QString, QString> rest = toolkitRead(found.text);
            EXPECT_FALSE(rest.contains(w.key));
            // The reader takes a byte-order mark into the first key.
            EXPECT_EQ(rest.value(bom ? QString::fromLatin1("\xEF\xBB\xBF" "before") : "before"), "QString:1");
            EXPECT_EQ(rest.value("z/after"), "QString:2");
        }
    }
}

// Texts the reader takes as they are stay as they are: a stream value
// inside another value's quotes, in a comment, behind the writer's "@@" or
// after other text.
TEST(IniScan, LeavesWhatTheReaderDoesNotDecode)
{
    testApp();
    const QByteArray hostile = "@Variant(" + escaped(kHugeList) + ")";
    const std::pair<QByteArray, const char*> texts[] = {
        {"w=\"x\nv=" + hostile + "\"\n", "w"},
        {"; v=" + hostile + "\nw=1\n", "w"},
        {"w=1 ; v=" + hostile + "\n", "w"},
        {"w=@" + hostile + "\n", "w"},
        {"w=x" + hostile + "\n", "w"},
        {"w=\"\n" + hostile + "\"\n", "w"},
    };
    for (const auto& [text, key] : texts) {
        const IniScan::Result r = IniScan::scan(text);
        EXPECT_TRUE(r.damages.isEmpty()) << text.toStdString();
        EXPECT_EQ(r.text, text);
        EXPECT_TRUE(toolkitRead(text).value(key).startsWith("QString:")) << text.toStdString();
    }
}

// The kinds of value a settings file holds pass, each count checked
// against the bytes after it; everything else is refused with a reason.
TEST(IniScan, StreamValues)
{
    testApp();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool dateTime;
        bool safe;
        const char* why;
    };
    const QByteArray deep = [] {
        QVariantList v{1};
        for (int i = 0; i < 12; ++i)
            v = QVariantList{QVariant(v)};
        return variantBytes(v);
    }();
    const Case cases[] = {
        {"float", kFloat45, false, true, ""},
        {"int, double, bool, text", variantBytes(QVariantList{1, 2.5, true, QString("x")}), false, true, ""},
        {"texts", variantBytes(QStringList{"a", "b"}), false, true, ""},
        {"map", variantBytes(QVariantMap{{"a", 1}, {"b", QVariantList{2.0f}}}), false, true, ""},
        {"bytes", variantBytes(QByteArray("abc")), false, true, ""},
        {"rectangle of doubles", variantBytes(QRectF(1, 2, 3, 4)), false, true, ""},
        {"date and time (4.0)", variantBytes(QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC)), false, true, ""},
        {"date and time (5.6)",
         stream([](QDataStream& s) { s << QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC)); },
                QDataStream::Qt_5_6),
         true, true, ""},
        {"nothing", variantBytes(QVariant()), false, true, ""},
        {"huge list of texts", kHugeList, false, false, "a list of 2147483647 items in 0 bytes"},
        {"huge list", QByteArray("\0\0\0\x09\x7f\xff\xff\xff", 8), false, false, "a list of 2147483647 items"},
        {"huge map", QByteArray("\0\0\0\x08\0\1\0\0", 8), false, false, "a map of 65536 items"},
        {"text beyond the bytes", QByteArray("\0\0\0\x0a\0\0\1\0ab", 10), false, false, "a text of 256 bytes in 2"},
        {"odd text", QByteArray("\0\0\0\x0a\0\0\0\3abc", 11), false, false, "odd byte count"},
        {"cut short", kFloat45.left(6), false, false, "cut short"},
        {"user type", QByteArray("\0\0\0\x7f\0\0\0\4Foo\0", 12), false, false, "type 127"},
        {"picture", QByteArray("\0\0\0\x46\0\0\0\0", 8), false, false, "type 70"},
        {"nested deep", deep, false, false, "nested more than 8 deep"},
        {"list in a date's place", QByteArray("\0\0\0\x0b\0\x7f\xff\xff\xff", 9), true, false, "type 11"},
        {"date in a time zone",
         stream([](QDataStream& s) { s << QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4), QTimeZone("UTC+02:00"))); },
                QDataStream::Qt_5_6),
         true, false, "time zone"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(IniScan::safeStreamValue(c.bytes, c.dateTime, &why), c.safe) << c.name;
        EXPECT_TRUE(why.contains(c.why)) << c.name << ": " << why.toStdString();
    }
}

// Texts made of the pieces the reader treats apart (quotes, escapes,
// commas, comments, line breaks, groups) around the huge list: whatever the
// scan leaves, the reader reads without decoding it, and a text without
// any stream value comes back byte for byte.
TEST(IniScan, ShuffledPiecesNeverReachTheReader)
{
    testApp();
    const QByteArray hostile = "@Variant(" + escaped(kHugeList) + ")";
    const QByteArray pieces[] = {"a", "=", "\n", "\r", " ", "\t", "\"", ",", ";", "\\", "\\\n", "[g]", "]", "%",
                                 "\\x40", "\\100", "\\x", "\\0", "@", "@@", "Variant(", ")", hostile, hostile,
                                 "k=" + hostile, "\"" + hostile + "\"", "\\\"", "\xEF\xBB\xBF"};
    QRandomGenerator random(83);
    QTemporaryDir dir;
    int withStreams = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray text;
        const int n = 1 + int(random.bounded(30));
        for (int i = 0; i < n; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        const IniScan::Result r = IniScan::scan(text);
        if (!text.contains("Variant("))
            EXPECT_EQ(r.text, text);
        withStreams += r.damages.isEmpty() ? 0 : 1;
        // A file of its own each time: the reader keeps what it read of a path.
        const QString path = dir.filePath(QString("t%1.ini").arg(round));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.text);
        f.close();
        QSettings s(path, QSettings::IniFormat);
        for (const QString& k : s.allKeys())
            if (!k.isEmpty())
                s.value(k);
        // Whatever it left holds nothing more to take out.
        EXPECT_TRUE(IniScan::scan(r.text).damages.isEmpty()) << text.toStdString();
    }
    EXPECT_GT(withStreams, 100);
}

// The file as read for the settings reader: a damaged value is taken out
// and named, a file beyond the limit is not read, and the reader works on
// a copy of the checked text.
TEST(CheckedSettings, FileAndReply)
{
    testApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    const QByteArray text = "a=1\n[history]\nrecentFile=@Variant(" + escaped(kHugeList) + ")\nb=2\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    CheckedSettings file(path);
    EXPECT_TRUE(file.readable());
    EXPECT_FALSE(file.whole());
    EXPECT_EQ(file.problem(), "the value of \"history/recentFile\" (line 3) cannot be read: a list of 2147483647 "
                              "items in 0 bytes");
    EXPECT_EQ(file.settings().allKeys(), QStringList({"a", "history/b"}));
    EXPECT_NE(file.settings().fileName(), path);
    file.settings().setValue("c", 3);
    file.settings().sync();
    EXPECT_EQ(file.settings().status(), QSettings::NoError);

    CheckedSettings small(path, 10);
    EXPECT_TRUE(small.tooLarge());
    EXPECT_EQ(small.problem(), "larger than 10 bytes, more than any such file holds");
    EXPECT_TRUE(small.settings().allKeys().isEmpty());

    CheckedSettings missing(dir.filePath("none.ini"));
    EXPECT_FALSE(missing.readable());
    EXPECT_TRUE(missing.whole());
    EXPECT_TRUE(missing.settings().allKeys().isEmpty());

    CheckedSettings reply(QByteArray("linux64Ver=2.3.0\n"), "appInfo");
    EXPECT_TRUE(reply.whole());
    EXPECT_EQ(reply.settings().value("linux64Ver").toString(), "2.3.0");
}
