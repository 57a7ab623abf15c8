#include "back/TaskLoadFile.h"
#include "back/TaskSaveFile.h"

#include "EngineFixtures.h"
#include "GraphFixtures.h"
#include "TaskTestKit.h"

#include "engine/SliceMgr.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using graphtest::gm;
using graphtest::startTaskThread;
using graphtest::writeBoxStl;
using tasktest::TaskWatch;

namespace {

// A folder that this process cannot write, named by SV_READONLY_FOLDER.
// Root is not stopped by modes, so for root it is a read-only bind mount in
// a mount namespace of the process's own, which has to be made before any
// thread exists: here, while the program's statics are built. Any other
// user gets the folder with mode 0555 from the parent. The errno of a
// failed set-up, 0 when done or not asked.
const int readOnlyFolderError = [] {
    const char* folder = std::getenv("SV_READONLY_FOLDER");
    if (!folder || ::geteuid() != 0)
        return 0;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return errno;
    return 0;
}();

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A binary STL that says it holds 1000 triangles and holds none.
QString cutShortStl(const QString& dir, const QString& name)
{
    QByteArray bytes(80, ' ');
    const quint32 count = 1000;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    writeBytes(dir + "/" + name, bytes);
    return dir + "/" + name;
}

QImage thumb(QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The lines of progress that name a file (-1: the step of each file).
QStringList fileSteps(const TaskWatch& watch)
{
    return watch.updates().filter(QRegExp("^updated -1 "));
}

bool awaitModels(int n)
{
    return graphtest::waitFor([n] { return gm().getModelCnt() == n; });
}

// The preview size the project header gives for the first picture.
qint32 previewBytes(const QString& project)
{
    const QByteArray b = bytesOf(project);
    if (b.size() < 68)
        return -1;
    qint32 v = 0;
    std::memcpy(&v, b.constData() + 64, 4);
    return v;
}

} // namespace

// Files load by their kind, the suffix compared in lower case: a mesh as
// models, then a project; the progress names each file.
GRAPH_TEST(TaskLoadFile, EachFileByItsKind)
{
    startTaskThread();
    QTemporaryDir dir;
    const QString stl = writeBoxStl(dir.path(), "A.STL", 0, 0, 0, 10, 10, 10);
    TaskLoadFile load;
    TaskSaveFile save;
    TaskWatch watch;

    load.setArgs({stl}, "", false);
    ASSERT_TRUE(watch.run(load));
    EXPECT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(awaitModels(1));
    const QString project = dir.filePath("p.wtp");
    QImage picture = thumb(Qt::red);
    save.setFileName(picture, project, true);
    ASSERT_TRUE(watch.run(save));
    ASSERT_EQ(watch.outcome(), "finished");
    gm().newProj();
    ASSERT_TRUE(awaitModels(0));

    graphtest::SignalLog log(&gm());
    watch.clear();
    load.setArgs({stl, project}, "", false);
    EXPECT_EQ(load.fileList(), (QStringList{stl, project}));
    EXPECT_FALSE(load.isTemp());
    ASSERT_TRUE(watch.run(load));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_EQ(fileSteps(watch), (QStringList{"updated -1 Loading file " + stl, "updated -1 Loading file " + project}));
    ASSERT_TRUE(graphtest::waitFor([&] { return log.count("projLoaded") == 1; }));
    const QStringList seen = log.peek();
    EXPECT_LT(seen.indexOf("modelLoaded"), seen.indexOf("projLoaded")) << seen.join(' ').toStdString();
    EXPECT_EQ(gm().getModelCnt(), 1) << "the project replaced the scene";
    EXPECT_EQ(gm().getProjectName(), project);
}

// A file of no known kind is skipped without a word.
GRAPH_TEST(TaskLoadFile, UnknownKindIsSkipped)
{
    startTaskThread();
    QTemporaryDir dir;
    const QString text = dir.filePath("readme.txt");
    writeBytes(text, "solid box\n");
    TaskLoadFile load;
    TaskWatch watch;
    load.setArgs({text}, "", false);
    ASSERT_TRUE(watch.run(load));
    EXPECT_EQ(watch.lines, (QStringList{"started", "updated -1 Loading file " + text, "finished", "stoped"}));
    EXPECT_EQ(gm().getModelCnt(), 0);
}

// A file that fails does not stop the others; the task's error names every
// failed file with the reader's reason below it.
GRAPH_TEST(TaskLoadFile, FailuresDoNotStopTheList)
{
    startTaskThread();
    QTemporaryDir dir;
    const QString bad1 = cutShortStl(dir.path(), "bad1.stl");
    const QString good = writeBoxStl(dir.path(), "good.stl", 0, 0, 0, 10, 10, 10);
    const QString bad2 = cutShortStl(dir.path(), "bad2.stl");
    TaskLoadFile load;
    TaskWatch watch;
    load.setArgs({bad1, good, bad2}, "", false);
    ASSERT_TRUE(watch.run(load));
    const QString reason = "The file is cut short: it holds 0 of its 1000 triangles.";
    EXPECT_EQ(watch.outcome(), "errored 5 Failed to load file. " + bad1 + "\n" + reason + "\n\nFailed to load file. " +
                                   bad2 + "\n" + reason);
    EXPECT_EQ(fileSteps(watch).size(), 3);
    EXPECT_TRUE(awaitModels(1));
}

// A loaded print file switches the UI to its preview, on the GUI thread,
// one that fails does not.
GRAPH_TEST(TaskLoadFile, PrintFileOpensThePreview)
{
    QTemporaryDir dir;
    const QString svgx = dir.filePath("part.svgx");
    {
        engine::SliceProfile profile = enginetest::engineProfile(dir.filePath("temp"));
        profile.config.layerHeight = 1.0f;
        testing::internal::CaptureStdout();
        const int sliced = Singleton<SliceMgr>::instance()->slice({enginetest::cubeModel()}, profile, QImage(),
                                                                 QImage(), svgx, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(sliced, 0);
    }
    startTaskThread();
    const QString broken = dir.filePath("broken.svgx");
    writeBytes(broken, QByteArray(100, 'x'));
    TaskLoadFile load;
    TaskWatch watch;
    QList<int> modes;
    QObject::connect(&graphtest::ui(), &UiStateMgr::uiModeChanged, [&](int mode, int, QObject* source) {
        modes << mode;
        EXPECT_EQ(source, &load);
    });

    load.setArgs({broken}, "Shown name", true);
    ASSERT_TRUE(watch.run(load));
    EXPECT_EQ(watch.outcome(), "errored 5 Failed to load file. " + broken);
    QCoreApplication::processEvents();
    EXPECT_TRUE(modes.isEmpty());
    EXPECT_EQ(int(graphtest::ui().uiMode()), 0);

    load.setArgs({svgx}, "Shown name", true);
    EXPECT_TRUE(load.isTemp());
    ASSERT_TRUE(watch.run(load));
    EXPECT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(graphtest::waitFor([&] { return !modes.isEmpty(); }));
    EXPECT_EQ(modes, QList<int>{1});
    EXPECT_EQ(int(graphtest::ui().uiMode()), 1);
}

// Save As by the suffix: a mesh, a project with its picture; then the open
// project under its own name. The caller gets the task's previous picture.
GRAPH_TEST(TaskSaveFile, SavesByNameAndKind)
{
    startTaskThread();
    QTemporaryDir dir;
    graphtest::addModels({graphtest::box(10, 0, 0)});
    TaskSaveFile save;
    TaskWatch watch;

    QImage none;
    save.setFileName(none, dir.filePath("x.obj"), true);
    ASSERT_TRUE(watch.run(save));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_EQ(fileSteps(watch), QStringList{"updated -1 Saving file " + dir.filePath("x.obj")});
    EXPECT_TRUE(bytesOf(dir.filePath("x.obj")).contains("\nf ")) << "an OBJ mesh";

    QImage red = thumb(Qt::red);
    save.setFileName(red, dir.filePath("x.wtp"), true);
    EXPECT_TRUE(red.isNull()) << "the task's previous picture (none after a mesh save)";
    EXPECT_EQ(save.thumb().pixelColor(0, 0), QColor(Qt::red));
    ASSERT_TRUE(watch.run(save));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_GE(previewBytes(dir.filePath("x.wtp")), 64 * 48 * 4) << "the picture is in the project";
    ASSERT_TRUE(graphtest::waitFor([&] { return gm().getProjectName() == dir.filePath("x.wtp"); }));
    EXPECT_FALSE(gm().isDirty());

    // An edit, then the open project under its own name.
    graphtest::addModels({graphtest::box(10, 30, 0)});
    ASSERT_TRUE(graphtest::waitFor([&] { return gm().isDirty(); }));
    const QByteArray before = bytesOf(dir.filePath("x.wtp"));
    QImage green = thumb(Qt::green);
    save.setFileName(green, "", false);
    EXPECT_EQ(green.pixelColor(0, 0), QColor(Qt::red));
    watch.clear();
    ASSERT_TRUE(watch.run(save));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_EQ(fileSteps(watch), QStringList{"updated -1 Saving file "});
    EXPECT_NE(bytesOf(dir.filePath("x.wtp")), before);
    EXPECT_TRUE(graphtest::waitFor([&] { return !gm().isDirty(); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"x.obj", "x.wtp"}));
}

// A name that is neither a mesh nor a project this program writes saves
// nothing, and says so: a caller waiting for the save must not take it as
// saved.
GRAPH_TEST(TaskSaveFile, UnwritableKindIsAFailure)
{
    startTaskThread();
    QTemporaryDir dir;
    graphtest::addModels({graphtest::box(10, 0, 0)});
    TaskSaveFile save;
    TaskWatch watch;
    for (const char* name : {"x.qhp", "x.txt", "x"}) {
        SCOPED_TRACE(name);
        QImage picture = thumb(Qt::blue);
        save.setFileName(picture, dir.filePath(name), true);
        ASSERT_TRUE(watch.run(save));
        const QString kind = QString(name) == "x" ? "without a suffix" : "ending in " + QString(name).mid(1);
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + dir.filePath(name) + "\nFiles " + kind +
                                       " cannot be saved: choose a name ending in .wtp, .stl, .obj or .3mf.");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(gm().isDirty());
}

// The save writes the scene of the hand-over; an edit made while it runs
// (a hole or label click stays open during a task) leaves the project
// changed, so closing still asks.
GRAPH_TEST(TaskSaveFile, EditDuringTheSaveKeepsTheProjectChanged)
{
    startTaskThread();
    QTemporaryDir dir;
    graphtest::addModels({graphtest::box(10, 0, 0)});
    TaskSaveFile save;
    TaskWatch watch;
    for (bool editMeanwhile : {true, false}) {
        SCOPED_TRACE(editMeanwhile ? "edited meanwhile" : "not edited");
        ASSERT_TRUE(graphtest::waitFor([&] { return gm().isDirty(); }));
        // The save waits in its first report until the edit is made.
        WaitEvent edited(false);
        const QMetaObject::Connection hold = QObject::connect(
            &save, &TaskBase::updated, &save, [&](const TaskStatus&) { edited.waitTrue(tasktest::kLimitMs); },
            Qt::DirectConnection);
        const int models = gm().getModelCnt();
        QImage picture = thumb(Qt::red);
        save.setFileName(picture, dir.filePath("x.wtp"), true);
        const int stops = watch.stops;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&save));
        if (editMeanwhile)
            graphtest::addModels({graphtest::box(10, 20.0f * models, 40)});
        edited.set(true);
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        QObject::disconnect(hold);
        EXPECT_EQ(watch.outcome(), "finished");
        ASSERT_TRUE(graphtest::waitFor([&] { return gm().getProjectName() == dir.filePath("x.wtp"); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(gm().isDirty(), editMeanwhile);

        // The file holds the scene of the hand-over.
        TaskLoadFile load;
        load.setArgs({dir.filePath("x.wtp")}, "", false);
        ASSERT_TRUE(watch.run(load));
        ASSERT_TRUE(awaitModels(models));
        graphtest::addModels({graphtest::box(10, 20.0f * models, 80)});
    }
}

// Earlier files in the folder, written by a first child.
GRAPH_CHILD_TEST(TaskSaveFileChild, WriteEarlierFiles)
{
    startTaskThread();
    const QString dir = qEnvironmentVariable("SV_SAVE_FOLDER");
    graphtest::addModels({graphtest::box(10, 0, 0)});
    TaskSaveFile save;
    TaskWatch watch;
    for (const char* name : {"x.stl", "x.wtp"}) {
        QImage picture = thumb(Qt::red);
        save.setFileName(picture, dir + "/" + name, true);
        ASSERT_TRUE(watch.run(save));
        ASSERT_EQ(watch.outcome(), "finished");
    }
}

// Saves over them that fail: the folder read-only, or the disk full (a file
// size limit while the save runs).
GRAPH_CHILD_TEST(TaskSaveFileChild, FailToOverwrite)
{
    ASSERT_EQ(readOnlyFolderError, 0) << std::strerror(readOnlyFolderError);
    startTaskThread();
    const QString dir = qEnvironmentVariable("SV_SAVE_FOLDER");
    const bool full = qEnvironmentVariableIsSet("SV_FULL_DISK");
    TaskLoadFile load;
    TaskSaveFile save;
    TaskWatch watch;
    load.setArgs({dir + "/x.wtp"}, "", false);
    ASSERT_TRUE(watch.run(load));
    ASSERT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(graphtest::waitFor([&] { return gm().getProjectName() == dir + "/x.wtp"; }));
    graphtest::addModels({graphtest::box(10, 30, 0)});
    ASSERT_TRUE(graphtest::waitFor([&] { return gm().isDirty(); }));

    struct rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    const struct {
        QString name;
        bool saveAs;
        QString named;
    } cases[] = {{dir + "/x.stl", true, dir + "/x.stl"}, {dir + "/x.wtp", true, dir + "/x.wtp"},
                 {"", false, dir + "/x.wtp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QImage picture = thumb(Qt::green);
        save.setFileName(picture, c.name, c.saveAs);
        const int stops = watch.stops;
        if (full) {
            struct rlimit small = unlimited;
            small.rlim_cur = 200;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&save));
        Singleton<TaskMgr>::instance()->waitTask(ULONG_MAX);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        // The failed step's own error says why.
        const QString reason = full ? "The file is larger than the disk or the system allows."
                               : ::geteuid() == 0 ? "No permission to write in the folder: it is read-only."
                                                  : "No permission to write in the folder.";
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + c.named + "\n" + reason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(gm().isDirty());
    }
}

TEST(TaskSaveFile, FailedSavesKeepTheEarlierFiles)
{
    for (const char* failure : {"read-only folder", "full disk"}) {
        SCOPED_TRACE(failure);
        const bool readOnly = QByteArray(failure) == "read-only folder";
        QTemporaryDir dir;
        auto inFolder = [&](StartupChild& child) { child.setEnv("SV_SAVE_FOLDER", dir.path()); };
        ASSERT_TRUE(runGraphChild("TaskSaveFileChild.WriteEarlierFiles", inFolder));
        const QByteArray stl = bytesOf(dir.filePath("x.stl"));
        const QByteArray project = bytesOf(dir.filePath("x.wtp"));
        ASSERT_FALSE(stl.isEmpty());
        ASSERT_FALSE(project.isEmpty());
        if (readOnly && ::geteuid() != 0)
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        EXPECT_TRUE(runGraphChild("TaskSaveFileChild.FailToOverwrite", [&](StartupChild& child) {
            inFolder(child);
            child.setEnv(readOnly ? "SV_READONLY_FOLDER" : "SV_FULL_DISK", dir.path());
        }));
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        EXPECT_EQ(bytesOf(dir.filePath("x.stl")), stl);
        EXPECT_EQ(bytesOf(dir.filePath("x.wtp")), project);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"x.stl", "x.wtp"}))
            << "no temporary left";
    }
}
