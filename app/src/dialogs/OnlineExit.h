#pragma once

#include <QObject>

#include <atomic>

// The program's exit as the online services see it. Once requested (by the
// update worker's or the advertisement thread's exit), every wait of theirs
// ends at once: the reply being awaited is aborted, the server base choice
// gives up (every URL becomes "error") and no request is sent any more.
// This is what lets the main window's close wait for those threads with
// its short limits. It is never withdrawn.
class OnlineExit : public QObject {
    Q_OBJECT
public:
    // Made on first use; never destroyed.
    static OnlineExit* instance();
    // Any thread.
    static void request();
    static bool isRequested();

signals:
    // Emitted once, on the thread that asked; a local event loop connects it
    // to its quit (queued to the loop's thread) before it tests isRequested.
    void requested();

private:
    std::atomic<bool> m_requested{false};
};
