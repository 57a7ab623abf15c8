/*
 * Produces project files for tests by running a Python script once, on first use, and hands out
 * their paths and bytes. Failure shows up as an empty folder name.
 */
#include "ProjectFixtures.h"

#include <memory>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace testproject {

namespace {

// Created on first use and removed with its files when the program ends.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

const std::string& fixtureDir()
{
    static const std::string dir = []() -> std::string {
        // Static, because a local folder would be deleted as soon as the lambda returned its path.
        static QTemporaryDir out;
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty() || !out.isValid()) {
            return std::string();
        }
        QProcess p;
        p.start(python, {QStringLiteral(SV_TEST_DATA_DIR "/../project_fixtures.py"), out.path()});
        // A timeout after 60 seconds, a crash and a nonzero exit code end alike, and the empty
        // result is kept without another try.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            return std::string();
        }
        return out.path().toStdString();
    }();
    return dir;
}

std::string fixture(const std::string& name) { return fixtureDir() + "/" + name; }

QByteArray fixtureBytes(const std::string& name)
{
    QFile f(QString::fromStdString(fixture(name)));
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.readAll();
}

std::string writeScratch(const std::string& name, const QByteArray& bytes)
{
    const std::string path = scratch().path().toStdString() + "/" + name;
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
    return path;
}

} // namespace testproject
