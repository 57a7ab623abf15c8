/*
 * Checks which folders PathMgr reports and creates, and how it picks and guards a private
 * temporary folder. The start cases run a child process with its own home, runtime and temporary
 * folders: the child writes the paths it got to an INI file, and the parent reads them back and
 * inspects the disk. The placing rule and the folder check are static functions, so most of their
 * cases are called directly with made-up input. Both sides of the INI file share one list of key
 * names. The probe file shows where a write into the temporary folder really lands.
 */
#include "back/PathMgr.h"
#include "back/Singleton.h"

#include "StartupChild.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child pairs these keys with its own array of getter results by index, so both lists need the
// same order and length. The child's loop runs to the end of the results, so a name missing here
// would be read past the end of this array.
const char* const pathNames[] = {"adDir",       "adapterDir",      "userDir",     "sliceProfileDir",
                                 "supportProfileDir", "dataDir",   "docDir",      "engineDir",
                                 "exampleDir",  "firmwareDir",     "userFirmwareDir", "homeDir",
                                 "tempDir",     "appDir",          "defaultSaveDir", "booleanKitPath",
                                 "resourceDir"};

// Uses lstat, so a link is reported by its own mode and not by its target's. The mask keeps the
// set-id and sticky bits with the permissions, so a comparison with 0700 also demands that those
// are clear. A path that cannot be examined gives 0, which matches none of the expected modes.
unsigned modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Every entry under the folder with its kind and mode, and unless told
// otherwise its size and change time.
std::map<QString, QString> snapshot(const QString& dir, bool withTimes = true)
{
    std::map<QString, QString> out;
    // Hidden is needed because the folders under test start with a dot, and System because
    // dangling links would otherwise be passed over.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        struct stat st;
        ::lstat(QFile::encodeName(it.filePath()).constData(), &st);
        // The raw mode holds the file type as well as the permissions, so a folder replaced by a
        // link shows up too. Change times go down to nanoseconds, since two starts can fall within
        // the same second.
        out[it.filePath()] = withTimes ? QString("%1 %2 %3.%4")
                                             .arg(st.st_mode)
                                             .arg(st.st_size)
                                             .arg(st.st_mtim.tv_sec)
                                             .arg(st.st_mtim.tv_nsec)
                                       : QString::number(st.st_mode);
    }
    return out;
}

