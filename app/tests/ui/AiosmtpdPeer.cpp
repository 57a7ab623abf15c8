/*
 * Runs a Python mail server as a child process, and makes test certificates with openssl. The
 * server reports over its standard output, and readLine is the one place that takes it in: it cuts
 * out one line and sorts COMMAND and MESSAGE lines into two lists. awaitCommand and awaitMessage
 * look in their own list before they read on, so neither loses what the other read past. The
 * constructor reads up to the PORT line, which settles port() before a test uses it.
 */
#include "AiosmtpdPeer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

AiosmtpdPeer::AiosmtpdPeer(const QString& user, const QString& password, const QString& cert, const QString& key)
{
    QStringList args{SV_AIOSMTPD_PEER, "--out", m_dir.path(), "--user", user, "--password", password};
    if (!cert.isEmpty())
        args << "--cert" << cert << "--key" << key;
    // Errors stay out of standard output, where they could break up the lines that readLine
    // parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(SV_PYTHON3, args);
    QByteArray line;
    while (readLine(line, 30000)) {
        if (line.startsWith("PORT ")) {
            // "PORT 2525" gives 2525; text that is no number gives 0, the same as no start.
            m_port = quint16(line.mid(5).trimmed().toUInt());
            break;
        }
    }
}

AiosmtpdPeer::~AiosmtpdPeer()
{
    m_process.closeWriteChannel(); // its end
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        // Waits without limit after the kill, so the process has ended before its folder m_dir is
        // removed.
        m_process.waitForFinished(-1);
    }
}

bool AiosmtpdPeer::readLine(QByteArray& line, int ms)
{
    QDeadlineTimer deadline(ms);
    // What the process buffered meanwhile first: waitForReadyRead waits
    // for more.
    m_pending += m_process.readAllStandardOutput();
    while (!m_pending.contains('\n')) {
        // The process has ended and left nothing to read, so an unfinished line can no longer be
        // completed.
        if (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0) {
            m_output += QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        if (deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        m_pending += m_process.readAllStandardOutput();
        m_output += QString::fromUtf8(m_process.readAllStandardError());
    }
    const int eol = m_pending.indexOf('\n');
    line = m_pending.left(eol);
    m_pending.remove(0, eol + 1);
    m_output += QString::fromUtf8(line) + "\n";
    // Both prefixes are 8 characters long: "COMMAND QUIT" is kept as "QUIT".
    if (line.startsWith("COMMAND "))
        m_commands << QString::fromUtf8(line.mid(8));
    else if (line.startsWith("MESSAGE "))
        m_messages << QString::fromUtf8(line.mid(8).trimmed());
    return true;
}

bool AiosmtpdPeer::awaitCommand(const QString& start, int ms)
{
    auto seen = [&] {
        for (const QString& c : m_commands)
            if (c.startsWith(start))
                return true;
        return false;
    };
    QByteArray line;
    // Commands are not used up: a line logged before the call, or matched by an earlier one,
    // counts too.
    while (!seen())
        if (!readLine(line, ms))
            return false;
    return true;
}

QJsonObject AiosmtpdPeer::awaitMessage(int ms)
{
    QByteArray line;
    while (m_messages.isEmpty())
        if (!readLine(line, ms))
            return QJsonObject();
    // Each mail is handed out once, in order of arrival.
    const QString json = m_messages.takeFirst();
    QFile f(json);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    // The raw mail lies beside the JSON: "1.json" less 4 characters is "1.", which becomes
    // "1.eml".
    QFile raw(json.left(json.size() - 4) + "eml");
    if (raw.open(QIODevice::ReadOnly))
        m_lastRaw = raw.readAll();
    return QJsonDocument::fromJson(f.readAll()).object();
}

TestAuthority::TestAuthority(const QString& altNames)
{
    const QString ec = "ec:" + m_dir.filePath("curve.pem");
    QFile ext(m_dir.filePath("server.ext"));
    // Each step needs the files of those before it, curve.pem first; the chain stops at the first
    // failure.
    m_ok = m_dir.isValid() && run({"ecparam", "-name", "prime256v1", "-out", m_dir.filePath("curve.pem")}) &&
           run({"req", "-x509", "-newkey", ec, "-nodes", "-keyout", m_dir.filePath("ca.key"), "-out", caFile(),
                "-days", "2", "-subj", "/CN=Throwaway Test Authority", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           run({"req", "-newkey", ec, "-nodes", "-keyout", keyFile(), "-out", m_dir.filePath("server.csr"),
                "-subj", "/CN=mail test server"}) &&
           ext.open(QIODevice::WriteOnly) &&
           ext.write(("subjectAltName=" + altNames +
                      "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
                         .toUtf8()) > 0;
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    m_ok = m_ok && run({"x509", "-req", "-in", m_dir.filePath("server.csr"), "-CA", caFile(), "-CAkey",
                        m_dir.filePath("ca.key"), "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile",
                        ext.fileName()});
}

bool TestAuthority::run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(SV_OPENSSL, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = "openssl " + args.join(' ') + ": " + QString::fromUtf8(p.readAll());
        return false;
    }
    return true;
}
