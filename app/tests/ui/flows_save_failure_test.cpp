#include "flows/LoadDlgMgr.h"
#include "flows/SliceDlgAid.h"

#include "FlowTest.h"
#include "ReadOnlyFolder.h"

#include <QDir>
#include <QSignalSpy>

#include <cstring>
#include <functional>
#include <signal.h>
#include <sys/resource.h>

using flowtest::gm;
using tasktest::TaskWatch;

namespace {

LoadDlgMgr& files() { return *Singleton<LoadDlgMgr>::instance(); }

// The earlier files a failed save must leave as they were.
const char* const earlierFiles[] = {"earlier.stl", "earlier.obj", "earlier.3mf", "earlier.wtp", "earlier.svgx"};

QByteArray earlierBytes(const QString& name) { return "earlier contents of " + name.toUtf8(); }

QStringList listing(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A file size limit that makes every write of more than a few bytes fail,
// as a full disk does, for as long as it stands.
class FullDisk {
public:
    FullDisk()
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_unlimited);
    }
    ~FullDisk() { off(); }
    void on()
    {
        struct rlimit limit = m_unlimited;
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    void off() { ::setrlimit(RLIMIT_FSIZE, &m_unlimited); }

private:
    struct rlimit m_unlimited {};
};

// The disk is full while each task runs, from its start on the task thread
// to its end there.
class FullDuringTasks {
public:
    explicit FullDuringTasks(FullDisk& disk)
    {
        TaskMgr* tasks = Singleton<TaskMgr>::instance();
        m_on = QObject::connect(tasks, &TaskMgr::taskStarted, tasks, [&disk](TaskBase*) { disk.on(); },
                                Qt::DirectConnection);
        m_off = QObject::connect(tasks, &TaskMgr::taskStoped, tasks, [&disk](TaskBase*) { disk.off(); },
                                 Qt::DirectConnection);
    }
    ~FullDuringTasks()
    {
        QObject::disconnect(m_on);
        QObject::disconnect(m_off);
    }

private:
    QMetaObject::Connection m_on;
    QMetaObject::Connection m_off;
};

} // namespace

// The project the failing saves start from, made in a folder that can be
// written.
SCENE_CHILD_TEST(FailedSavesChild, MakeProject)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const QString dir = qEnvironmentVariable("SV_SAVE_FOLDER");
    scenetest::addModels({scenetest::box(10, -5, -5, "saved")});
    TaskWatch watch;
    FileAnswers dialogs;
    MsgAnswers boxes;
    dialogs.save(dir + "/x.wtp");
    files().saveFileAs();
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(watch.outcome(), "finished");
}

