// The messages that say why, met as a person meets them in the whole
// program: files that cannot be loaded (chosen together, each named with
// its reason), saves that fail on a full disk, in a read-only folder or in
// a folder that went away (the earlier file unchanged), a repair that says
// what it mended with the model list naming the problem first, and the
// temporaries of killed saves that the start and the next save remove.

#include "EndedProcess.h"
#include "OpenBoxStl.h"
#include "ReadOnlyFolder.h"
#include "WalkKit.h"

#include "dialogs/FileItemWgt.h"
#include "dialogs/FileListDlg.h"
#include "kit/FileDlg.h"

#include <zrmesh/SaveFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace programtest;

namespace {

// A small file system of its own over SV_FULL_TMPFS, in a mount namespace
// of this child's, made before any thread exists: while the statics are
// built. Its errno when that failed, 0 when done or not asked.
const int fullDiskError = [] {
    const char* folder = std::getenv("SV_FULL_TMPFS");
    if (!folder)
        return 0;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder, "tmpfs", 0, "size=64k") != 0)
        return errno;
    return 0;
}();

// Whether this process may mount a file system in a namespace of its own;
// tried in a child, so nothing here changes.
bool canMount()
{
    const pid_t child = ::fork();
    if (child == 0) {
        char dir[] = "/tmp/sv-mount-XXXXXX";
        const bool ok = ::mkdtemp(dir) && ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        ::mount("tmpfs", dir, "tmpfs", 0, "size=16k") == 0;
        ::umount(dir);
        ::rmdir(dir);
        ::_exit(ok ? 0 : 1);
    }
    int status = 1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList hiddenAndAll(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}


// The tag this machine's saves put in their temporaries' names.
QString hostTag(const QString& dir)
{
    const zrmesh::SaveFile probe(QFile::encodeName(dir + "/probe").toStdString());
    const QString name = QFileInfo(QString::fromStdString(probe.tempPath())).fileName();
    return name.section('-', 1).left(8);
}

const QString kCut = "The file is cut short: it holds 12 of its 100 triangles.";

// Answers every box as a person who keeps the window (No to a save
// question, OK to the rest) and pictures the next box when shot names it.
std::function<int(MsgDlg&)> answerPicturing(QString& shot)
{
    return [&shot](MsgDlg& box) {
        if (!shot.isEmpty())
            walk::shotOfBox(box, shot);
        shot.clear();
        return box.buttonTexts().size() == 3 ? 1 : 2;
    };
}

// The folder of a case's files, in the child's own.
QString casesFolder(StartupChild& child)
{
    const QString dir = child.root() + "/cases";
    QDir().mkpath(dir);
    child.setEnv("SV_CASES", dir);
    return dir;
}

} // namespace

