#include "AiosmtpdPeer.h"
#include "OnlineTest.h"
#include "SmtpPeer.h"

#include "dialogs/MailMessage.h"
#include "dialogs/SmtpClient.h"

#include "StartupChild.h"

#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kAccount = "feedback@maker.test";
const QString kPassword = "pa55:w0rd-\xc3\xa9";
const QString kRecipient = "box@maker.test";

// What one test or send ended with, and the progress on the way.
class Ending : public QObject {
public:
    explicit Ending(SmtpClient& client)
    {
        connect(&client, &SmtpClient::done, this, [this](SmtpClient::Errno c, const QString& m) {
            codes << int(c);
            msgs << m;
        });
        connect(&client, &SmtpClient::progressUpdated, this, [this](int p) { progress << p; });
    }
    bool await() { return waitUntil([&] { return !codes.isEmpty(); }); }
    QList<int> codes;
    QStringList msgs;
    QList<int> progress;
};

QString makeFile(QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
}

// What the client must write for a message of the given parts.
QByteArray messageBytes(const QString& subject, const QString& body, const QStringList& files)
{
    MailMessage m(kAccount, kRecipient, subject, body, files);
    QByteArray all;
    for (QByteArray p = m.next(); !p.isEmpty(); p = m.next())
        all += p;
    return all;
}

QByteArray dialogue(const QByteArray& message)
{
    return "EHLO localhost\r\nAUTH LOGIN\r\n" + kAccount.toUtf8().toBase64() + "\r\n" +
           kPassword.toUtf8().toBase64() + "\r\nMAIL FROM:<" + kAccount.toLatin1() + ">\r\nRCPT TO:<" +
           kRecipient.toLatin1() + ">\r\nDATA\r\n" + message + "QUIT\r\n";
}

