#pragma once

#include <QString>
#include <QThread>

// One test request of the server base choice: a GET of base + "hello" on a
// thread of its own, with the hello time limit (10000 ms). The reply body is
// never used: any answer without an error counts. Ends at once when told to
// exit (QThread::exit) or at the program's exit.
class SpeedTestThd : public QThread {
    Q_OBJECT
public:
    explicit SpeedTestThd(const QString& base);

    QString base() const { return m_base; }
    QString testUrl() const { return m_testUrl; }

signals:
    // The tested base when it answered, "" when not; emitted once per run.
    void testFinished(QString base);

protected:
    void run() override;

private:
    QString m_base;
    QString m_testUrl;
};
