/*
 * Sends one mail over SMTP, or with testHost() only checks that the server greets. Once connected,
 * the server's replies drive everything: onReadyRead() gathers a whole reply and step() answers it
 * according to m_state. The message is written in the Data state with a nested event loop, during
 * which replies, errors and stopSend() can still arrive. m_finished marks the end of a session: it
 * lets done() be emitted at most once per connection, and not at all after stopSend().
 */
#include "dialogs/SmtpClient.h"

#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>

namespace {

// A reply line longer than this without its end is no SMTP server's.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

void printLine(const char* prefix, const QString& text)
{
    std::printf("%s%s\n", prefix, text.toLocal8Bit().constData());
    // Flushed so that the line appears at once even when the output goes to a pipe or file.
    std::fflush(stdout);
}

bool offersStartTls(const QStringList& lines)
{
    for (const QString& line : lines) {
        // The first four characters are the code and its separator: "250-STARTTLS" leaves
        // "STARTTLS". Only the first word counts, so parameters after it do no harm.
        const QString keyword = line.mid(4).trimmed().section(' ', 0, 0);
        if (keyword.compare("STARTTLS", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

SmtpClient::SmtpClient(const QString& account, const QString& password, const QString& host, int port,
                       int timeoutMs, QObject* parent)
    : QObject(parent), m_account(account), m_password(password), m_host(host), m_port(port), m_timeoutMs(timeoutMs)
{
    connect(&m_socket, &QSslSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &SmtpClient::onSocketError);
    connect(&m_socket, &QSslSocket::encrypted, this, &SmtpClient::onEncrypted);
    connect(&m_socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this, &SmtpClient::onSslErrors);
}

SmtpClient::~SmtpClient()
{
    // Disconnected first, since abort() can emit signals that would otherwise reach a client being
    // destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

bool SmtpClient::connectToServer()
{
    // Drops an earlier connection and clears what it left, so one client can be used for several
    // sessions.
    m_socket.abort();
    m_replyLines.clear();
    m_sslError.clear();
    m_finished = false;
    if (m_host.trimmed().isEmpty()) {
        finish(SocketError, QStringLiteral("No mail server is set up."));
        return false;
    }
    m_socket.connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return m_socket.waitForConnected(m_timeoutMs);
}

bool SmtpClient::sendMail(const QString& recipient, const QString& subject, const QString& body,
                          const QStringList& attachments)
{
    m_recipient = recipient;
    m_subject = subject;
    m_body = body;
    m_attachments = attachments;
    // Set before connecting, because the server's first reply is judged by it.
    m_state = Greeting;
    // Made anew for each mail, so that a stop() of the previous one has no effect here.
    m_message = std::make_unique<MailMessage>(m_account, m_recipient, m_subject, m_body, m_attachments);
    return connectToServer();
}

bool SmtpClient::testHost()
{
    m_state = Test;
    return connectToServer();
}

void SmtpClient::stopSend()
{
    if (m_message)
        m_message->stop();
    // Set before the socket is closed, so that neither a late reply nor an error is reported
    // through done().
    m_finished = true;
    quitWait();
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.write("\r\n\r\nQUIT\r\n");
        m_socket.flush();
    }
    m_socket.close();
}

QString SmtpClient::getResponse(QStringList* lines)
{
    // Only complete lines are taken; a partial one stays in the socket until its end arrives.
    // Lines of an unfinished reply wait in m_replyLines between calls.
    while (m_socket.canReadLine()) {
        QByteArray raw = m_socket.readLine();
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        QString line = QString::fromUtf8(raw);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        printLine("", line);
        m_replyLines << line;
        // A "-" after the code announces more lines: "250-SIZE" continues, "250 OK" ends the
        // reply. A line of three characters or fewer also counts as the last.
        const QChar sep = line.size() > 3 ? line.at(3) : QChar(' ');
        if (sep != '-') {
            *lines = m_replyLines;
            m_replyLines.clear();
            return line.left(3);
        }
    }
    // What is left here has no line end. The text returned matches no expected code, so step()
    // ends the session with it as the error, except in Quit, where any reply will do.
    if (m_socket.bytesAvailable() > kMaxReplyBytes) {
        m_replyLines.clear();
        return QStringLiteral("reply too long");
    }
    return QString();
}

void SmtpClient::onReadyRead()
{
    // A reply that comes while the message is written is judged in the
    // data state (sendData's wait lets it in).
    while (!m_finished) {
        QStringList lines;
        const QString code = getResponse(&lines);
        if (code.isEmpty())
            return;
        step(code, lines);
        // In Handshake reading pauses until onEncrypted() resumes it. In Data the answer to DATA
        // comes with a later signal.
        if (m_state == Data || m_state == Handshake)
            return;
    }
}

void SmtpClient::step(const QString& code, const QStringList& lines)
{
    // The mail was already accepted with 250 before QUIT was sent, so whatever the server answers
    // now counts as success.
    if (m_state == Quit) {
        m_socket.close();
        finish(NoError, QString());
        return;
    }
    // Indexed by m_state, so the entries must keep the order of the states' values; a new state
    // needs its place here and in the range test below. Quit has already returned above, so its
    // entry is never compared.
    static const char* const expected[] = {"220", "220", "250", "334", "334", "235",
                                           "250", "250", "354", "250", "", "220"};
    // A second "354" while the message is written is as unexpected as any.
    if (m_state < 0 || m_state > StartTls || code != QLatin1String(expected[m_state]) || m_writing) {
        m_socket.abort();
        finish(SocketError, code);
        return;
    }
    switch (m_state) {
    case Test:
        m_socket.close();
        finish(NoError, QString());
        return;
    case Greeting:
        write("EHLO localhost\r\n");
        m_state = Ehlo;
        return;
    case Ehlo:
        // Once the connection is encrypted STARTTLS is not asked for again, even if the second
        // EHLO reply lists it.
        if (!m_socket.isEncrypted() && offersStartTls(lines)) {
            write("STARTTLS\r\n");
            m_state = StartTls;
            return;
        }
        write("AUTH LOGIN\r\n");
        m_state = AuthLogin;
        return;
    case StartTls: {
        // The configuration has to be complete before startClientEncryption(), which uses it for
        // the handshake. Certificates from m_caFile are added to the system's, not put in their
        // place. With VerifyPeer a certificate that fails the check ends the handshake.
        QSslConfiguration conf = m_socket.sslConfiguration();
        QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
        if (!m_caFile.isEmpty())
            authorities += QSslCertificate::fromPath(m_caFile, QSsl::Pem);
        conf.setCaCertificates(authorities);
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket.setSslConfiguration(conf);
        // Set before the handshake starts, since onEncrypted() acts only in this state.
        m_state = Handshake;
        m_socket.startClientEncryption();
        return;
    }
    case AuthLogin:
        // AUTH LOGIN asks twice with 334, first for the account and then for the password, and
        // expects each answer in base64.
        write(m_account.toUtf8().toBase64() + "\r\n");
        m_state = Account;
        return;
    case Account:
        write(m_password.toUtf8().toBase64() + "\r\n");
        m_state = Password;
        return;
    case Password:
        write("MAIL FROM:<" + m_account.toLatin1() + ">\r\n");
        m_state = MailFrom;
        return;
    case MailFrom:
        write("RCPT TO:<" + m_recipient.toLatin1() + ">\r\n");
        m_state = RcptTo;
        return;
    case RcptTo:
        write("DATA\r\n");
        m_state = Data;
        return;
    case Data:
        // Moves on only when every piece was written and nobody stopped the mail meanwhile; the
        // 250 for the whole message is then awaited in Message.
        if (sendData() && !m_finished)
            m_state = Message;
        return;
    case Message:
        write("QUIT\r\n");
        m_state = Quit;
        return;
    default:
        return;
    }
}

void SmtpClient::onEncrypted()
{
    if (m_finished || m_state != Handshake)
        return;
    // The server forgets what it offered before TLS: introduce again.
    write("EHLO localhost\r\n");
    m_state = Ehlo;
    if (m_socket.bytesAvailable() > 0)
        onReadyRead();
}

// Only keeps the reasons and does not ignore the errors, so the socket goes on to fail and
// onSocketError() reports this text instead of the general one.
void SmtpClient::onSslErrors(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    m_sslError = texts.join("; ");
}

void SmtpClient::write(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

bool SmtpClient::sendData()
{
    // Set while the nested loop can deliver replies. Without it a repeated 354 would start a
    // second sendData() inside the first.
    m_writing = true;
    const bool ok = writePieces();
    m_writing = false;
    return ok;
}

// Takes the next piece only when the socket has passed the previous one on, so that at most one
// piece is buffered. True means that the message was written to its end.
bool SmtpClient::writePieces()
{
    int lastPercent = 0;
    QByteArray piece = m_message->next();
    while (!piece.isEmpty()) {
        qint64 written = 0;
        bool all = false;
        bool timedOut = false;
        // The loop is made anew for each piece and is the context of the connections below. They
        // end with it, so no lambda outlives the locals it captures.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        const qint64 size = piece.size();
        // Written when the socket took every byte and has nothing left to
        // pass on (under TLS the encrypted bytes too). The write itself may
        // get that far, before the loop runs.
        auto check = [&] {
            if (!all && written >= size && m_socket.bytesToWrite() == 0 && m_socket.encryptedBytesToWrite() == 0) {
                all = true;
                loop.quit();
            }
        };
        connect(&m_socket, &QSslSocket::bytesWritten, &loop, [&](qint64 n) {
            written += n;
            check();
        });
        connect(&m_socket, &QSslSocket::encryptedBytesWritten, &loop, check);
        connect(&m_socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        m_socket.write(piece);
        m_socket.flush();
        // The limit applies to one piece, not the whole mail, and is not restarted when part of
        // the piece is written.
        timer.start(m_timeoutMs);
        // Lets finish() and stopSend() end the wait from inside the loop.
        m_wait = &loop;
        // A quit() before exec() is lost. If the write above already finished the piece, entering
        // the loop would wait for the timeout, so each reason to stop is tested first.
        if (!all && !m_finished && m_socket.state() == QAbstractSocket::ConnectedState)
            loop.exec();
        m_wait = nullptr;
        if (timedOut) {
            printLine("", QStringLiteral("SmtpClient: sendData timeout"));
            m_message->stop();
            m_socket.abort();
            finish(SocketError, QStringLiteral("sendData timeout"));
            return false;
        }
        if (m_finished || m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // With 14592 of 58368 bytes produced this is 25. The signal is sent only when the whole
        // number changes, and the lower bound of 1 prevents a division by zero.
        const int percent = int(m_message->sent() * 100 / qMax<qint64>(1, m_message->total()));
        if (percent != lastPercent) {
            lastPercent = percent;
            emit progressUpdated(percent);
            if (m_finished)
                return false; // stopped from the progress
        }
        piece = m_message->next();
    }
    // An empty piece also ends the loop when a file failed, so this is asked before success is
    // reported.
    if (m_message->fileFailed()) {
        onFileError();
        return false;
    }
    return true;
}

void SmtpClient::onSocketError()
{
    const QString text = m_sslError.isEmpty() ? m_socket.errorString() : m_sslError;
    if (m_finished)
        return;
    printLine("SmtpClient:: ", text);
    if (m_message)
        m_message->stop();
    m_socket.abort();
    finish(SocketError, text);
}

void SmtpClient::onFileError()
{
    const QString error = m_message->fileError();
    printLine("SmtpClient:: ", error);
    m_message->stop();
    m_socket.write("\r\n\r\nQUIT\r\n");
    m_socket.flush();
    m_socket.close();
    finish(FileError, QString("%1: %2").arg(error, m_message->failedPath()));
}

void SmtpClient::finish(Errno code, const QString& msg)
{
    if (m_finished)
        return;
    // Set before the signal, so that a slot which calls stopSend() or causes another error cannot
    // bring a second done().
    m_finished = true;
    quitWait();
    emit done(code, msg);
}

void SmtpClient::quitWait()
{
    // Null unless writePieces() is waiting for a piece to go out.
    if (m_wait)
        m_wait->quit();
}