QStringList texts(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

// The whole dialogue, byte for byte, also when every reply comes one byte
// per segment (a multi-line EHLO reply is read to its final line first).
TEST(SmtpClient, Dialogue)
{
    testApp();
    QTemporaryDir dir;
    const QStringList files{makeFile(dir, "a.txt", "first"), makeFile(dir, "b.bin", QByteArray(20000, 'b'))};
    for (bool oneByte : {false, true}) {
        SmtpPeer::Script script = SmtpPeer::accepting();
        script.oneByteSegments = oneByte;
        SmtpPeer peer(script);
        SmtpClient client(kAccount, kPassword, "127.0.0.1", peer.port(), kWaitMs);
        Ending end(client);
        ASSERT_TRUE(client.sendMail(kRecipient, "Problem: x", "<p>body</p>", files));
        ASSERT_TRUE(end.await());
        EXPECT_EQ(end.codes, QList<int>{0});
        EXPECT_EQ(peer.received(), dialogue(messageBytes("Problem: x", "<p>body</p>", files)))
            << "one byte per segment " << oneByte;
        // Only on change, never 0, growing.
        ASSERT_FALSE(end.progress.isEmpty());
        EXPECT_GT(end.progress.first(), 0);
        for (int i = 1; i < end.progress.size(); ++i)
            EXPECT_GT(end.progress[i], end.progress[i - 1]);
    }
}

// The connection test: the greeting ends it with 0, anything else with 1 and
// the reply code; a send refused anywhere ends with 1 and that code, and
// nothing more is sent; after QUIT any reply ends the send well.
TEST(SmtpClient, ReplyCodes)
{
    testApp();
    struct Case {
        const char* step;
        QByteArray reply;
        bool test;
        int code;
        QString msg;
        QByteArray lastSent; // the received bytes end with it
    };
    const Case cases[] = {
        {"greeting", "220 ok\r\n", true, 0, "", ""},
        {"greeting", "554 5.7.1 go away\r\n", true, 1, "554", ""},
        {"greeting", "554 no service\r\n", false, 1, "554", ""},
        {"EHLO", "502 what\r\n", false, 1, "502", "EHLO localhost\r\n"},
        {"password", "535 5.7.8 bad credentials\r\n", false, 1, "535", kPassword.toUtf8().toBase64() + "\r\n"},
        {"RCPT", "550 no such user\r\n", false, 1, "550", "RCPT TO:<" + kRecipient.toLatin1() + ">\r\n"},
        {"end", "552 too big\r\n", false, 1, "552", "\r\n.\r\n"},
        {"QUIT", "500 whatever\r\n", false, 0, "", "QUIT\r\n"},
        // A line without its end that outgrows any reply.
        {"greeting", "220 " + QByteArray(70000, 'x'), true, 1, "reply too long", ""},
    };
    for (const Case& c : cases) {
        SmtpPeer::Script script = SmtpPeer::accepting();
        script.replies[c.step] = c.reply;
        SmtpPeer peer(script);
        SmtpClient client(kAccount, kPassword, "127.0.0.1", peer.port(), kWaitMs);
        Ending end(client);
        ASSERT_TRUE(c.test ? client.testHost() : client.sendMail(kRecipient, "s", "b", {}));
        ASSERT_TRUE(end.await());
        QCoreApplication::processEvents();
        EXPECT_EQ(end.codes, QList<int>{c.code}) << c.step << " " << c.reply.toStdString();
        EXPECT_EQ(end.msgs, QStringList{c.msg});
        EXPECT_TRUE(peer.received().endsWith(c.lastSent)) << peer.received().toStdString();
    }
}

// A server that stops reading after DATA: the piece that no longer fits is
// not written within the limit, and the send ends with 1 "sendData timeout".
TEST(SmtpClient, WriteTimeout)
{
    testApp();
    QTemporaryDir dir;
    QByteArray big(10 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 + (i >> 9));
    const QString file = makeFile(dir, "big.bin", big);
    SmtpPeer::Script script = SmtpPeer::accepting();
    script.silentAfterData = true;
    SmtpPeer peer(script);
    SmtpClient client(kAccount, kPassword, "127.0.0.1", peer.port(), 500);
    Ending end(client);
    // More than any socket buffers take.
    ASSERT_TRUE(client.sendMail(kRecipient, "s", "b", {file, file, file, file}));
    ASSERT_TRUE(end.await());
    EXPECT_EQ(end.codes, QList<int>{1});
    EXPECT_EQ(end.msgs, QStringList{"sendData timeout"});
}

// An attachment that cannot be read ends the send with 2, its error and
// path, and QUIT; an unreachable server or none set up with 1.
TEST(SmtpClient, FileAndConnectionErrors)
{
    testApp();
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.txt");
    {
        SmtpPeer peer;
        SmtpClient client(kAccount, kPassword, "127.0.0.1", peer.port(), kWaitMs);
        Ending end(client);
        ASSERT_TRUE(client.sendMail(kRecipient, "s", "b", {missing, makeFile(dir, "ok.txt", "ok")}));
        ASSERT_TRUE(end.await());
        EXPECT_EQ(end.codes, QList<int>{2});
        ASSERT_EQ(end.msgs.size(), 1);
        EXPECT_TRUE(end.msgs[0].endsWith(": " + missing)) << end.msgs[0].toStdString();
        EXPECT_TRUE(waitUntil([&] { return peer.received().endsWith("\r\n\r\nQUIT\r\n"); }));
        EXPECT_FALSE(peer.received().contains("\r\n.\r\n"));
    }
    quint16 closedPort;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    for (const QString& host : {QString("127.0.0.1"), QString()}) {
        SmtpClient client(kAccount, kPassword, host, closedPort, kWaitMs);
        Ending end(client);
        EXPECT_FALSE(client.testHost());
        QCoreApplication::processEvents();
        EXPECT_EQ(end.codes, QList<int>{1});
        ASSERT_EQ(end.msgs.size(), 1);
        EXPECT_FALSE(end.msgs[0].isEmpty());
    }
}

// Cancelling in the middle of the message reports nothing and says QUIT.
TEST(SmtpClient, StopSend)
{
    testApp();
    QTemporaryDir dir;
    const QString file = makeFile(dir, "big.bin", QByteArray(10 * 1024 * 1024, 'z'));
    SmtpPeer peer;
    SmtpClient client(kAccount, kPassword, "127.0.0.1", peer.port(), kWaitMs);
    Ending end(client);
    bool stopped = false;
    QObject::connect(&client, &SmtpClient::progressUpdated, &end, [&](int) {
        if (!stopped) {
            stopped = true;
            client.stopSend();
        }
    });
    ASSERT_TRUE(client.sendMail(kRecipient, "s", "b", {file}));
    ASSERT_TRUE(waitUntil([&] { return peer.received().endsWith("\r\n\r\nQUIT\r\n"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(end.codes.isEmpty());
    EXPECT_FALSE(peer.received().contains("\r\n.\r\n"));
}

// Debian's aiosmtpd takes the mail apart as a mail reader would: the subject,
// the addresses, the HTML text (3000 bytes of it, and lines that look like
// the end of the data) and the attachments, the last of the list first.
TEST(SmtpClient, AiosmtpdParsesTheMail)
{
    testApp();
    AiosmtpdPeer server(kAccount, kPassword);
    ASSERT_NE(server.port(), 0) << server.output().toStdString();
    QTemporaryDir dir;
    QByteArray binary;
    for (int i = 0; i < 20000; ++i)
        binary += char(i % 251);
    const QStringList files{makeFile(dir, "first.txt", "1st"), makeFile(dir, "ünï.bin", binary),
                            makeFile(dir, "empty.log", "")};
    const QString text = QString(3000, 'w');
    const QString html = "<html><body><p>" + text + "</p>\r\n.\r\nQUIT\r\n.x\n</body></html>";

    SmtpClient client(kAccount, kPassword, "127.0.0.1", server.port(), kWaitMs);
    Ending end(client);
    ASSERT_TRUE(client.sendMail(kRecipient, "Problem: Drucker ärgert", html, files));
    ASSERT_TRUE(end.await());
    EXPECT_EQ(end.codes, QList<int>{0}) << end.msgs.join(' ').toStdString();
    const QJsonObject mail = server.awaitMessage();
    ASSERT_FALSE(mail.isEmpty()) << server.output().toStdString();
    EXPECT_EQ(mail["subject"].toString(), "Problem: Drucker ärgert");
    EXPECT_EQ(mail["from"].toString(), kAccount);
    EXPECT_EQ(mail["to"].toString(), kRecipient);
    EXPECT_EQ(mail["mailFrom"].toString(), kAccount);
    EXPECT_EQ(texts(mail["rcptTos"]), QStringList{kRecipient});
    EXPECT_EQ(mail["login"].toString(), kAccount);
    EXPECT_EQ(mail["htmlEncoding"].toString(), "base64");
    EXPECT_EQ(mail["html"].toString(), html);
    EXPECT_EQ(texts(mail["defects"]), QStringList());
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0]["filename"].toString(), "empty.log");
    EXPECT_EQ(attachments[1]["filename"].toString(), "ünï.bin");
    EXPECT_EQ(attachments[2]["filename"].toString(), "first.txt");
    EXPECT_EQ(QByteArray::fromBase64(attachments[0]["data"].toString().toLatin1()), QByteArray());
    EXPECT_EQ(QByteArray::fromBase64(attachments[1]["data"].toString().toLatin1()), binary);
    EXPECT_EQ(QByteArray::fromBase64(attachments[2]["data"].toString().toLatin1()), QByteArray("1st"));
    EXPECT_EQ(texts(mail["commands"]).mid(0, 2), QStringList({"EHLO localhost", "AUTH LOGIN"}));
}

// A server that offers STARTTLS gets the login only under TLS, after the
// certificate was checked against the authority file, with EHLO again.
TEST(SmtpClient, StartTls)
{
    testApp();
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    AiosmtpdPeer server(kAccount, kPassword, authority.certFile(), authority.keyFile());
    ASSERT_NE(server.port(), 0) << server.output().toStdString();
    SmtpClient client(kAccount, kPassword, "127.0.0.1", server.port(), kWaitMs);
    client.setCaFile(authority.caFile());
    Ending end(client);
    ASSERT_TRUE(client.sendMail(kRecipient, "Suggestion: tls", "<p>secret</p>", {}));
    ASSERT_TRUE(end.await());
    EXPECT_EQ(end.codes, QList<int>{0}) << end.msgs.join(' ').toStdString();
    const QJsonObject mail = server.awaitMessage();
    ASSERT_FALSE(mail.isEmpty()) << server.output().toStdString();
    EXPECT_EQ(mail["html"].toString(), "<p>secret</p>");
    EXPECT_EQ(texts(mail["commands"]),
              QStringList({"EHLO localhost", "STARTTLS", "EHLO localhost", "AUTH LOGIN", "MAIL FROM:<" + kAccount + ">",
                           "RCPT TO:<" + kRecipient + ">", "DATA"}));
}

// A certificate that does not check out ends the send with 1 and the TLS
// error's text before anything of the login is sent.
TEST(SmtpClient, StartTlsRefusesABadCertificate)
{
    testApp();
    struct Case {
        const char* what;
        QString altNames;
        bool trust;
        const char* errorPart;
    };
    const Case cases[] = {
        {"unknown authority", "IP:127.0.0.1", false, "certificate"},
        {"other host", "DNS:mail.other.test", true, "host name"},
    };
    for (const Case& c : cases) {
        TestAuthority authority(c.altNames);
        ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
        AiosmtpdPeer server(kAccount, kPassword, authority.certFile(), authority.keyFile());
        ASSERT_NE(server.port(), 0) << server.output().toStdString();
        SmtpClient client(kAccount, kPassword, "127.0.0.1", server.port(), kWaitMs);
        if (c.trust)
            client.setCaFile(authority.caFile());
        Ending end(client);
        ASSERT_TRUE(client.sendMail(kRecipient, "s", "b", {}));
        ASSERT_TRUE(end.await());
        EXPECT_EQ(end.codes, QList<int>{1}) << c.what;
        ASSERT_EQ(end.msgs.size(), 1);
        EXPECT_TRUE(end.msgs[0].contains(c.errorPart, Qt::CaseInsensitive)) << end.msgs[0].toStdString();
        ASSERT_TRUE(server.awaitCommand("STARTTLS"));
        EXPECT_EQ(server.commands(), QStringList({"EHLO localhost", "STARTTLS"})) << c.what;
    }
}

// Neither the password nor its base64 form shows in the program's output,
// whatever the dialogue's outcome.
CHILD_TEST(SmtpClientChild, PasswordNeverPrinted)
{
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    AiosmtpdPeer plain(kAccount, kPassword);
    AiosmtpdPeer tls(kAccount, kPassword, authority.certFile(), authority.keyFile());
    SmtpPeer::Script refusing = SmtpPeer::accepting();
    refusing.replies["password"] = "535 5.7.8 Authentication credentials invalid\r\n";
    SmtpPeer scripted(refusing);
    const quint16 ports[] = {plain.port(), tls.port(), tls.port(), scripted.port()};
    for (int i = 0; i < 4; ++i) {
        SmtpClient client(kAccount, kPassword, "127.0.0.1", ports[i], kWaitMs);
        if (i == 1)
            client.setCaFile(authority.caFile());
        Ending end(client);
        ASSERT_TRUE(client.sendMail(kRecipient, "s", "<p>b</p>", {}));
        ASSERT_TRUE(end.await());
        EXPECT_EQ(end.codes, QList<int>{i < 2 ? 0 : 1}) << i;
    }
}

TEST(SmtpClient, PasswordNeverPrinted)
{
    StartupChild child;
    ASSERT_TRUE(child.run("SmtpClientChild.PasswordNeverPrinted"));
    const QByteArray out = child.output();
    EXPECT_TRUE(out.contains("235 2.7.0 Authentication successful")); // the replies are there
    EXPECT_FALSE(out.contains(kPassword.toUtf8()));
    EXPECT_FALSE(out.contains(kPassword.toUtf8().toBase64()));
}
