#include "engine/Caller.h"

namespace engine {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kLineWaitMs = 1000;
// A killed process is gone at once; this only bounds a process stuck in the
// kernel.
constexpr int kKillWaitMs = 30000;

} // namespace

Caller::Caller() : m_process(std::make_unique<QProcess>()) {}

Caller::~Caller()
{
    terminal();
}

int Caller::start(const QString& argument, const SliceProfile& profile)
{
    m_profile = profile;
    return launch(getCommandParameter(argument), QProcessEnvironment::systemEnvironment());
}

int Caller::launch(const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process->setProgram(m_profile.exePath);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(environment);
    // Only standard output is read; error output goes where ours goes, so
    // that a chatty child can never fill a pipe nobody empties.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
        return -1;
    }
    m_processId = m_process->processId();
    if (const StartedHook& hook = startedHook()) {
        hook(m_processId);
    }
    beginParseProgress();
    return 0;
}

Caller::StartedHook& Caller::startedHook()
{
    static StartedHook hook;
    return hook;
}

Caller::StartedHook Caller::setStartedHook(StartedHook hook)
{
    StartedHook previous = std::move(startedHook());
    startedHook() = std::move(hook);
    return previous;
}

int Caller::terminal()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
    return 0;
}

int Caller::wait()
{
    m_process->waitForFinished(-1);
    return 0;
}

int Caller::pause()
{
    return 0;
}

int Caller::resume()
{
    return 0;
}

bool Caller::isRunning(float& progress)
{
    if (m_process->state() != QProcess::Running) {
        return false;
    }
    if (!m_process->canReadLine()) {
        m_process->waitForReadyRead(kLineWaitMs);
    }
    // A line still being written is left for the next poll: its first half
    // would read as another line.
    if (m_process->canReadLine()) {
        parseProgress(m_process->readLine());
    }
    progress = m_progress;
    return true;
}

bool Caller::isNormalExit()
{
    return m_processId != 0 && m_process->state() == QProcess::NotRunning &&
           m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

QStringList Caller::getCommandParameter(const QString& argument)
{
    return {argument};
}

void Caller::beginParseProgress()
{
    m_progress = 0.0f;
}

void Caller::parseProgress(const QByteArray&) {}

} // namespace engine
