/*
 * Plays the server side of a mail dialogue from a table of canned replies. The constructor starts
 * a thread and blocks until it is listening; from then on that thread's event loop owns the
 * sockets, splits the incoming bytes into lines or message data, and answers each step by looking
 * it up in the script. The script is read without a lock, as nothing changes it once the thread
 * runs. The received bytes and the count of data ends are shared with the test's thread and
 * guarded by the mutex.
 */
#include "SmtpPeer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <future>
#include <memory>

#include <sys/socket.h>

SmtpPeer::Script SmtpPeer::accepting()
{
    Script s;
    s.replies = {
        {"greeting", "220 peer.test ESMTP ready\r\n"},
        {"EHLO", "250-peer.test\r\n250-SIZE 33554432\r\n250 AUTH LOGIN PLAIN\r\n"},
        {"AUTH", "334 VXNlcm5hbWU6\r\n"},
        {"account", "334 UGFzc3dvcmQ6\r\n"},
        {"password", "235 2.7.0 Authentication successful\r\n"},
        {"MAIL", "250 2.1.0 Ok\r\n"},
        {"RCPT", "250 2.1.5 Ok\r\n"},
        {"DATA", "354 End data with <CR><LF>.<CR><LF>\r\n"},
        {"end", "250 2.0.0 Ok: queued\r\n"},
        {"QUIT", "221 2.0.0 Bye\r\n"},
        {"STARTTLS", "454 TLS not available\r\n"},
    };
    return s;
}

// One connection's dialogue.
struct SmtpPeerSession {
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed: a line may arrive in pieces, or several lines at once.
    QByteArray buffer;
    QByteArray next = "command"; // "account", "password", "data"
    bool silent = false;
};

class SmtpPeer::Thread : public QThread {
public:
    explicit Thread(SmtpPeer& peer) : m_peer(peer) {}
    std::promise<quint16> ready;
    // An object living on the peer's thread, so that calls queued to it run there; the QThread
    // object itself belongs to the thread that created it.
    QObject* context = nullptr;
    QList<QPointer<QTcpSocket>> held; // awaiting the reply to their data

    void releaseHeld()
    {
        const QByteArray text = m_peer.m_script.replies.value("end");
        for (const QPointer<QTcpSocket>& s : held)
            if (s)
                s->write(text);
        held.clear();
    }

protected:
    void run() override
    {
        QTcpServer server;
        QObject ctx;
        context = &ctx;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            // Port 0 reports the failure; without a value here the constructor would wait forever.
            ready.set_value(0);
            return;
        }
        if (m_peer.m_script.silentAfterData) {
            // A small window, so a client that is not read from soon stops.
            int size = 4096;
            ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        QObject::connect(&server, &QTcpServer::newConnection, &ctx, [this, &server] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                auto session = std::make_shared<SmtpPeerSession>();
                session->socket = s;
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, session] { onData(*session); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                reply(*session, "greeting");
            }
        });
        // Set only after context and the connection handler are in place, since the constructor
        // returns on it.
        ready.set_value(server.serverPort());
        exec();
        context = nullptr;
    }

private:
    void onData(SmtpPeerSession& session)
    {
        if (session.silent)
            return;
        const QByteArray bytes = session.socket->readAll();
        // Recorded before parsing, so once ends() counts a message, received() already holds its
        // bytes.
        m_peer.add(bytes);
        session.buffer += bytes;
        while (!session.silent) {
            if (session.next == "data") {
                const int end = session.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                // Drops the message and its 5-byte terminator; with "Hi" before the terminator,
                // end is 2 and 7 bytes go. Whatever follows stays for the next turn of the loop.
                session.buffer.remove(0, end + 5);
                session.next = "command";
                {
                    std::lock_guard<std::mutex> lock(m_peer.m_mutex);
                    ++m_peer.m_ends;
                }
                if (m_peer.m_script.holdEnd)
                    held << session.socket;
                else
                    reply(session, "end");
                continue;
            }
            const int eol = session.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = session.buffer.left(eol);
            session.buffer.remove(0, eol + 2);
            if (session.next == "account" || session.next == "password") {
                // Copied because next moves on before the reply is looked up. The line's content
                // is not checked.
                const QByteArray step = session.next;
                session.next = step == "account" ? "password" : "command";
                reply(session, step);
                continue;
            }
            // The verb alone picks the reply: "mail FROM:<a>" gives "MAIL".
            const QByteArray command = line.split(' ').value(0).toUpper();
            if (command == "AUTH")
                session.next = "account";
            reply(session, command, command == "QUIT");
            if (command == "DATA") {
                if (m_peer.m_script.silentAfterData) {
                    // Reads nothing more: the client's writes pile up.
                    session.silent = true;
                    // With a limited buffer that is never drained, Qt stops taking bytes from the
                    // system's socket, so that fills as well.
                    session.socket->setReadBufferSize(1);
                    return;
                }
                session.next = "data";
            }
        }
    }

    // Then closes the connection when asked to.
    void reply(SmtpPeerSession& session, const QByteArray& step, bool close = false)
    {
        const QByteArray text = m_peer.m_script.replies.value(step, "500 5.5.2 Error: command not recognized\r\n");
        // The timers below may fire after the socket has been deleted; the QPointer is null then.
        QPointer<QTcpSocket> s = session.socket;
        if (!m_peer.m_script.oneByteSegments) {
            s->write(text);
            if (close)
                s->disconnectFromHost();
            return;
        }
        // One byte a millisecond, each in a segment of its own.
        for (int i = 0; i <= text.size(); ++i) {
            // One extra turn past the text does the closing: for 3 bytes, writes at 0, 1 and 2 ms,
            // the close at 3 ms.
            const bool last = i == text.size();
            const char c = last ? 0 : text.at(i);
            QTimer::singleShot(i, s, [s, c, last, close] {
                if (!s)
                    return;
                if (!last) {
                    s->write(&c, 1);
                    s->flush();
                } else if (close) {
                    s->disconnectFromHost();
                }
            });
        }
    }

    SmtpPeer& m_peer;
};

SmtpPeer::SmtpPeer(const Script& script) : m_script(script), m_thread(new Thread(*this))
{
    std::future<quint16> port = m_thread->ready.get_future();
    m_thread->start();
    m_port = port.get();
}

SmtpPeer::~SmtpPeer()
{
    // Ends exec(); the wait must come before the delete, as a running QThread must not be
    // destroyed.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void SmtpPeer::add(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received += bytes;
}

QByteArray SmtpPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void SmtpPeer::releaseEnd()
{
    // Blocks until the replies are written, so it must not be called on the peer's own thread,
    // where it would deadlock. Running there also lets the held list do without a lock.
    QMetaObject::invokeMethod(m_thread->context, [this] { m_thread->releaseHeld(); }, Qt::BlockingQueuedConnection);
}

int SmtpPeer::ends() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ends;
}
