#include "QtPrinters.h"

#include "dialogs/MailMessage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kBoundary = "#EA540C9998614F799F2D086C8B937BF9";

struct Files {
    QTemporaryDir dir;
    QString make(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
};

std::vector<QByteArray> pieces(MailMessage& m)
{
    std::vector<QByteArray> all;
    for (QByteArray p = m.next(); !p.isEmpty(); p = m.next())
        all.push_back(p);
    return all;
}

QByteArray joined(const std::vector<QByteArray>& all)
{
    QByteArray out;
    for (const QByteArray& p : all)
        out += p;
    return out;
}

// The base64 text of one attachment as written: its lines, each followed by
// an empty line.
QList<QByteArray> attachmentLines(const QByteArray& message, const QString& name)
{
    const QByteArray header = "filename=\"=?utf-8?B?" + name.toUtf8().toBase64() + "?=\";\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n";
    const int start = message.indexOf(header);
    if (start < 0)
        return {};
    const int from = start + header.size();
    const int end = message.indexOf("--" + kBoundary, from);
    QList<QByteArray> lines = message.mid(from, end - from).split('\n');
    lines.removeLast(); // after the last line end
    return lines;
}

} // namespace

// Headers, the HTML part in base64 lines and the end, for a mail without
// attachments: one piece.
TEST(MailMessage, WithoutAttachments)
{
    const QString body = QString("<html><body>") + QString(200, QChar(0x00e9)) + "</body></html>";
    MailMessage m("feedback@maker.test", "box@maker.test", "Problem: Ünïcode", body, {});
    const std::vector<QByteArray> all = pieces(m);
    ASSERT_EQ(all.size(), 1u);
    QByteArray expected = "To: box@maker.test\r\n"
                          "From: feedback@maker.test\r\n"
                          "Subject: =?utf-8?B?" + QString("Problem: Ünïcode").toUtf8().toBase64() + "?=\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=" + kBoundary + "\r\n\r\n"
                          "--" + kBoundary + "\r\n"
                          "Content-Type: text/html; charset=\"utf-8\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray utf8 = body.toUtf8();
    for (int at = 0; at < utf8.size(); at += 57)
        expected += utf8.mid(at, 57).toBase64() + "\r\n";
    expected += "\r\n--" + kBoundary + "--\r\n\r\n.\r\n";
    EXPECT_EQ(all[0], expected);
    EXPECT_EQ(m.sent(), expected.size());
    EXPECT_TRUE(m.next().isEmpty());
    // No line runs over 78 characters, whatever the body.
    for (const QByteArray& line : all[0].split('\n'))
        EXPECT_LE(line.size(), 78);
}

// A body line that is a lone "." or that begins with one cannot end the data:
// the body is base64, and any line that began with "." would be doubled.
TEST(MailMessage, BodyCannotEndTheData)
{
    MailMessage m("a@x.test", "b@x.test", "s", "<p>one</p>\r\n.\r\nQUIT\r\n.hidden\n", {});
    const QByteArray all = joined(pieces(m));
    EXPECT_EQ(all.count("\r\n.\r\n"), 1);
    EXPECT_TRUE(all.endsWith("\r\n.\r\n"));
    for (const QByteArray& line : all.split('\n').mid(0, all.count('\n') - 1))
        EXPECT_FALSE(line.startsWith('.') && !line.startsWith("..")) << line.toStdString();
}

// Blocks of 57 bytes: 57 give one 76-character line, 58 two (the second of 4
// characters ending "=="), an empty file one empty line; each line is
// followed by an empty one.
TEST(MailMessage, AttachmentLines)
{
    Files files;
    struct Case {
        int bytes;
        QList<int> lineLengths; // of the base64 lines, without their ends
    };
    const Case cases[] = {{57, {76}}, {58, {76, 4}}, {0, {0}}, {1, {4}}, {114, {76, 76}}};
    for (const Case& c : cases) {
        QByteArray content;
        for (int i = 0; i < c.bytes; ++i)
            content += char(i * 7);
        const QString path = files.make(QString("f%1.bin").arg(c.bytes), content);
        MailMessage m("a@x.test", "b@x.test", "s", "b", {path});
        const QByteArray all = joined(pieces(m));
        const QList<QByteArray> lines = attachmentLines(all, QString("f%1.bin").arg(c.bytes));
        ASSERT_EQ(lines.size(), c.lineLengths.size() * 2) << c.bytes << " bytes";
        QByteArray decoded;
        for (int i = 0; i < c.lineLengths.size(); ++i) {
            EXPECT_EQ(lines[2 * i].size() - 1, c.lineLengths[i]) << c.bytes << " bytes, line " << i;
            EXPECT_EQ(lines[2 * i + 1], "\r");
            decoded += QByteArray::fromBase64(lines[2 * i].chopped(1));
        }
        EXPECT_EQ(decoded, content);
        if (c.bytes == 58) {
            EXPECT_TRUE(lines[2].startsWith(content.right(1).toBase64().left(2) + "=="));
        }
    }
}