// A file that cannot be opened gives an empty text, so a missing probe fails the comparison with
// the expected words.
QString readProbe(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Builds the folders and reports every path; writes a probe file into the
// temporary folder, as the log does at start.
CHILD_TEST(PathChild, Start)
{
    PathMgr* p = Singleton<PathMgr>::instance();
    QSettings out(StartupChild::childResultFile(), QSettings::IniFormat);
    const QString values[] = {p->adDir(),          p->adapterDir(),      p->userDir(),     p->sliceProfileDir(),
                              p->supportProfileDir(), p->dataDir(),      p->docDir(),      p->engineDir(),
                              p->exampleDir(),     p->firmwareDir(),     p->userFirmwareDir(), p->homeDir(),
                              p->tempDir(),        p->appDir(),          p->defaultSaveDir(), p->booleanKitPath(),
                              p->resourceDir()};
    for (size_t i = 0; i < std::size(values); ++i)
        out.setValue(pathNames[i], values[i]);
    // Forces the file out now, so that a failed write shows in the status checked next and not
    // only when the object is destroyed.
    out.sync();
    ASSERT_EQ(out.status(), QSettings::NoError);
    // With an empty path the probe's name would become "/probe", in the root of the file system.
    if (!p->tempDir().isEmpty()) {
        QFile probe(p->tempDir() + "/probe");
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        probe.write("written by the run");
    }
}

namespace {

// Runs one start in the child and returns the paths it reported. EXPECT is used because ASSERT
// cannot return from a function with a result; after a failed run, keys that are absent read as
// empty texts and the caller's comparisons fail too.
std::map<QString, QString> startPaths(StartupChild& child)
{
    EXPECT_TRUE(child.run("PathChild.Start"));
    QSettings in(child.resultFile(), QSettings::IniFormat);
    std::map<QString, QString> paths;
    for (const char* name : pathNames)
        paths[name] = in.value(name).toString();
    return paths;
}

} // namespace

TEST(PathMgr, FirstStartCreatesTheUserFoldersAndSecondStartNothing)
{
    StartupChild child;
    // The save folder is only created inside a Documents folder that is already there, so this one
    // has to exist before the start.
    ASSERT_TRUE(QDir(child.home()).mkdir("Documents"));
    const QString bin = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    // Notes which folders already lie beside the binary, because that depends on where the test
    // was built. After the start each must be as it was, present or absent.
    std::map<QString, bool> appDirsBefore;
    for (const char* sub : {"adapter", "data", "doc", "engine", "example", "firmware", "resource"})
        appDirsBefore[sub] = QFileInfo::exists(bin + "/" + sub);

    std::map<QString, QString> paths = startPaths(child);
    const QString user = child.home() + "/.Sorrelvaunt";
    // The paths hang from three roots: the child's home, its runtime folder and the folder of the
    // binary. Comparing whole maps catches a missing or extra key as well as a wrong value.
    const std::map<QString, QString> want{
        {"adDir", user + "/ad"},
        {"adapterDir", bin + "/adapter"},
        {"userDir", user},
        {"sliceProfileDir", user + "/slice_profile"},
        {"supportProfileDir", user + "/support_resolution"},
        {"dataDir", bin + "/data"},
        {"docDir", bin + "/doc"},
        {"engineDir", bin + "/engine"},
        {"exampleDir", bin + "/example"},
        {"firmwareDir", bin + "/firmware"},
        {"userFirmwareDir", user + "/firmware2.00"},
        {"homeDir", child.home()},
        {"tempDir", child.runtime() + "/.Sorrelvaunt"},
        {"appDir", bin},
        {"defaultSaveDir", child.home() + "/Documents/Sorrelvaunt"},
        {"booleanKitPath", bin + "/rovivozoriv.so"},
        {"resourceDir", bin + "/resource"},
    };
    EXPECT_EQ(paths, want);
    for (const char* made : {"adDir", "userDir", "sliceProfileDir", "supportProfileDir", "userFirmwareDir",
                             "defaultSaveDir", "tempDir"})
        EXPECT_TRUE(QFileInfo(paths[made]).isDir()) << made;
    EXPECT_EQ(modeOf(paths["tempDir"]), 0700u);
    EXPECT_EQ(readProbe(paths["tempDir"] + "/probe"), "written by the run");
    for (const auto& [sub, existed] : appDirsBefore)
        EXPECT_EQ(QFileInfo::exists(bin + "/" + sub), existed) << sub.toStdString();

    // A second start finds everything in place and changes nothing (but for
    // the probe the child writes itself).
    ASSERT_TRUE(QFile::remove(paths["tempDir"] + "/probe"));
    const std::map<QString, QString> before = snapshot(child.home());
    // Times are left out here because writing and removing the probe changes the temporary
    // folder's own change time even when nothing else happened.
    const std::map<QString, QString> runBefore = snapshot(child.runtime(), false);
    EXPECT_EQ(startPaths(child), want);
    EXPECT_EQ(snapshot(child.home()), before);
    ASSERT_TRUE(QFile::remove(paths["tempDir"] + "/probe"));
    EXPECT_EQ(snapshot(child.runtime(), false), runBefore);
}

TEST(PathMgr, MissingDocumentsFolderKeepsOnlyThePath)
{
    StartupChild child;
    child.setEnv("HOME", child.home() + "/"); // a trailing separator doubles nothing
    std::map<QString, QString> paths = startPaths(child);
    EXPECT_EQ(paths["defaultSaveDir"], child.home() + "/Documents/Sorrelvaunt");
    EXPECT_EQ(paths["userDir"], child.home() + "/.Sorrelvaunt");
    // The path of the save folder is still reported, but the start must not create Documents on
    // the user's behalf.
    EXPECT_FALSE(QFileInfo::exists(child.home() + "/Documents"));
    EXPECT_TRUE(QFileInfo(paths["sliceProfileDir"]).isDir());
    for (const auto& entry : paths)
        EXPECT_FALSE(entry.second.contains("//")) << entry.first.toStdString();
}

TEST(PathMgr, TemporaryFolderWithoutARuntimeFolder)
{
    StartupChild child;
    child.unsetEnv("XDG_RUNTIME_DIR");
    std::map<QString, QString> paths = startPaths(child);
    // Outside the runtime folder the name carries the user's number, because users share that
    // place: user 1000 gets ".Sorrelvaunt-1000".
    const QString want = child.tmp() + "/.Sorrelvaunt-" + QString::number(::geteuid());
    EXPECT_EQ(paths["tempDir"], want);
    EXPECT_EQ(modeOf(want), 0700u);
    EXPECT_EQ(readProbe(want + "/probe"), "written by the run");
}

// A link planted where the temporary folder belongs gets nothing written
// through it: the run takes a fresh folder of its own beside it.
TEST(PathMgr, PlantedLinkIsRefusedAtStart)
{
    StartupChild child;
    const QString victim = child.root() + "/victim";
    ASSERT_TRUE(QDir().mkdir(victim));
    ASSERT_TRUE(QFile::link(victim, child.runtime() + "/.Sorrelvaunt"));
    std::map<QString, QString> paths = startPaths(child);
    const QString temp = paths["tempDir"];
    // Only the beginning can be compared, as the rest of the fresh folder's name is not known in
    // advance.
    EXPECT_TRUE(temp.startsWith(child.runtime() + "/.Sorrelvaunt-")) << temp.toStdString();
    EXPECT_EQ(modeOf(temp), 0700u);
    EXPECT_EQ(readProbe(temp + "/probe"), "written by the run");
    // A probe written through the link would have landed in this folder.
    EXPECT_TRUE(QDir(victim).isEmpty());
    EXPECT_TRUE(child.output().contains("Refused the temporary folder")) << child.output().constData();
}

TEST(PathMgr, TemporaryFolderPlace)
{
    QTemporaryDir mine;
    ASSERT_TRUE(mine.isValid());
    const unsigned me = unsigned(::geteuid());
    struct Case {
        const char* what;
        QString runtime, temp;
        unsigned uid;
        QString want;
    };
    // A runtime folder counts only if it is named, exists and belongs to the given user; the name
    // then needs no number. Otherwise the temporary path is used with the number added. Passing me
    // + 1 makes the test's own folder look like somebody else's without needing root.
    const Case cases[] = {
        {"runtime folder of the user's", mine.path(), "/var/tmp", me, mine.path() + "/.Sorrelvaunt"},
        {"no runtime folder", "", "/var/tmp", me, "/var/tmp/.Sorrelvaunt-" + QString::number(me)},
        {"missing runtime folder", mine.path() + "/gone", "/var/tmp", me, "/var/tmp/.Sorrelvaunt-" + QString::number(me)},
        {"runtime folder of another user", mine.path(), "/var/tmp", me + 1,
         "/var/tmp/.Sorrelvaunt-" + QString::number(me + 1)},
        {"empty temporary path", "", "", 1000, "/tmp/.Sorrelvaunt-1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathMgr::privateTempPath(c.runtime, c.temp, c.uid), c.want) << c.what;
}

// Qt's temporary path is empty when TMPDIR names a missing folder; the
// place then falls back to /tmp, not to the root.
CHILD_TEST(PathChild, MissingTmpdir)
{
    EXPECT_EQ(QDir::tempPath(), "");
    // Simply joining the empty path and the name would give "/.Sorrelvaunt-42".
    EXPECT_EQ(PathMgr::privateTempPath("", QDir::tempPath(), 42), "/tmp/.Sorrelvaunt-42");
}

TEST(PathMgr, MissingTmpdirFallsBackToTmp)
{
    StartupChild child;
    // Set for the child alone, so this process keeps a working temporary path for its own folders.
    child.setEnv("TMPDIR", child.root() + "/missing");
    EXPECT_TRUE(child.run("PathChild.MissingTmpdir"));
}

TEST(PathMgr, PrivateFolderChecks)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString base = parent.path();
    const QByteArray b = QFile::encodeName(base);

    // Missing: made with mode 0700.
    EXPECT_EQ(PathMgr::ensurePrivateDir(base + "/new"), base + "/new");
    EXPECT_EQ(modeOf(base + "/new"), 0700u);

    // A looser mode is tightened; the folder keeps its contents.
    ASSERT_EQ(::mkdir((b + "/loose").constData(), 0755), 0);
    // The mode given to mkdir is cut by the umask, so 0777 could end up as 0755; chmod sets it
    // exactly.
    ASSERT_EQ(::chmod((b + "/loose").constData(), 0777), 0);
    QFile keep(base + "/loose/keep");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_EQ(PathMgr::ensurePrivateDir(base + "/loose"), base + "/loose");
    EXPECT_EQ(modeOf(base + "/loose"), 0700u);
    EXPECT_TRUE(QFileInfo::exists(base + "/loose/keep"));

    // A link to a folder, a dangling link and a plain file are refused; a
    // fresh private folder serves instead and the thing found is left alone.
    ASSERT_TRUE(QDir().mkdir(base + "/target"));
    // A mode other than 0700 makes it visible if the check tightened the target through the link.
    ASSERT_EQ(::chmod((b + "/target").constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(base + "/target", base + "/link"));
    ASSERT_TRUE(QFile::link(base + "/nowhere", base + "/dangling"));
    QFile plain(base + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const char* name : {"link", "dangling", "plain"}) {
        const QString found = base + "/" + name;
        const QString got = PathMgr::ensurePrivateDir(found);
        EXPECT_TRUE(got.startsWith(found + "-")) << name << ": " << got.toStdString();
        EXPECT_TRUE(QFileInfo(got).isDir()) << name;
        // isDir follows links, so this second question is needed to know that the result is a real
        // folder.
        EXPECT_FALSE(QFileInfo(got).isSymLink()) << name;
        EXPECT_EQ(modeOf(got), 0700u) << name;
    }
    EXPECT_EQ(modeOf(base + "/target"), 0755u);
    // Creating a folder through the dangling link would have brought this target into being.
    EXPECT_FALSE(QFileInfo::exists(base + "/nowhere"));
    EXPECT_TRUE(QFileInfo(base + "/plain").isFile());

    // No parent: nothing can be had.
    EXPECT_EQ(PathMgr::ensurePrivateDir(base + "/no/such"), "");
}

TEST(PathMgr, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString theirs = parent.path() + "/.Sorrelvaunt";
    const QByteArray t = QFile::encodeName(theirs);
    ASSERT_EQ(::mkdir(t.constData(), 0700), 0);
    // The mode is already 0700, so the owner is the only ground left for refusing the folder.
    ASSERT_EQ(::chown(t.constData(), 65534, 65534), 0);
    const QString got = PathMgr::ensurePrivateDir(theirs);
    EXPECT_TRUE(got.startsWith(theirs + "-")) << got.toStdString();
    EXPECT_TRUE(QDir(theirs).isEmpty());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(got).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);

    // A runtime folder that is not the user's is passed over as well.
    EXPECT_EQ(PathMgr::privateTempPath(theirs, "/var/tmp", 0), "/var/tmp/.Sorrelvaunt-0");
}
