/*
 * Checks how temporary file names are built, which leftovers a cleanup removes, and the helpers
 * for progress, paths and header patching. The file tests work in a fresh temporary folder and
 * compare what is left in it afterwards. To get a second living owner, one test starts this same
 * executable again as a child. The folder reaches the child through an environment variable; the
 * child's output says when its file is there, and closing its input tells it to end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

#include "EngineFixtures.h"
#include "StartupChild.h"
#include "engine/TempFileMgr.h"
#include "engine/Utils.h"

using enginetest::entries;
using enginetest::readBytes;
using enginetest::writeBytes;
using engine::TempFileMgr;
using engine::Utils;

namespace {

// Parent and child must use the same variable: it is how the child learns where to put its file.
const char* const kChildFolder = "SV_ENGINE_TEMP_CHILD";

QString pid()
{
    return QString::number(getpid());
}

QString selfExecutable()
{
    // Linux keeps this link pointing at the running program, so the child is this very executable
    // whatever the working directory is.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

TEST(EngineTempFileMgr, TempFileNamesCarryTheProcessId)
{
    QTemporaryDir dir;
    // None of these nested folders exists yet; the constructor has to create them, before any file
    // name is asked for.
    TempFileMgr files(dir.path() + QStringLiteral("/made/on/use"));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/made/on/use")).isDir());
    const QString folder = files.path();
    // The process id goes in front of the last suffix: for process 123, ZRTemp.svg becomes
    // ZRTemp_123.svg. A name without a dot gets it at the end.
    const struct {
        const char* name;
        QString expected;
    } cases[] = {
        {"ZRTempThumb0", folder + "/ZRTempThumb0_" + pid()},
        {"ZRTemp.svg", folder + "/ZRTemp_" + pid() + ".svg"},
        // The middle part of a name with two dots is dropped.
        {"a.b.c", folder + "/a_" + pid() + ".c"},
        {"ZRTemp0_1", folder + "/ZRTemp0_1_" + pid()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, files.getTempFile(QString::fromUtf8(c.name))) << c.name;
    }
    // Without a folder the manager works in the current directory.
    EXPECT_EQ(QStringLiteral("."), TempFileMgr().path());
}

TEST(EngineTempFileMgr, LeftoversOfEndedProcessesGoAndOursStay)
{
    QTemporaryDir dir;
    TempFileMgr files(dir.path());
    const QStringList made = {
        "ZRTemp_" + pid() + ".svg",        // ours
        "ZRTemp0_1_" + pid() + ".zrm",     // ours, owner after the last "_"
        "ZRTemp_4194999.svg",              // above any process id: no key
        "ZRTemp_4194999.svg.77-0.part",    // an engine's pending output of it
        "ZRTempNoOwner.cfg",               // no "_": the whole name is the owner
        "Other_4194999.svg",               // not ours to judge
    };
    for (const QString& name : made) {
        writeBytes(dir.filePath(name), "x");
    }
    // Of the five names that begin with the prefix, the three without a living owner go.
    files.removeTempFiles(QStringLiteral("ZRTemp"));
    // The expected names are in sorted order, in which "0" comes before "_".
    EXPECT_EQ(QStringList({"Other_4194999.svg", "ZRTemp0_1_" + pid() + ".zrm", "ZRTemp_" + pid() + ".svg"}),
              entries(dir.path()));
    // The manager above is still alive, so this process's own id counts as held; an id that no
    // process can have does not.
    EXPECT_TRUE(TempFileMgr::isLock(pid()));
    EXPECT_FALSE(TempFileMgr::isLock(QStringLiteral("4194999")));
}

// Run as a child by the next test: takes its key, leaves a file, says so and
// holds the key until its input closes.
CHILD_TEST(EngineTempChild, HoldsItsKeyUntilInputCloses)
{
    const QByteArray folder = qgetenv(kChildFolder);
    // An unset variable reads as empty, so a run without the parent stops here.
    ASSERT_FALSE(folder.isEmpty());
    // The manager must outlive the read loop below, because the parent tests its cleanup while
    // this key is held.
    TempFileMgr files(QString::fromUtf8(folder));
    writeBytes(files.getTempFile(QStringLiteral("ZRTemp.svg")), "child");
    // The flush of endl matters: output to a pipe is buffered, and the parent would otherwise wait
    // in vain for this word.
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

TEST(EngineTempFileMgr, LiveCopiesKeepTheirFilesUntilTheyEnd)
{
    QTemporaryDir dir;
    TempFileMgr files(dir.path());
    QProcess child;
    // The environment set on the process replaces the inherited one entirely, so it starts as a
    // copy with two additions.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFolder), dir.path());
    // The offscreen platform lets the child run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    // Only the child's error output goes straight through; its standard output stays readable here
    // for the "ready" signal.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child test has the DISABLED_ prefix, so it runs only with this switch, and the filter
    // keeps every other test out of the child.
    child.start(selfExecutable(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                   QStringLiteral("--gtest_filter=EngineTempChild.DISABLED_HoldsItsKeyUntilInputCloses")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray said;
    // The word can arrive in pieces and after the test framework's own lines, so the output is
    // gathered. The loop also ends on a timeout or when the child exits early.
    while (!said.contains("ready\n") && child.waitForReadyRead(60000)) {
        said += child.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready\n")) << said.constData();
    // The id has to be read while the child runs; QProcess gives 0 once it has ended.
    const QString childFile = "ZRTemp_" + QString::number(child.processId()) + ".svg";

    files.removeTempFiles(QStringLiteral("ZRTemp"));
    EXPECT_EQ(QStringList{childFile}, entries(dir.path())) << "a running copy's file stays";

    // The child's getline now meets the end of its input, so its loop ends and it exits.
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(60000));
    // An exit code of 0 also means that the child's own assertions held.
    EXPECT_EQ(0, child.exitCode());
    files.removeTempFiles(QStringLiteral("ZRTemp"));
    EXPECT_EQ(QStringList(), entries(dir.path())) << "an ended copy's file goes";
}

TEST(EngineUtils, CalcPercentMapsOntoTheRange)
{
    struct Calls {
        std::vector<int> percents;
        static void record(int p, void* user) { static_cast<Calls*>(user)->percents.push_back(p); }
    };
    // The result is rounded down: 50 percent of 99..100 is 99.5 and reported as 99, while 50
    // percent of 1..99 is 1 + 49 = 50.
    const struct {
        int from;
        int to;
        std::vector<int> percents;
        std::vector<int> expected;
    } cases[] = {
        {99, 100, {0, 50, 100}, {99, 99, 100}},
        {1, 99, {0, 50, 100}, {1, 50, 99}},
        {0, 100, {33}, {33}},
        {50, 50, {0, 100}, {}}, // no range: nothing reported
    };
    for (const auto& c : cases) {
        Calls calls;
        for (int p : c.percents) {
            Utils::calcPercent(p, &Calls::record, &calls, c.from, c.to);
        }
        EXPECT_EQ(c.expected, calls.percents) << c.from << ".." << c.to;
    }
    Utils::calcPercent(50, nullptr, nullptr, 0, 100); // no callback: nothing to call
}

TEST(EngineUtils, FilePathsAreTheFileSystemsBytes)
{
    // The second path spells the accent as a separate combining character and must not be composed
    // either. The last one needs its length of 12, or the text would end at the null byte before
    // the conversion is even called.
    const struct {
        QString path;
        std::string expected;
    } cases[] = {
        // Precomposed stays precomposed: Linux keeps names as given.
        {QString::fromUtf8("/tmp/caf\xc3\xa9/x.cfg"), "/tmp/caf\xc3\xa9/x.cfg"},
        {QString::fromUtf8("/tmp/cafe\xcc\x81"), "/tmp/cafe\xcc\x81"},
        {QStringLiteral("a b/c"), "a b/c"},
        {QString::fromUtf8("before\0after", 12), "before"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Utils::toNativeStdFilePath(c.path));
    }
    // The four-byte sequence becomes one wide character, as wchar_t has 32 bits on Linux.
    EXPECT_EQ(std::wstring(L"caf\u00e9 \U0001F600"), Utils::utf8ToWStr("caf\xc3\xa9 \xf0\x9f\x98\x80"));
}

TEST(EngineUtils, GxHeaderTakesPrintTimeAndMaterial)
{
    QTemporaryDir dir;
    const QString gx = dir.filePath(QStringLiteral("job.gx"));
    // A filler other than zero makes a stray write outside the three fields show up.
    QByteArray original(80, '\x5a');
    writeBytes(gx, original);
    ASSERT_EQ(0, Utils::updatePrintTimeAndMaterial(gx, 12.5f, 1.25f, 0.5f));
    const QByteArray bytes = readBytes(gx);
    ASSERT_EQ(80, bytes.size());
    // The first value is stored times 60 (12.5 gives 750), the other two times 1000, each as a
    // 32-bit integer.
    EXPECT_EQ(750u, enginetest::u32At(bytes, 28));
    EXPECT_EQ(1250u, enginetest::u32At(bytes, 32));
    EXPECT_EQ(500u, enginetest::u32At(bytes, 36));
    EXPECT_EQ(original.left(28), bytes.left(28));
    EXPECT_EQ(original.mid(40), bytes.mid(40));

    // A file too short for the header is no gx file: it stays as it was.
    const QString shortFile = dir.filePath(QStringLiteral("short.gx"));
    writeBytes(shortFile, "G28\n");
    EXPECT_EQ(-1, Utils::updatePrintTimeAndMaterial(shortFile, 1, 1, 1));
    EXPECT_EQ(QByteArray("G28\n"), readBytes(shortFile));
    EXPECT_EQ(-1, Utils::updatePrintTimeAndMaterial(dir.filePath(QStringLiteral("missing.gx")), 1, 1, 1));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.gx"))));
}

TEST(EngineUtils, PrintTimeComesFromTheModelManager)
{
    // Starting from 7 proves that the zeros below were written by the call, even though it fails.
    float time = 7;
    float first = 7;
    float second = 7;
    testing::internal::CaptureStdout();
    const int code = Utils::getPrintTimeAndMaterial(QStringLiteral("/nonexistent/job.stl"), time, first, second);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(4, code) << "the model manager takes no stl tool path";
    EXPECT_EQ(0.0f, time);
    EXPECT_EQ(0.0f, first);
    EXPECT_EQ(0.0f, second);
}

} // namespace
