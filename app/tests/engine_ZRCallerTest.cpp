/*
 * Checks the command line and configuration that are written for the slicing engine, and how the
 * engine process is started and followed. Some tests build the line directly from a profile and
 * compare it byte for byte. Others go through start, which writes the parameter file and launches
 * a program, here a small shell script or a system tool. The progress tests feed single output
 * lines to the parser. The fixture gives each test its own folder and profile, so tests may change
 * the profile freely.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <zrslicer/config_parser.h>
#include <zrslicer/disk_file.h>

#include "EngineFixtures.h"
#include "engine/ZRCaller.h"

using engine::SliceProfile;
using engine::ZRCaller;
using engine::ZRModel;
using engine::ZRModels;
using enginetest::readBytes;

namespace {

// Makes the profile the caller runs with visible to the tests.
class TestCaller : public ZRCaller {
public:
    // The line is built from the caller's stored profile, so setting it here allows a test to
    // build the line without starting a process.
    void setProfile(const SliceProfile& profile) { m_profile = profile; }
    float progress() const { return m_progress; }
};

class EngineParameterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder has a space and must not appear in the line, which names the program by its
        // file name alone.
        m_profile.exePath = QStringLiteral("/opt/some where/zrslicer-dlp");
        m_profile.configPath = path("conf.cfg");
        m_profile.materialName = QStringLiteral("Resin A");
        m_profile.config.layerHeight = 0.07f;
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Expected paths are encoded as the file system has them, so they match even when the
    // temporary folder has special characters.
    QByteArray bytes(const char* name) const { return QFile::encodeName(path(name)); }

    // Building the line also writes the configuration to the profile's configPath, so that folder
    // has to exist first or the call throws.
    QByteArray commandLine(const ZRModels& models, const char* output, const QString& small = QString(),
                           const QString& normal = QString())
    {
        TestCaller caller;
        caller.setProfile(m_profile);
        QByteArray out;
        caller.getDlpCommandParameter(out, models, path(output), small, normal);
        return out;
    }

    QTemporaryDir m_dir;
    SliceProfile m_profile;
};

TEST_F(EngineParameterFile, OneLineInTheEnginesOrder)
{
    const QByteArray head = "\"zrslicer-dlp\" --config=\"" + bytes("conf.cfg") + "\"";
    const QByteArray material = " --material-name=\"Resin A\"";
    // The fourth value of a model varies here but leaves no trace in the expected line. The last
    // entry has a type number that matches none of the kinds above; it is written as general with
    // format slc.
    const ZRModels models = {
        {path("m0.zrm"), path("m0.name"), engine::ZR_MODEL_GENERAL, 0},
        {QString(), path("skipped.name"), engine::ZR_MODEL_GENERAL, 0}, // no file: left out
        {path("sup.zrm"), QString(), engine::ZR_MODEL_SUPPORT, 1},
        {path("tip.zrm"), QString(), engine::ZR_MODEL_SUPPORT_TIP, 1},
        {path("btip.zrm"), QString(), engine::ZR_MODEL_SUPPORT_BOTTOM, 1},
        {path("hole.zrm"), QString(), engine::ZR_MODEL_HOLE, 0},
        {path("c.slc"), path("c.name"), engine::ZR_MODEL_SLC, 1},
        {path("x.slc"), QString(), static_cast<engine::ZRModelType>(9), 0},
    };
    // The fields of a model are joined by "*", and the name field is left out completely when
    // there is no name. Models keep the order of the list.
    const QByteArray allModels =
        " --model=\"file:" + bytes("m0.zrm") + "*type:general*format:zrm*name:" + bytes("m0.name") + "\"" +
        " --model=\"file:" + bytes("sup.zrm") + "*type:post-support*format:zrm\"" +
        " --model=\"file:" + bytes("tip.zrm") + "*type:post-support-tip*format:zrm\"" +
        " --model=\"file:" + bytes("btip.zrm") + "*type:post-support-bottom*format:zrm\"" +
        " --model=\"file:" + bytes("hole.zrm") + "*type:make-hole*format:zrm\"" +
        " --model=\"file:" + bytes("c.slc") + "*type:general*format:slc*name:" + bytes("c.name") + "\"" +
        " --model=\"file:" + bytes("x.slc") + "*type:general*format:slc\"";

    struct Case {
        const char* what;
        std::vector<graph::PlatHole> holes;
        QString material;
        const char* output;
        QString small;
        QString normal;
        ZRModels models;
        QByteArray expected;
    };
    // An svg output drops both thumbnails even when they are given; a wts output puts them before
    // its own path. Holes are written as x,y,z with a semicolon after each one, the last included,
    // so 1e-7f becomes 1e-07. In the material name a double quote turns into a single one, and the
    // tab and the newline each turn into a space, so the text cannot end its quoted value early.
    const Case cases[] = {
        {"svg without holes or models", {}, "Resin A", "out.svg", path("s.bmp"), path("n.bmp"), {},
         head + material + " --svg=\"" + bytes("out.svg") + "\""},
        {"holes in %g", {{1.5f, -2.0f, 0.75f}, {100.0f, 0.1f, 1e-7f}}, "Resin A", "out.svg", {}, {}, {},
         head + material + " --svg=\"" + bytes("out.svg") + "\" --plat-holes=\"1.5,-2,0.75;100,0.1,1e-07;\""},
        {"wts in capitals with both thumbnails", {}, "Resin A", "OUT.WTS", path("s.png"), path("n.png"), {},
         head + material + " --small-thumb=\"" + bytes("s.png") + "\" --normal-thumb=\"" + bytes("n.png") +
             "\" --wts=\"" + bytes("OUT.WTS") + "\""},
        {"wts without a small thumbnail", {}, "Resin A", "out.wts", {}, path("n.png"), {},
         head + material + " --normal-thumb=\"" + bytes("n.png") + "\" --wts=\"" + bytes("out.wts") + "\""},
        {"an empty material name is left out", {}, "", "out.svg", {}, {}, {},
         head + " --svg=\"" + bytes("out.svg") + "\""},
        {"quotes and control bytes in the name", {}, QString::fromUtf8("x\" --die-info \"/a.svg\t\n"), "out.svg",
         {}, {}, {},
         head + " --material-name=\"x' --die-info '/a.svg  \" --svg=\"" + bytes("out.svg") + "\""},
        {"every model kind", {}, "Resin A", "out.svg", {}, {}, models,
         head + material + " --svg=\"" + bytes("out.svg") + "\"" + allModels},
    };
    for (const Case& c : cases) {
        m_profile.platHoles = c.holes;
        m_profile.materialName = c.material;
        const QByteArray line = commandLine(c.models, c.output, c.small, c.normal);
        EXPECT_EQ(c.expected, line) << c.what;
        // The parameter file is a single line, so no input may bring a line break into it.
        EXPECT_FALSE(line.contains('\n')) << c.what;
    }
}

TEST_F(EngineParameterFile, PathsAreTheFileSystemsBytes)
{
    const QString folder = m_dir.filePath(QString::fromUtf8("caf\xc3\xa9"));
    const ZRModels models = {{folder + "/m.zrm", QString(), engine::ZR_MODEL_GENERAL, 0}};
    m_profile.configPath = folder + "/c.cfg";
    // The folder must exist before the line is built, because the configuration is written into
    // it.
    QDir().mkpath(folder);
    const QByteArray line = commandLine(models, "out.svg");
    // The expected bytes are put together by hand instead of with encodeName, so the test does not
    // depend on the same conversion as the code it checks.
    const QByteArray utf8 = m_dir.path().toUtf8() + "/caf\xc3\xa9";
    EXPECT_TRUE(line.contains("--config=\"" + utf8 + "/c.cfg\"")) << line.constData();
    EXPECT_TRUE(line.contains("--model=\"file:" + utf8 + "/m.zrm*")) << line.constData();
    EXPECT_TRUE(QFileInfo::exists(folder + "/c.cfg")) << "the configuration lies where the line names it";
}

TEST_F(EngineParameterFile, ConfigurationIsWrittenForTheEngine)
{
    // Values from two nested groups are changed, so that more than the top level has to survive
    // the trip through the file.
    m_profile.config.raft.enable = false;
    m_profile.config.raftName.lineHeight = 3.5f;
    commandLine({}, "out.svg");
    zrslicer::slicer_config_t back;
    // The engine library's own parser reads the file back, which checks the format as the library
    // understands it.
    zrslicer::ConfigParser().load(std::make_shared<zrslicer::DiskFile>(m_profile.configPath.toStdString()), back);
    EXPECT_FLOAT_EQ(0.07f, back.layerHeight);
    EXPECT_FALSE(back.raft.enable);
    EXPECT_FLOAT_EQ(3.5f, back.raftName.lineHeight);

    // An unwritable configuration is the writer's exception.
    m_profile.configPath = path("no/such/folder/conf.cfg");
    EXPECT_THROW(commandLine({}, "out.svg"), std::runtime_error);
}

TEST_F(EngineParameterFile, UnsafeTemporaryFolderRefusesTheStart)
{
    // In the parameter line a quote would end a value, a star would split a model's fields and a
    // line break would split the line. The tab stands for the other control characters.
    const char* folders[] = {"with\"quote", "with*star", "with\ttab", "with\nline"};
    for (const char* name : folders) {
        const QString folder = m_dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(folder)) << name;
        // This program exists and can run, so the refusal can only come from the folder.
        m_profile.exePath = QStringLiteral("/bin/true");
        m_profile.configPath = folder + "/conf.cfg";
        ZRCaller caller;
        testing::internal::CaptureStdout();
        const int result = caller.start(folder + "/out.svg", folder + "/param.cfg", {}, m_profile, {}, {});
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(-1, result) << name;
        // The message must name the folder, so the user can tell which path was refused.
        EXPECT_NE(std::string::npos, printed.find(folder.toStdString())) << printed;
        EXPECT_EQ(QStringList(), enginetest::entries(folder)) << "nothing written or started";
    }
    // The delete character counts as a control character too, though its code lies above the
    // printable ones.
    EXPECT_TRUE(ZRCaller::isUnsafePath(QStringLiteral("a\x7f")));
    // Spaces, apostrophes, accented letters and markup characters are accepted, since none of them
    // has a meaning inside the quoted values.
    EXPECT_FALSE(ZRCaller::isUnsafePath(QString::fromUtf8("/tmp/it's caf\xc3\xa9 <&>")));
}

TEST(EngineProgressLines, FractionFromProgressLinesOnly)
{
    struct Step {
        const char* line;
        float expected;
    };
    // The steps share one caller and build on each other: a line that is not about progress keeps
    // the fraction of the step before. A progress line without a readable number sets it to 0
    // instead, as in the fall from 0.75 to 0.
    const Step steps[] = {
        {"progress: 0.25\n", 0.25f},
        {"warning: the model reaches below the platform\n", 0.25f},
        {"slice start!\n", 0.25f},
        {"progress:0.5", 0.5f},
        {"", 0.5f},
        {"\n", 0.5f},
        {"load finished! 12ms\n", 0.5f},
        {" progress: 0.9\n", 0.5f}, // must start the line
        {"progress: 0.75\r\n", 0.75f},
        {"progress: x\n", 0.0f},
        {"a:b:progress: 0.3\n", 0.0f},
        {"progress: 1\n", 1.0f},
    };
    TestCaller caller;
    // Parsing starts from a fraction of 0, before any line has come in.
    caller.beginParseProgress();
    EXPECT_EQ(0.0f, caller.progress());
    for (const Step& s : steps) {
        caller.parseProgress(QByteArray(s.line));
        EXPECT_FLOAT_EQ(s.expected, caller.progress()) << '"' << s.line << '"';
    }
}

// A stand-in program that writes its PATH and its one argument beside the
// parameter file, then prints progress.
QString writeScript(const QString& folder)
{
    const QString script = folder + "/engine.sh";
    // printf adds no line break, so the files can be compared exactly. "$#" records the number of
    // arguments, which shows that a path arrives as one argument.
    enginetest::writeBytes(script, "#!/bin/sh\n"
                                   "printf '%s' \"$PATH\" > \"$1.path\"\n"
                                   "printf '%s' \"$#:$1\" > \"$1.args\"\n"
                                   "echo 'progress: 0.5'\n");
    // The script is started directly as the program, so its owner needs the right to execute it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

TEST_F(EngineParameterFile, EngineStartsWithTheParameterFileAndAppFolderFirstOnPath)
{
    m_profile.exePath = writeScript(m_dir.path());
    m_profile.appDir = QStringLiteral("/opt/app dir");
    const QByteArray oldPath = qgetenv("PATH");
    struct Case {
        bool unset;
        QByteArray expected;
    };
    // With PATH unset the expected value still ends in the colon, followed by nothing. The script
    // can run even then, because its interpreter has a full path and it uses only shell built-ins.
    const Case cases[] = {{false, "/opt/app dir:" + oldPath}, {true, "/opt/app dir:"}};
    for (const Case& c : cases) {
        if (c.unset) {
            qunsetenv("PATH");
        }
        TestCaller caller;
        const int result = caller.start(path("out.svg"), path("param.cfg"), {}, m_profile, {}, {});
        // PATH is restored before the first assertion, since a failed ASSERT leaves the test at
        // once and later tests would run without it.
        qputenv("PATH", oldPath);
        ASSERT_EQ(0, result);
        float progress = -1;
        // Polling ends when the program has exited; only then are its two files complete.
        while (caller.isRunning(progress)) {
        }
        EXPECT_TRUE(caller.isNormalExit());
        EXPECT_EQ(c.expected, readBytes(path("param.cfg.path")));
        // The engine gets one argument, the path of the parameter file; everything else is inside
        // that file.
        EXPECT_EQ("1:" + bytes("param.cfg"), readBytes(path("param.cfg.args")));
        const QByteArray line = readBytes(path("param.cfg"));
        EXPECT_TRUE(line.startsWith("\"engine.sh\" --config=")) << line.constData();
        EXPECT_FALSE(line.endsWith('\n'));
    }
}

TEST_F(EngineParameterFile, StartFailures)
{
    m_profile.exePath = path("no-such-engine");
    {
        ZRCaller caller;
        EXPECT_EQ(-1, caller.start(path("out.svg"), path("param.cfg"), {}, m_profile, {}, {}));
        // A process that never started must not pass for one that ended well.
        EXPECT_FALSE(caller.isNormalExit());
    }
    // An unopenable parameter file.
    ASSERT_TRUE(QDir().mkpath(path("param-dir.cfg")));
    // The engine path is still the missing one, so the result alone would not tell the two
    // failures apart. The printed text shows that opening the parameter file failed first.
    ZRCaller caller;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, caller.start(path("out.svg"), path("param-dir.cfg"), {}, m_profile, {}, {}));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("open file (" + path("param-dir.cfg").toStdString() + ") fail"))
        << printed;
}

TEST(EngineCaller, GenericStartRunsTheProgramWithTheArgument)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("touch.sh"));
    // "$0" is the script's own path, so the marker file appears beside it. The shell reads the
    // script as its argument, which needs no execute permission.
    enginetest::writeBytes(script, "touch \"$0.done\"\n");
    SliceProfile profile;
    profile.exePath = QStringLiteral("/bin/sh");
    engine::Caller caller;
    EXPECT_EQ(QStringList{"x"}, caller.getCommandParameter(QStringLiteral("x")));
    ASSERT_EQ(0, caller.start(script, profile));
    // The marker and the exit state can be checked only after the process has ended.
    caller.wait();
    EXPECT_TRUE(caller.isNormalExit());
    EXPECT_TRUE(QFileInfo::exists(script + ".done"));

    profile.exePath = QStringLiteral("/bin/false");
    engine::Caller failing;
    // Start succeeds because the program was launched; its exit code of 1 shows only later, in
    // isNormalExit.
    ASSERT_EQ(0, failing.start(QString(), profile));
    float progress = -1;
    while (failing.isRunning(progress)) {
    }
    EXPECT_FALSE(failing.isNormalExit()) << "exit code 1";
}

} // namespace
