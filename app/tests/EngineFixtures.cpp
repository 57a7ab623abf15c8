#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QXmlStreamReader>

#include <zrmesh/SlcData.h>

#include "TestApp.h"
#include "TestMeshes.h"
#include "graph/RenderSlcData.h"
#include "graph/SlcModel.h"
#include "graph/Support.h"

namespace enginetest {

bool glApplication()
{
    // Qt picks the platform when the application is constructed, so the variable has to be set
    // before testApp(). A platform already named in the environment is kept.
    const bool fresh = !QCoreApplication::instance();
    if (fresh && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    testApp();
    // A fresh application counts as usable even without a display; ENGINE_NEEDS_GL then fails on
    // the missing context instead of starting a child.
    return fresh || QGuiApplication::platformName() == QLatin1String("xcb");
}

bool runCaseAlone(std::string& output)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter is the exact Suite.Name, so one case runs. The child has no application yet, so
    // glApplication returns true there and it starts no further child.
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=") + filter});
    // The time limit only keeps a hung child from hanging the run.
    if (!child.waitForFinished(600000)) {
        // A killed child ends as CrashExit, so the result below is false, while the output so far
        // still reaches the caller.
        child.kill();
        child.waitForFinished(-1);
    }
    const QByteArray said = child.readAll();
    output = said.toStdString();
    // Exit code 0 is not enough: a skipped case also exits with 0, but its summary counts 0 tests
    // as passed.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && said.contains("[  PASSED  ] 1 test");
}

graph::MeshModelPtr cubeModel(float edge, float x, float y, const std::string& name)
{
    auto model = std::make_shared<graph::MeshModel>(
        testmesh::box(zrmesh::Vector3(x, y, 0), zrmesh::Vector3(x + edge, y + edge, edge)));
    model->setName(name);
    return model;
}

graph::SupportPtr supportOf(const std::vector<support::SupportMeshType>& kinds)
{
    std::vector<support::MeshTypeInfo> pieces;
    for (size_t i = 0; i < kinds.size(); ++i) {
        support::MeshTypeInfo piece;
        piece.type = kinds[i];
        piece.mesh = testmesh::box(zrmesh::Vector3(-0.5f, -0.5f, 0), zrmesh::Vector3(0.5f, 0.5f, 1));
        // The pieces are 1 wide and stand 2 apart along x: three kinds give centres at x = 2, 4
        // and 6, with a gap of 1 between neighbours.
        piece.matrix = translation(2.0f + 2.0f * static_cast<float>(i), 2.0f, 0);
        pieces.push_back(piece);
    }
    auto s = std::make_shared<graph::Support>();
    s->convertMeshInfo(pieces);
    return s;
}

graph::ModelPtr contourModel(int layers)
{
    auto data = std::make_shared<zrmesh::slc_data_t>();
    data->firstZ = 0.1f;
    data->layerThickness = 0.1f;
    // The first point is repeated at the end to close the 5 by 5 outline.
    const zrmesh::slc_contour_t square = {{20, 20}, {25, 20}, {25, 25}, {20, 25}, {20, 20}};
    data->layers.assign(static_cast<size_t>(layers), zrmesh::slc_layer_t{square});
    auto model = std::make_shared<graph::SlcModel>();
    model->setData(std::make_shared<graph::RenderSlcData>(data));
    return model;
}

engine::SliceProfile engineProfile(const QString& tempDir)
{
    engine::SliceProfile profile;
    profile.exePath = QStringLiteral(SV_BIN_DIR "/zrslicer-dlp");
    profile.appDir = QStringLiteral(SV_BIN_DIR);
    profile.configPath = QStringLiteral(SV_BIN_DIR "/default-dlp.cfg");
    profile.tempDir = tempDir;
    profile.sizeX = 192.0f;
    profile.sizeY = 120.0f;
    profile.sizeZ = 200.0f;
    profile.materialName = QStringLiteral("Test Resin");
    profile.config.layerHeight = 0.05f;
    profile.config.raft.enable = false;
    profile.config.raftName.enable = false;
    return profile;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that can't be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

QStringList entries(const QString& folder)
{
    // Hidden names are included, so a stray dot file shows up too. QDir's default order ignores
    // case; the sort below is case-sensitive, putting "B" before "a".
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

QStringList tempEntries(const QString& folder)
{
    QStringList names;
    for (const QString& name : entries(folder)) {
        if (name.startsWith(QLatin1String("ZRTemp"))) {
            names << name;
        }
    }
    return names;
}

quint32 u32At(const QByteArray& bytes, int offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) {
        // Goes from the highest byte down: 01 02 00 00 gives 0x0201 = 513. Without the quint8 cast
        // a byte from 0x80 up could extend its sign over the higher bits. The caller must ensure
        // that four bytes exist from the offset on.
        v = (v << 8) | static_cast<quint8>(bytes.at(offset + i));
    }
    return v;
}

QString xmlAttribute(const QByteArray& xml, const QString& element, const QString& attribute)
{
    QXmlStreamReader reader(xml);
    // atEnd() also turns true on a parse error, so malformed text ends the loop. A missing element
    // and a missing attribute both give an empty string.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element) {
            return reader.attributes().value(attribute).toString();
        }
    }
    return QString();
}

std::vector<int> processesNaming(const QString& text)
{
    std::vector<int> ids;
    // The arguments in cmdline are separated by zero bytes, so the text must lie within a single
    // argument. The calling process is not left out if its own command line holds the text.
    const QByteArray needle = QFile::encodeName(text);
    DIR* proc = opendir("/proc");
    if (!proc) {
        return ids;
    }
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for names such as "self" or "meminfo", which drops everything but the
        // process folders.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        // A process may end while it is looked at: its command line then
        // reads as empty (a stream would throw from its read).
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry->d_name));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle)) {
            ids.push_back(pid);
        }
    }
    closedir(proc);
    return ids;
}

QString blockingEngine(const QString& folder)
{
    const QString script = folder + QStringLiteral("/blocking-engine.sh");
    // read blocks as long as standard input stays open and silent. It is built into the shell, so
    // killing the script leaves no helper process such as sleep behind; end of input would also
    // end the loop.
    writeBytes(script, "#!/bin/sh\necho 'progress: 0.1'\nwhile read line; do :; done\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The thread starts inside the initializer list and uses the mutex, the condition and the flag at
// once, so m_thread must stay the last member declared.
KillGuard::KillGuard(const QString& text, int seconds)
    : m_thread([this, text, seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          // The predicate is checked before the first wait too, so a guard destroyed before the
          // thread gets here is noticed. The result is false only when the time ran out with
          // m_finished still unset.
          if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
              for (int pid : processesNaming(text)) {
                  kill(pid, SIGKILL);
              }
          }
      })
{
}

KillGuard::~KillGuard()
{
    {
        // The lock must be released before join(): the thread needs the mutex to return from its
        // wait, and would otherwise never end.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

} // namespace enginetest
