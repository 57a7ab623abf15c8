/*
 * Runs a loopback TCP server in an event loop on its own thread and writes HTTP replies by hand. A
 * connection's bytes collect until the blank line, then onRequest copies the route, counts the hit
 * and answers at once, later, or on release. Routes and counters are shared with the test's thread
 * under m_mutex, while sockets and m_held are touched only on the peer thread, which is why
 * release hands its work over there.
 */
#include "HttpPeer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <future>

class HttpPeer::Thread : public QThread {
public:
    explicit Thread(HttpPeer& peer) : m_peer(peer) {}

    std::promise<quint16> ready;
    QObject* context = nullptr; // lives on this thread while it runs

protected:
    // Server and sockets are created here so that they belong to this thread and its event loop
    // delivers their signals.
    void run() override
    {
        QTcpServer server;
        QObject ctx;
        context = &ctx;
        // Port 0 lets the system pick a free port; a failed listen reports 0 to the constructor.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            ready.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &ctx, [this, &server] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // Lives as long as the socket, since a request may arrive in several pieces.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    if (buffer->contains("\r\n\r\n"))
                        return; // one request per connection
                    *buffer += s->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // "GET /a HTTP/1.1" splits into three parts and yields "/a"; a line without a
                    // space yields an empty path.
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    m_peer.onRequest(s, first.size() > 1 ? QString::fromLatin1(first[1]) : QString());
                });
            }
        });
        ready.set_value(server.serverPort());
        exec();
        context = nullptr;
    }

private:
    HttpPeer& m_peer;
};

HttpPeer::HttpPeer() : m_thread(new Thread(*this))
{
    // Blocks until run has set context and is listening, so both context and port are ready once
    // construction ends.
    std::future<quint16> port = m_thread->ready.get_future();
    m_thread->start();
    m_port = port.get();
}

HttpPeer::~HttpPeer()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString HttpPeer::url(const QString& path) const
{
    // The path goes in last, so a percent sign in it is not taken for a place marker.
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HttpPeer::route(const QString& path, const Route& r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = r;
}

void HttpPeer::release(const QString& path)
{
    // Blocks until the answers are handed to their sockets; called on the peer thread itself it
    // would deadlock.
    QMetaObject::invokeMethod(
        m_thread->context,
        [this, path] {
            Route r;
            {
                // The lock ends before answer, which takes the same non-recursive mutex. Sockets
                // that have gone meanwhile are null and skipped, and the route's delay is not
                // applied.
                std::lock_guard<std::mutex> lock(m_mutex);
                r = m_routes.value(path);
            }
            r.silent = false;
            for (const QPointer<QTcpSocket>& s : m_held.take(path))
                if (s)
                    answer(s, path, r);
        },
        Qt::BlockingQueuedConnection);
}

int HttpPeer::hits(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hits.value(path);
}

bool HttpPeer::awaitHits(const QString& path, int n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_hits.value(path) >= n; });
}

QStringList HttpPeer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HttpPeer::onRequest(QTcpSocket* socket, const QString& path)
{
    Route r;
    bool known;
    {
        // Counted before any answer and for unknown paths too, so awaitHits can return while the
        // request is still held or delayed.
        std::lock_guard<std::mutex> lock(m_mutex);
        known = m_routes.contains(path);
        r = m_routes.value(path);
        ++m_hits[path];
        m_requests << path;
    }
    m_changed.notify_all();
    if (!known) {
        r = Route();
        r.status = 404;
        r.body = "not found";
    }
    if (r.silent) {
        m_held[path] << socket;
        return;
    }
    if (r.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        // The route is captured by value, so changing it during the delay does not alter this
        // answer.
        QTimer::singleShot(r.delayMs, socket, [this, guard, path, r] {
            if (guard)
                answer(guard, path, r);
        });
        return;
    }
    answer(socket, path, r);
}

qint64 HttpPeer::sent(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent.value(path);
}

void HttpPeer::answer(QTcpSocket* socket, const QString& path, const Route& r)
{
    const QByteArray body = r.size >= 0 ? QByteArray(int(r.size), 'x') : r.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Failed") + "\r\n";
    if (r.declareLength && !r.endless)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Counts header bytes too, as they are queued on the socket, not as the client receives them.
    const auto send = [this, socket, path](const QByteArray& bytes) {
        socket->write(bytes);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent[path] += bytes.size();
    };
    send(head + body);
    if (!r.endless) {
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
        return;
    }
    // Written as the client takes it, a little ahead.
    const QByteArray filler(64 * 1024, 'x');
    auto* written = new qint64(0);
    QObject::connect(socket, &QObject::destroyed, [written] { delete written; });
    const auto pump = [socket, send, filler, written] {
        // Keeps about 256 KiB queued (4 × 64 KiB); bytesWritten calls it again as the client
        // reads, so a slow client does not make memory grow.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * filler.size()) {
            if (*written >= endlessCap) {
                socket->disconnectFromHost();
                return;
            }
            send(filler);
            *written += filler.size();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}