// One piece holds at most 256 blocks of a file: 14592 bytes fit the first
// piece; 14593 need a second of one block; each later file starts a piece.
TEST(MailMessage, Pieces)
{
    Files files;
    const QString exact = files.make("exact.bin", QByteArray(14592, 'e'));
    const QString over = files.make("over.bin", QByteArray(14593, 'o'));
    const QString small = files.make("small.bin", "s");
    {
        MailMessage m("a@x.test", "b@x.test", "s", "b", {exact});
        const std::vector<QByteArray> all = pieces(m);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(all[0].endsWith("--" + kBoundary + "--\r\n\r\n.\r\n"));
    }
    {
        MailMessage m("a@x.test", "b@x.test", "s", "b", {over});
        const std::vector<QByteArray> all = pieces(m);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1], QByteArray("o").toBase64() + "\r\n\r\n--" + kBoundary + "--\r\n\r\n.\r\n");
    }
    {
        MailMessage m("a@x.test", "b@x.test", "s", "b", {small, over});
        const std::vector<QByteArray> all = pieces(m);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_TRUE(all[2].startsWith("--" + kBoundary + "\r\nContent-Type: application/octet-stream\r\n"));
        EXPECT_TRUE(all[2].contains(QString("small.bin").toUtf8().toBase64()));
        qint64 sum = 0;
        for (const QByteArray& p : all)
            sum += p.size();
        EXPECT_EQ(m.sent(), sum);
    }
}

// The last attachment of the list is sent first; names travel as encoded
// words; the estimate follows the sizes.
TEST(MailMessage, AttachmentOrderAndEstimate)
{
    Files files;
    const QString a = files.make("first.txt", "1");
    const QString b = files.make("zweite Datei ä.txt", QByteArray(570, 'b'));
    const QString c = files.make("third.log", "333");
    MailMessage m("acc@x.test", "to@x.test", "subject", "body", {a, b, c});
    const QByteArray all = joined(pieces(m));
    const int posA = all.indexOf(QString("first.txt").toUtf8().toBase64());
    const int posB = all.indexOf(QString("zweite Datei ä.txt").toUtf8().toBase64());
    const int posC = all.indexOf(QString("third.log").toUtf8().toBase64());
    ASSERT_TRUE(posA > 0 && posB > 0 && posC > 0);
    EXPECT_LT(posC, posB);
    EXPECT_LT(posB, posA);
    const qint64 expected = 10 + 9 + 7 + 78 + 571 + (1 * 80 / 57 + 9 + 171) +
                            (570 * 80 / 57 + QString("zweite Datei ä.txt").size() + 171) + (3 * 80 / 57 + 9 + 171);
    EXPECT_EQ(m.total(), expected);
}

// A file that cannot be read stops the message with its error and path.
TEST(MailMessage, UnreadableFile)
{
    Files files;
    const QString fine = files.make("fine.txt", "ok");
    const QString missing = files.dir.filePath("missing.txt");
    for (const QString& bad : {missing, files.dir.path()}) {
        MailMessage m("a@x.test", "b@x.test", "s", "b", {bad, fine});
        const std::vector<QByteArray> all = pieces(m);
        ASSERT_EQ(all.size(), 1u); // the headers with fine.txt, then nothing
        EXPECT_TRUE(m.fileFailed());
        EXPECT_EQ(m.failedPath(), bad);
        EXPECT_FALSE(m.fileError().isEmpty());
    }
}