// Every save over an earlier file fails and says so with the path; the
// earlier file stays byte for byte, nothing is left beside it, the scene
// stays unsaved, and a load waiting for the save does not start. An export
// over an earlier slice file fails the same way.
SCENE_CHILD_TEST(FailedSavesChild, Run)
{
    ASSERT_EQ(readOnlyFolderError, 0) << std::strerror(readOnlyFolderError);
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const QString dir = qEnvironmentVariable("SV_SAVE_FOLDER");
    const bool full = qEnvironmentVariableIsSet("SV_FULL_DISK");
    const QString project = dir + "/x.wtp";
    const QByteArray projectBytes = flowtest::bytesOf(project);
    ASSERT_FALSE(projectBytes.isEmpty());
    TaskWatch watch;
    MsgAnswers quiet;
    ASSERT_TRUE(files().loadFile(project));
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(watch.outcome(), "finished");
    ASSERT_EQ(gm().getProjectName(), project);
    scenetest::addModels({scenetest::box(8, 20, 20, "added")});
    ASSERT_TRUE(gm().isDirty());
    const QStringList before = listing(dir);
    // The failed step's error, below the path.
    const QString why = "\n" + QString(full                 ? "The file is larger than the disk or the system allows."
                                        : ::geteuid() == 0 ? "No permission to write in the folder: it is read-only."
                                                           : "No permission to write in the folder.");

    FullDisk disk;
    std::unique_ptr<FullDuringTasks> fullTasks;
    if (full)
        fullTasks = std::make_unique<FullDuringTasks>(disk);
    int stops = 1;
    const auto unchanged = [&] {
        for (const char* name : earlierFiles)
            EXPECT_EQ(flowtest::bytesOf(dir + "/" + name), earlierBytes(name)) << name;
        EXPECT_EQ(flowtest::bytesOf(project), projectBytes);
        EXPECT_EQ(listing(dir), before) << "nothing left beside the files";
        EXPECT_TRUE(gm().isDirty()) << "still unsaved";
    };

    // Save As over each kind.
    for (const char* name : {"earlier.stl", "earlier.obj", "earlier.3mf", "earlier.wtp"}) {
        SCOPED_TRACE(name);
        FileAnswers dialogs;
        dialogs.save(dir + "/" + name);
        files().saveFileAs();
        ASSERT_TRUE(watch.awaitStops(++stops));
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + dir + "/" + name + why);
        unchanged();
    }
    {
        SCOPED_TRACE("save under the project's own name");
        EXPECT_TRUE(files().saveProj());
        ASSERT_TRUE(watch.awaitStops(++stops));
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + project + why);
        unchanged();
    }
    QSignalSpy loaded(&files(), &LoadDlgMgr::fileLoaded);
    {
        SCOPED_TRACE("a load that asked to save first");
        MsgAnswers boxes({0});
        EXPECT_FALSE(files().loadFile(project));
        EXPECT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(watch.stops, ++stops) << "only the save ran";
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + project + why);
        EXPECT_EQ(loaded.count(), 0);
        unchanged();
    }
    {
        SCOPED_TRACE("a never-saved project saved first under a new name");
        gm().newProj();
        scenetest::addModels({scenetest::box(8, 20, 20, "new")});
        FileAnswers dialogs;
        dialogs.save(dir + "/new");
        MsgAnswers boxes({0});
        EXPECT_FALSE(files().loadFile(project));
        EXPECT_EQ(dialogs.saveRequests().size(), 1);
        EXPECT_EQ(watch.stops, ++stops);
        EXPECT_EQ(watch.outcome(), "errored 7 Failed to save file. " + dir + "/new.wtp" + why);
        EXPECT_EQ(loaded.count(), 0);
        unchanged();
    }

    // The export of a slice over an earlier slice file, and to a new name.
    fullTasks.reset();
    SliceDlgAid& aid = *Singleton<SliceDlgAid>::instance();
    engine::SliceProfile profile;
    ASSERT_TRUE(aid.getBaseProfile(profile));
    ASSERT_TRUE(aid.doSlice(profile, {}, "job"));
    ASSERT_TRUE(watch.awaitStops(++stops));
    ASSERT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(flowtest::waitFor([&] { return aid.isTmpSliceFileValid(); }));
    const QString earlier = dir + "/earlier.svgx";
    const QString fresh = dir + "/fresh.svgx";
    const QString removeText = "Failed to remove file " + earlier + ". Try again with a different file name.";
    const struct {
        QString path;
        QString text;
    } exports[] = {
        {earlier, full ? "Failed to export file " + earlier + ". Try again with a different file name." : removeText},
        {fresh, "Failed to export file " + fresh + ". Try again with a different file name."},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.path.toStdString());
        FileAnswers dialogs;
        dialogs.save(e.path);
        // A read-only folder is found out by the name's check, and is said
        // as a warning there; the copy's failure in an error box.
        MsgAnswers boxes;
        if (full)
            disk.on();
        aid.exportTmpSliceFile("job");
        disk.off();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Error");
        EXPECT_EQ(boxes.boxes()[0].text, e.text);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        unchanged();
    }
    EXPECT_TRUE(aid.isTmpSliceFileValid()) << "the slice is kept for another try";
}

TEST(FailedSaves, KeepTheEarlierFiles)
{
    for (const char* failure : {"read-only folder", "full disk"}) {
        SCOPED_TRACE(failure);
        StartupChild child;
        const QString dir = child.root() + "/save";
        ASSERT_TRUE(QDir().mkpath(dir));
        for (const char* name : earlierFiles)
            ASSERT_TRUE(flowtest::writeBytes(dir + "/" + name, earlierBytes(name)));
        {
            StartupChild maker;
            maker.setEnv("SV_SAVE_FOLDER", dir);
            ASSERT_TRUE(runSceneChild(maker, "FailedSavesChild.MakeProject"));
        }
        const QByteArray project = flowtest::bytesOf(dir + "/x.wtp");
        ASSERT_FALSE(project.isEmpty());
        child.setEnv("SV_SAVE_FOLDER", dir);
        if (QByteArray(failure) == "read-only folder")
            makeReadOnly(child, dir);
        else
            child.setEnv("SV_FULL_DISK", "1");
        EXPECT_TRUE(runSceneChild(child, "FailedSavesChild.Run"));
        makeWritable(dir);
        for (const char* name : earlierFiles)
            EXPECT_EQ(flowtest::bytesOf(dir + "/" + name), earlierBytes(name)) << name;
        EXPECT_EQ(flowtest::bytesOf(dir + "/x.wtp"), project);
    }
}
