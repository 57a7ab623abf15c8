#pragma once

// Debian's aiosmtpd as the mail server of a test (aiosmtpd_peer.py beside
// this file, run by Debian's python3): on 127.0.0.1, one login, STARTTLS
// when given a certificate. Each mail it accepts comes back parsed as JSON:
// "subject", "from", "to", "html", "htmlEncoding", "attachments" (each
// "filename" and base64 "data"), "defects", "mailFrom", "rcptTos", "login"
// and "commands" (the command lines of its connection, credentials left out).
// Also the throw-away certificate authority of the STARTTLS cases, made by
// openssl in a temporary folder.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class AiosmtpdPeer {
public:
    // No certificate: plain SMTP, the login allowed without TLS.
    AiosmtpdPeer(const QString& user, const QString& password, const QString& cert = QString(),
                 const QString& key = QString());
    ~AiosmtpdPeer();

    // 0 when the server did not start (see output()).
    quint16 port() const { return m_port; }
    // The next parsed mail; an empty object when none came within the limit.
    QJsonObject awaitMessage(int ms = 30000);
    // The raw data of the last mail awaited.
    QByteArray lastRaw() const { return m_lastRaw; }
    QString output() const { return m_output; }
    // Waits until the server logged a command line that begins with the
    // text; false after the limit.
    bool awaitCommand(const QString& start, int ms = 30000);
    // The command lines logged so far, over all connections.
    QStringList commands() const { return m_commands; }

private:
    bool readLine(QByteArray& line, int ms);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_pending;
    QString m_output;
    QByteArray m_lastRaw;
    QStringList m_commands;
    QStringList m_messages; // JSON paths not yet awaited
};

// A certificate authority of the test's own and a server certificate it
// signed, for 127.0.0.1 (or the names given), made by openssl.
class TestAuthority {
public:
    explicit TestAuthority(const QString& altNames = "IP:127.0.0.1");

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString caFile() const { return m_dir.filePath("ca.pem"); }
    QString certFile() const { return m_dir.filePath("server.pem"); }
    QString keyFile() const { return m_dir.filePath("server.key"); }

private:
    bool run(const QStringList& args);

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};