// Four damaged meshes chosen together, a damaged 3MF package, a project
// cut short: one box each time, every file named with its reason below it,
// and the scene as it was.
PROGRAM_CHILD_TEST(ProgramChild, LoadFailuresSayWhy)
{
    const QString dir = qEnvironmentVariable("SV_CASES");
    const QStringList meshes{dir + "/notes.stl", dir + "/empty.stl", dir + "/facet.stl", dir + "/cut.stl"};
    ProgramRun run;
    run.args = QStringList{archPath()};
    QString shot;
    run.answer = answerPicturing(shot);
    QList<QStringList> opens{meshes, {dir + "/damaged.3mf"}, {dir + "/short.wtp"}};
    run.hooks.open = [&](const FileDlg::Request&) { return opens.isEmpty() ? QStringList() : opens.takeFirst(); };
    run.hooks.save = [&](const FileDlg::Request&) { return FileDlg::SaveAnswer{dir + "/whole.wtp", QString()}; };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
        run.boxes.clear();
        shot = "load-failed";
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(34)));
        ASSERT_TRUE(walk::waitFor([&] { return run.boxes.size() == 1 && idle(); }));
        EXPECT_EQ(run.boxes[0], "Error|Failed to load file. " + meshes[0] +
                                    "\nThe file is no STL file: it holds text that is not ASCII STL (which begins "
                                    "with \"solid\" and then \"facet\").\n\nFailed to load file. " +
                                    meshes[1] + "\nThe file is empty.\n\nFailed to load file. " + meshes[2] +
                                    "\nLine 2: the facet holds 2 vertex lines, not 3.\n\nFailed to load file. " +
                                    meshes[3] + "\n" + kCut);
        EXPECT_EQ(modelCount(), 1);

        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(34)));
        ASSERT_TRUE(walk::waitFor([&] { return run.boxes.size() == 2 && idle(); }));
        EXPECT_TRUE(run.boxes[1].startsWith("Error|Failed to load file. " + dir +
                                            "/damaged.3mf\nThe file is no 3MF package, or the package is damaged"))
            << run.boxes[1].toStdString();
        EXPECT_EQ(modelCount(), 1);

        // A project saved whole, then cut short after its header: the scene
        // it would have replaced stays.
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(35)));
        ASSERT_TRUE(walk::waitFor([] { return idle() && !Singleton<GraphMgr>::instance()->isDirty(); }));
        ASSERT_EQ(run.boxes.size(), 2) << run.boxes.join("\n").toStdString();
        ASSERT_TRUE(writeBytes(dir + "/short.wtp", bytesOf(dir + "/whole.wtp").left(66)));
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(34)));
        ASSERT_TRUE(walk::waitFor([&] { return run.boxes.size() == 3 && idle(); }));
        EXPECT_TRUE(run.boxes[2].startsWith("Error|Failed to load file. " + dir +
                                            "/short.wtp\nThe project file ends inside "))
            << run.boxes[2].toStdString();
        EXPECT_EQ(modelCount(), 1);
        EXPECT_EQ(Singleton<GraphMgr>::instance()->getProjectName(), dir + "/whole.wtp");
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(MessagesWalk, LoadFailuresSayWhy)
{
    StartupChild child;
    const QString dir = casesFolder(child);
    ASSERT_TRUE(writeBytes(dir + "/notes.stl", "Case 2041, lower arch: scan again on Monday.\n"
                                               "This is a note, not a mesh.\n" +
                                                   QByteArray(200, '.')));
    ASSERT_TRUE(writeBytes(dir + "/empty.stl", ""));
    ASSERT_TRUE(writeBytes(dir + "/facet.stl", "solid x\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n"
                                               "  vertex 1 0 0\n endloop\nendfacet\nendsolid x\n"));
    QByteArray cut = openBoxStl().left(84);
    const quint32 hundred = 100;
    cut.replace(80, 4, QByteArray(reinterpret_cast<const char*>(&hundred), 4));
    for (int i = 0; i < 12; ++i)
        cut += openBoxStl().mid(84, 50);
    ASSERT_TRUE(writeBytes(dir + "/cut.stl", cut));
    ASSERT_TRUE(writeBytes(dir + "/damaged.3mf", "PK\x03\x04" + QByteArray(300, '\x17')));
    EXPECT_TRUE(walk::run(child, "ProgramChild.LoadFailuresSayWhy"));
}

