#pragma once

// A scripted SMTP server of the tests' own on 127.0.0.1, on a thread of its
// own: it answers each command of the feedback mail's dialogue with the
// reply its script gives and keeps every byte it received. Replies may be
// written one byte per segment; the server may fall silent after DATA
// (answering 354, then reading nothing more), which fills the client's
// socket until its writes time out.

#include <QByteArray>
#include <QHash>
#include <QThread>

#include <mutex>

class SmtpPeer {
public:
    struct Script {
        // Replies by step: "greeting", "EHLO", "AUTH", "account", "password",
        // "MAIL", "RCPT", "DATA", "end" (after the end-of-data line), "QUIT",
        // "STARTTLS"; CR LF ends each line.
        QHash<QByteArray, QByteArray> replies;
        bool oneByteSegments = false;
        bool silentAfterData = false;
        // The reply to the end of the data waits for releaseEnd().
        bool holdEnd = false;
    };
    // The default script accepts the whole dialogue.
    static Script accepting();

    explicit SmtpPeer(const Script& script = accepting());
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    quint16 port() const { return m_port; }
    // Every byte received, over all connections. The client under test runs
    // on the test's thread: await what it sends with waitUntil, which keeps
    // that thread's events going.
    QByteArray received() const;
    // Sends the held replies to the end of the data.
    void releaseEnd();
    // How many ends of data were received so far.
    int ends() const;

private:
    class Thread;
    void add(const QByteArray& bytes);

    Script m_script;
    Thread* m_thread;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    int m_ends = 0;
};
