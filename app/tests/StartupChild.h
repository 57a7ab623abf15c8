#pragma once

// Start-up cases: the program's singletons live for the process, so every
// case that depends on how they are first built runs in a fresh child, a
// copy of this very test program started with one case as its filter.
//
//   CHILD_TEST(PathChild, FirstStart) { ... }      // runs only as a child
//
//   TEST(PathMgr, FirstStart) {
//       StartupChild child;                          // HOME, TMPDIR, XDG_RUNTIME_DIR
//       ... write fixtures under child.home() ...    // in a fresh temporary folder
//       child.setEnv("LC_ALL", "fr_CA.UTF-8");       // C.UTF-8 unless set
//       ASSERT_TRUE(child.run("PathChild.FirstStart"));
//       ... read child.resultFile() and the folders ...
//   }
//
// The child runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set
// for it, with its QApplication made before the case starts; it sees the parent's other variables (DISPLAY, sanitizer options).
// A child case reports through its own assertions (a failure fails run(),
// which then shows the child's output) and through resultFile().

#include "TestApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

// A child case starts with the test program's application object made.
class StartupChildCase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(testApp(), nullptr); }
};

// A case that GoogleTest keeps disabled in every ordinary run; StartupChild
// asks for it by its name without the prefix. Built as TEST_F is, on the
// fixture above, under a suite name of its own.
#define CHILD_TEST(suite, name)                                                                                 \
    GTEST_TEST_(suite, DISABLED_##name, StartupChildCase, ::testing::internal::GetTypeId<StartupChildCase>())

namespace startupchild {

// A child ends as soon as its result is printed. Its application object
// lives to the end, and the exit-time teardown of Qt's and the drivers'
// threads around a live one (the X connection, D-Bus, GL) now and then
// never returns, which would fail a case that passed.
class EndsAfterItsResult : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::_exit(unit.Passed() ? 0 : 1);
    }
};

// A child that crashes leaves its stack in its output, which is all its
// parent shows. The sanitizers report crashes better themselves.
inline void reportCrash(int signal)
{
    static const char kCrashed[] = "\nthe child crashed; its stack:\n";
    // A child stopped at its time limit shows where its main thread waited.
    static const char kStopped[] = "\nthe child was stopped; its main thread's stack:\n";
    [[maybe_unused]] const ssize_t written = signal == SIGTERM
                                                 ? ::write(STDERR_FILENO, kStopped, sizeof kStopped - 1)
                                                 : ::write(STDERR_FILENO, kCrashed, sizeof kCrashed - 1);
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

inline const bool endsAfterItsResult = [] {
    if (qEnvironmentVariableIsEmpty("SV_CHILD_RESULT"))
        return false;
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndsAfterItsResult);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The first call loads the unwinder, which a crashed process may not.
    void* frame[1];
    ::backtrace(frame, 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTERM})
        std::signal(signal, reportCrash);
#endif
    return true;
}();

} // namespace startupchild

class StartupChild {
public:
    StartupChild()
    {
        testApp();
        const QString r = dir.path();
        made = dir.isValid() && QDir(r).mkpath("home") && QDir(r).mkpath("tmp") && QDir(r).mkpath("run") &&
               ::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0;
        env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "QT_QPA_PLATFORM"})
            env.remove(v);
        env.insert("HOME", home());
        env.insert("TMPDIR", tmp());
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SV_CHILD_RESULT", resultFile());
    }

    QString root() const { return dir.path(); }
    QString home() const { return dir.path() + "/home"; }
    QString tmp() const { return dir.path() + "/tmp"; }
    QString runtime() const { return dir.path() + "/run"; }
    // A file the child may write its findings to (an INI file, for example).
    QString resultFile() const { return dir.path() + "/result"; }

    void setEnv(const QString& name, const QString& value) { env.insert(name, value); }
    // Starts the child through this command, which gets the child's command
    // line as its arguments (an X server of the child's own, for example).
    void setLauncher(const QStringList& command) { launcher = command; }
    bool hasLauncher() const { return !launcher.isEmpty(); }
    void unsetEnv(const QString& name) { env.remove(name); }

    // Runs CHILD_TEST "Suite.Name" and waits for it; true when it passed.
    ::testing::AssertionResult run(const QString& childCase, int timeoutMs = 120000)
    {
        if (!made)
            return ::testing::AssertionFailure() << "cannot make the child's folders under " << root().toStdString();
        const int dot = childCase.indexOf('.');
        const QString filter = childCase.left(dot + 1) + "DISABLED_" + childCase.mid(dot + 1);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = launcher;
        args << QFile::symLinkTarget("/proc/self/exe") << "--gtest_also_run_disabled_tests"
             << "--gtest_filter=" + filter;
        p.start(args.takeFirst(), args);
        // The time limit only keeps a hung child from hanging the suite.
        if (!p.waitForFinished(timeoutMs)) {
            // Asked first, so that a launcher stops what it started.
            p.terminate();
            if (!p.waitForFinished(15000)) {
                p.kill();
                p.waitForFinished(-1);
            }
            out = p.readAll();
            return ::testing::AssertionFailure() << childCase.toStdString() << " did not finish:\n" << out.constData();
        }
        out = p.readAll();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !out.contains("[  PASSED  ] 1 test"))
            return ::testing::AssertionFailure() << childCase.toStdString() << " failed:\n" << out.constData();
        return ::testing::AssertionSuccess();
    }
    const QByteArray& output() const { return out; }

    // In the child: the result file its parent reads.
    static QString childResultFile() { return qEnvironmentVariable("SV_CHILD_RESULT"); }

private:
    QTemporaryDir dir;
    bool made = false;
    QProcessEnvironment env;
    QStringList launcher;
    QByteArray out;
};