// Save As over an earlier file where it cannot be written: the path and
// the reason in one box, the earlier file as it was, nothing left beside it.
PROGRAM_CHILD_TEST(ProgramChild, SaveFailuresSayWhy)
{
    ASSERT_EQ(readOnlyFolderError, 0) << std::strerror(readOnlyFolderError);
    ASSERT_EQ(fullDiskError, 0) << std::strerror(fullDiskError);
    const QString dir = qEnvironmentVariable("SV_SAVE_FOLDER");
    const QString kind = qEnvironmentVariable("SV_FAILURE");
    const QByteArray earlier = "the earlier file, kept";
    QString target = dir + "/arch.stl";
    if (kind == "full disk") {
        ASSERT_TRUE(writeBytes(target, earlier));
    }
    QString reason;
    if (kind == "full disk")
        reason = "No space left on the disk.";
    else if (kind == "read-only folder")
        reason = ::geteuid() == 0 ? "No permission to write in the folder: it is read-only."
                                  : "No permission to write in the folder.";
    else
        reason = "The folder does not exist.";
    const QStringList before = hiddenAndAll(dir);

    ProgramRun run;
    run.args = QStringList{archPath()};
    QString shot = kind == "full disk" ? "save-failed" : QString();
    run.answer = answerPicturing(shot);
    run.hooks.save = [&](const FileDlg::Request&) {
        if (kind == "vanished folder") {
            // Chosen in the dialog, gone before the save writes.
            target = dir + "/case-2041/arch.stl";
            QDir().mkpath(dir + "/case-2041");
            QDir(dir + "/case-2041").removeRecursively();
        }
        return FileDlg::SaveAnswer{target, QString()};
    };
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
        run.boxes.clear();
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(35)));
        ASSERT_TRUE(walk::waitFor([&] { return run.boxes.size() == 1 && idle(); }));
        EXPECT_EQ(run.boxes[0], "Error|Failed to save file. " + target + "\n" + reason);
        EXPECT_EQ(hiddenAndAll(dir), before) << "nothing left beside it";
        if (kind == "full disk") {
            EXPECT_EQ(bytesOf(target), earlier);
        }
        EXPECT_TRUE(Singleton<GraphMgr>::instance()->isDirty());
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(MessagesWalk, SaveFailuresSayWhy)
{
    const bool mounts = canMount();
    for (const char* kind : {"full disk", "read-only folder", "vanished folder"}) {
        SCOPED_TRACE(kind);
        if (QByteArray(kind) == "full disk" && !mounts) {
            std::printf("[  SKIPPED ] the full disk: a small file system cannot be mounted here (CI mounts one as "
                        "root)\n");
            continue;
        }
        StartupChild child;
        const QString dir = child.root() + "/save";
        ASSERT_TRUE(QDir().mkpath(dir));
        const QByteArray earlier = "the earlier file, kept";
        if (QByteArray(kind) == "read-only folder") {
            ASSERT_TRUE(writeBytes(dir + "/arch.stl", earlier));
            makeReadOnly(child, dir);
        }
        if (QByteArray(kind) == "full disk")
            child.setEnv("SV_FULL_TMPFS", dir);
        child.setEnv("SV_SAVE_FOLDER", dir);
        child.setEnv("SV_FAILURE", kind);
        EXPECT_TRUE(walk::run(child, "ProgramChild.SaveFailuresSayWhy"));
        makeWritable(dir);
        if (QByteArray(kind) == "read-only folder") {
            EXPECT_EQ(bytesOf(dir + "/arch.stl"), earlier);
        }
    }
    if (!mounts)
        GTEST_SKIP() << "the full-disk case needs a small file system of its own: run as root (as CI does)";
}

// A model with a hole beside a sound one: the model list names the problem
// of the one, the repair says what it mended.
PROGRAM_CHILD_TEST(ProgramChild, RepairSaysWhatItMended)
{
    const QString dir = qEnvironmentVariable("SV_CASES");
    ProgramRun run;
    run.args = QStringList{dir + "/open-box.stl", QStringLiteral(SV_BIN_DIR "/example/full-arch.stl")};
    QString shot;
    run.answer = answerPicturing(shot);
    run.hooks.driver = [&](MainWindow& w) {
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 2 && idle(); }));
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(40)));
        auto* list = w.findChild<FileListDlg*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(walk::waitFor([&] { return list->isVisible() && list->rows().size() == 2; }));
        FileItemWgt* faulty = nullptr;
        for (FileItemWgt* row : list->rows()) {
            if (row->fileName() == "open-box.stl")
                faulty = row;
            else
                EXPECT_TRUE(row->problem().isEmpty()) << row->fileName().toStdString();
        }
        ASSERT_NE(faulty, nullptr);
        const QString problem = "The mesh is not closed or not consistently oriented: 4 open edges (holes in the "
                                "surface). Repair the model (Edit > Repair Model).";
        EXPECT_EQ(faulty->toolTip(), problem);
        EXPECT_TRUE(faulty->styleSheet().contains("#d0021b")) << "shown in red";
        walk::shotOfWindow(&w, "model-problem");

        // The faulty row picked, then Edit > Repair Model.
        QTest::mouseClick(faulty, Qt::LeftButton, {}, faulty->rect().center());
        ASSERT_TRUE(walk::waitFor([&] { return faulty->isSelected(); }));
        run.boxes.clear();
        shot = "repair-done";
        ASSERT_TRUE(walk::choose(w, w.editMenu(), w.action(52)));
        ASSERT_TRUE(walk::waitFor([&] { return run.boxes.size() == 1 && idle(); }));
        EXPECT_EQ(run.boxes[0], "Information|Model repaired successfully.\nopen-box.stl: 1 hole filled.");
        ASSERT_TRUE(walk::waitFor([&] { return list->rows().size() == 2; }));
        for (FileItemWgt* row : list->rows())
            EXPECT_TRUE(row->problem().isEmpty()) << row->fileName().toStdString();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(MessagesWalk, RepairSaysWhatItMended)
{
    StartupChild child;
    ASSERT_TRUE(writeBytes(casesFolder(child) + "/open-box.stl", openBoxStl()));
    EXPECT_TRUE(walk::run(child, "ProgramChild.RepairSaysWhatItMended"));
}

