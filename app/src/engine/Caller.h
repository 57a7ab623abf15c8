#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "engine/SliceProfile.h"

namespace engine {

// Runs one child process, reads its standard output a line at a time and
// keeps the progress the lines report. Used on the thread that made it.
class Caller {
public:
    Caller();
    virtual ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Starts the profile's program with getCommandParameter(argument);
    // 0 once it runs, -1 when it did not start within 30 s.
    virtual int start(const QString& argument, const SliceProfile& profile);
    // Kills the process and waits until it is gone.
    virtual int terminal();
    virtual int wait();
    virtual int pause();
    virtual int resume();
    // False once the process has ended; otherwise waits up to a second for
    // a line, hands a complete one to parseProgress and gives the progress.
    virtual bool isRunning(float& progress);
    // Ended by itself with exit code 0.
    virtual bool isNormalExit();
    virtual QStringList getCommandParameter(const QString& argument);
    virtual void beginParseProgress();
    virtual void parseProgress(const QByteArray& line);

    // The running (or last) process's id; 0 before a start.
    qint64 processId() const { return m_processId; }

    // For the tests: called with the process id on the starting thread as
    // soon as a process runs (before its first line is read). Returns the
    // previous one; an empty one is none.
    using StartedHook = std::function<void(qint64 processId)>;
    static StartedHook setStartedHook(StartedHook hook);

protected:
    // Starts the program with the arguments; 0 or -1 as start.
    int launch(const QStringList& arguments, const QProcessEnvironment& environment);

    float m_progress = 0.0f;
    std::unique_ptr<QProcess> m_process;
    SliceProfile m_profile;

private:
    static StartedHook& startedHook();

    qint64 m_processId = 0;
};

} // namespace engine
