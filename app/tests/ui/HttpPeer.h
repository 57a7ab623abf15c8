#pragma once

// A small HTTP server of the tests' own on 127.0.0.1, on a thread of its
// own, standing in for one server base of the online services. Each path
// answers as its route says: a status, a body (or a generated body of a
// given size), a delay, or silence (the request is held unanswered until
// release() or the end of the peer), or an endless body (the body, then
// filler for as long as the client reads, up to a cap that ends the peer's
// part by itself). Unknown paths answer 404. Every answer closes its
// connection.
//
//   HttpPeer peer;
//   peer.route(peer.path("hello"), {200, "hello"});
//   peer.route(peer.path("appInfo"), HttpPeer::held());
//   ... cfg.primaryBase = peer.base(); ...
//   ASSERT_TRUE(peer.awaitHits(peer.path("appInfo"), 1));

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>

class QTcpServer;
class QTcpSocket;

class HttpPeer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        qint64 size = -1;     // >= 0: a body of this many bytes instead
        int delayMs = 0;      // before answering
        bool silent = false;  // held unanswered
        bool declareLength = true; // false: no Content-Length, the end closes
        bool endless = false; // the body, then 'x' until the client goes (no length)
    };
    static Route endlessBody(const QByteArray& head = {})
    {
        Route r;
        r.body = head;
        r.endless = true;
        r.declareLength = false;
        return r;
    }
    // The most one endless answer sends.
    static constexpr qint64 endlessCap = qint64(4) << 30;
    static Route held()
    {
        Route r;
        r.silent = true;
        return r;
    }

    HttpPeer();
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;
    // The server base: url of "/3dapp/public/Sorrelvaunt/".
    QString base() const { return url(path("")); }
    // The absolute path of a file below the base.
    static QString path(const QString& name) { return "/3dapp/public/Sorrelvaunt/" + name; }

    void route(const QString& path, const Route& r);
    // Answers the held requests of the path with its route as it is now.
    void release(const QString& path);
    // Requests that reached the path so far.
    int hits(const QString& path) const;
    // Waits until the path had n requests; false after the limit.
    bool awaitHits(const QString& path, int n, int ms = 30000) const;
    // Every path asked, in order.
    QStringList requests() const;
    // Bytes handed to the connections of the path's answers so far.
    qint64 sent(const QString& path) const;

private:
    class Thread;
    void onRequest(QTcpSocket* socket, const QString& path);
    void answer(QTcpSocket* socket, const QString& path, const Route& r);

    Thread* m_thread;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_hits;
    QHash<QString, qint64> m_sent;
    QStringList m_requests;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held; // peer thread only
};