// Temporaries that killed saves left: the start removes those of the
// settings and the profile folders, a save those beside its target; what
// a running copy of the program owns stays.
PROGRAM_CHILD_TEST(ProgramChild, StaleTemporariesGo)
{
    const QString project = qEnvironmentVariable("SV_PROJECT_FOLDER");
    const QStringList gone = qEnvironmentVariable("SV_STALE").split('|');
    const QStringList kept = qEnvironmentVariable("SV_KEPT").split('|');
    ProgramRun run;
    run.args = QStringList{archPath()};
    run.answer = [](MsgDlg& box) { return box.buttonTexts().size() == 3 ? 1 : 2; };
    run.hooks.save = [&](const FileDlg::Request&) { return FileDlg::SaveAnswer{project + "/case.wtp", QString()}; };
    run.hooks.driver = [&](MainWindow& w) {
        for (const QString& f : gone)
            if (!f.startsWith(project)) {
                EXPECT_FALSE(QFileInfo::exists(f)) << "left by the start: " << f.toStdString();
            }
        for (const QString& f : kept)
            EXPECT_TRUE(QFileInfo::exists(f)) << "removed by the start: " << f.toStdString();
        ASSERT_TRUE(walk::waitFor([] { return modelCount() == 1 && idle(); }));
        ASSERT_TRUE(walk::choose(w, w.fileMenu(), w.action(35)));
        ASSERT_TRUE(walk::waitFor([] { return idle() && !Singleton<GraphMgr>::instance()->isDirty(); }));
        for (const QString& f : gone)
            EXPECT_FALSE(QFileInfo::exists(f)) << "left by the save: " << f.toStdString();
        for (const QString& f : kept)
            EXPECT_TRUE(QFileInfo::exists(f)) << "removed by the save: " << f.toStdString();
        EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join("\n").toStdString();
        EXPECT_TRUE(w.close());
    };
    EXPECT_EQ(run.exec(), 0);
    walk::showLogOnFailure();
}

TEST(MessagesWalk, StaleTemporariesGo)
{
    StartupChild child;
    // Settings as an earlier run of this release left them.
    const QString user = child.home() + "/.Sorrelvaunt";
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(writeBytes(user + "/config", "[General]\nversion=1.2.0\n"));
    const QString project = child.root() + "/cases";
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QDir().mkpath(user + "/slice_profile"));
    ASSERT_TRUE(QDir().mkpath(user + "/support_resolution"));
    const QString dead = QString::number(endedPid());
    const QString alive = QString::number(::getpid()); // this test program: the same program as the child
    const QString host = hostTag(project);
    const QStringList stale{
        user + "/config.QwErTy",
        user + "/slice_profile/.profile-" + dead + "-1x2y3z",
        user + "/slice_profile/.profile-" + dead + "-1x2y3z.lock",
        user + "/slice_profile/.profile-" + dead + "-1x2y3z.AbCdEf",
        user + "/support_resolution/.profile-" + dead + "-9k8j",
        project + "/.case.wtp." + dead + "-" + host + ".0.tmp",
        project + "/.case.wtp." + dead + ".3.tmp",
    };
    const QStringList kept{
        user + "/slice_profile/.profile-" + alive + "-5t6y",
        user + "/slice_profile/4_Mine.profile_dlp",
        user + "/config.backup.ini",
        project + "/.case.wtp." + alive + "-" + host + ".0.tmp",
        project + "/.other.wtp." + dead + "-" + host + ".0.tmp",
        project + "/notes.txt",
    };
    for (const QString& f : stale + kept)
        ASSERT_TRUE(writeBytes(f, "left behind")) << f.toStdString();
    child.setEnv("SV_PROJECT_FOLDER", project);
    child.setEnv("SV_STALE", stale.join('|'));
    child.setEnv("SV_KEPT", kept.join('|'));
    EXPECT_TRUE(walk::run(child, "ProgramChild.StaleTemporariesGo"));
}
