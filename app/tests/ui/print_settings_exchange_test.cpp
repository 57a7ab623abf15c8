/*
 * Drives the print settings dialog's export and import against real files in a temporary folder
 * and checks both ends: the text written, and the profiles, messages and selection that follow.
 * Exported files are read back by Python's configparser and by QSettings, while import input is
 * built as raw bytes so that malformed groups and values can be written too. Some tests call
 * exportConfig and importConfig directly; others go through onExport and onImport, with file
 * choices and message answers queued beforehand. Stored profiles outlive a dialog, so they are
 * cleared before a dialog is built and lists them.
 */
#include "print/PrintSettingDlg.h"

#include "FileAnswers.h"
#include "MsgAnswers.h"
#include "PrintSettingTest.h"
#include "UiTest.h"

#include "back/PathMgr.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using namespace pstest;

namespace {

// The file as Python's configparser reads it: "section key=value" lines.
QStringList readByConfigparser(const QString& path)
{
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // lower, so "BaseTime" can be compared as written. With interpolation off, a "%" in a value is
    // plain text instead of a reference to expand.
    const char* script = "import configparser, sys\n"
                         "p = configparser.ConfigParser(interpolation=None)\n"
                         "p.optionxform = str\n"
                         "p.read(sys.argv[1], encoding='utf-8')\n"
                         "for s in p.sections():\n"
                         "    for k, v in p[s].items():\n"
                         "        print(s + ' ' + k + '=' + v)\n";
    QProcess python;
    python.start(SV_PYTHON3, {"-c", script, path});
    // A start failure, a timeout after 60 seconds or a nonzero exit code gives a single line with
    // Python's error text. The caller's list comparison then fails and shows the cause, where an
    // empty list would hide it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {"python failed: " + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The name goes into the section line unchanged, so callers pass it as it stands in a file:
// "Line%0AFeed" is read back by QSettings as a name with a line break in it.
QByteArray materialGroup(const QByteArray& name, const QByteArray& keys = "LayerHeight=0.1\nBaseTime=4\n")
{
    return "[MaterialType-" + name + "]\n" + keys;
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison of
// two results proves something only if the first one has content.
QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QSettings treats the keys of "[General]" as keys without a group. That is why they are read back
// as plain "MachineID", and why childGroups() counts only the material sections.
QByteArray header(int machineId) { return "[General]\nProduct=Sorrelvaunt 2.2.4\nMachineID=" + QByteArray::number(machineId) + "\n"; }

} // namespace

// Export: read back by configparser, the layer height's shortest text and
// "LightIntensity" 1 where the printer has no light row.
TEST_F(UiTest, PrintSettingExport)
{
    clearProfiles();
    QTemporaryDir dir;
    // The height is entered in micrometres and written in millimetres: 25 becomes 0.025. The light
    // box is set to 80 percent in each case, but only the printer with a light row writes 0.8.
    const struct {
        int machine;
        int customMicrometres;
        QString layerHeight;
        QString light;
    } cases[] = {
        {MachinePalvane89, 25, "0.025", "1"},
        {MachinePalvane89, 100, "0.1", "1"},
        {MachineBrisko, 50, "0.05", "0.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customMicrometres);
        PrintSettingDlg dlg;
        selectMachine(dlg, c.machine);
        selectMaterial(dlg, -2, "[Custom Material]");
        dlg.customHeightBox()->setValue(c.customMicrometres);
        dlg.lightIntensityBox()->setValue(80);
        dlg.baseTimeBox()->setValue(2.5);
        dlg.densityBox()->setValue(60);
        dlg.bottomGridCmb()->setCurrentIndex(0);
        const QString file = dir.filePath("out.cfg");
        // The file already holds a foreign section. Had the export merged into it, "Stale key=1"
        // would turn up in the exact comparison below.
        ASSERT_TRUE(writeText(file, "[Stale]\nkey=1\n"));
        ASSERT_TRUE(dlg.exportConfig(file));
        // Section names stand escaped the way the settings class escapes them.
        QStringList lines = readByConfigparser(file);
        QString group;
        for (QString& line : lines) {
            // The escaped section name holds no space, so the first space in the line separates it
            // from the key. The name is replaced by the fixed word "Material" here and checked in
            // decoded form through QSettings below.
            if (line.startsWith("MaterialType-")) {
                group = line.section(' ', 0, 0);
                line = "Material " + line.section(' ', 1);
            }
        }
        QSettings back(file, QSettings::IniFormat);
        EXPECT_EQ(back.childGroups(), QStringList{"MaterialType-[Custom Material]"});
        const QString m = "Material ";
        // Fields the test sets itself are expected as literal text, such as 60 percent density as
        // 0.6. The others are taken from what the dialog's boxes show, so a changed default does
        // not break the test.
        const QStringList want = {
            "General Product=Sorrelvaunt 2.2.4",
            "General MachineID=" + QString::number(c.machine),
            "General MachineType=" + DataMgr::machine(c.machine).name,
            m + "LayerHeight=" + c.layerHeight,
            m + "BaseTime=2.5",
            m + "AttachTime=" + QString::number(dlg.attachTimeBox()->value()),
            m + "GradualTimeLayers=" + QString::number(dlg.baseLayersBox()->value()),
            m + "LightIntensity=" + c.light,
            m + "AdjustX=" + QString::number(dlg.xAdjustBox()->value()),
            m + "AdjustY=" + QString::number(dlg.yAdjustBox()->value()),
            m + "OutlineCompensation=" + QString::number(dlg.outlineBox()->value()),
            m + "BaseFill=true",
            m + "BaseFillDensity=0.6",
            m + "BaseFillThickness=" + QString::number(dlg.lineWidthBox()->value()),
            m + "BaseFillHeight=" + QString::number(dlg.bottomThicknessBox()->value()),
        };
        QStringList got = lines;
        QStringList wanted = want;
        // Both lists are sorted because the order of the keys is no part of the format; a missing,
        // extra or repeated line still shows up.
        got.sort();
        wanted.sort();
        EXPECT_EQ(got, wanted) << lines.join('\n').toStdString();
    }
}

// Export through its dialog: the proposed name in the last folder, ".cfg"
// appended, the folder remembered; importing it again names the copy "-1".
TEST_F(UiTest, PrintSettingExportImportRoundTrip)
{
    clearProfiles();
    QTemporaryDir dir;
    cfg().loadFileDir = dir.path();
    PrintSettingDlg dlg;
    selectMaterial(dlg, 1001, "Standard Grey");
    dlg.layerCmb()->setCurrentIndex(dlg.layerCmb()->findText("100μm"));
    dlg.baseTimeBox()->setValue(5.5);
    FileAnswers files;
    // The answer has no extension and lies in a subfolder, which tells the appended ".cfg" and the
    // newly remembered folder apart from the proposed path. The subfolder has to exist before
    // onExport writes into it.
    files.save(dir.filePath("sub/dental_slice_profile"));
    QDir(dir.path()).mkpath("sub");
    dlg.onExport();
    ASSERT_EQ(files.saveRequests().size(), 1);
    EXPECT_EQ(files.saveRequests()[0].caption, "Select a path to save file");
    EXPECT_EQ(files.saveRequests()[0].directory, dir.filePath("dental_slice_profile"));
    const QString file = dir.filePath("sub/dental_slice_profile.cfg");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(cfg().loadFileDir, dir.filePath("sub"));

    ASSERT_TRUE(addProfile(MachineBrisko, "Standard Grey"));
    // The profile was added to the store while the dialog was open, so the material list has to be
    // refilled before the import.
    dlg.updateMaterialCmb(1001, "Standard Grey");
    files.open({file});
    MsgAnswers boxes;
    dlg.onImport();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Information");
    EXPECT_EQ(boxes.boxes()[0].text, "Profile import success!");
    EXPECT_EQ(profileNames(MachineBrisko), (QStringList{"Standard Grey", "Standard Grey-1"}));
    const auto& prefs = CustomSlnMgrDLP::sln(MachineBrisko, "Standard Grey-1");
    // Only the layer record shown at export travels in the file, so the copy has one record at 0.1
    // mm, although the built-in material offers several heights.
    ASSERT_EQ(prefs.size(), 1);
    EXPECT_FLOAT_EQ(prefs[0].layerHeight, 0.1f);
    EXPECT_FLOAT_EQ(prefs[0].baseTime, 5.5f);
    EXPECT_EQ(dlg.materialCmb()->currentText(), "Standard Grey-1 *");
    EXPECT_EQ(entryTexts(dlg.layerCmb()), QStringList{"100μm"});
    EXPECT_TRUE(dlg.removeButton()->isEnabled());
    EXPECT_FALSE(dlg.defaultButton()->isEnabled());
}

// The names imported copies get from the listed names.
TEST_F(UiTest, PrintSettingImportNames)
{
    QTemporaryDir dir;
    // The suffix is one above the highest in use, not the first gap: with "Resin", "Resin-2" and
    // "Resin-7" listed, the copy becomes "Resin-8". Names are compared with case, so "resin" does
    // not clash with "Resin". A built-in material's name counts as taken even with no profile
    // stored.
    const struct {
        QStringList profiles;
        QByteArray imported;
        QString want;
    } cases[] = {
        {{}, "Resin", "Resin"},
        {{"Resin"}, "Resin", "Resin-1"},
        {{"Resin", "Resin-2", "Resin-7"}, "Resin", "Resin-8"},
        {{"resin"}, "Resin", "Resin"},
        {{}, "Standard Grey", "Standard Grey-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        clearProfiles();
        for (const QString& p : c.profiles)
            ASSERT_TRUE(addProfile(MachineBrisko, p));
        PrintSettingDlg dlg;
        const QString file = dir.filePath("in.cfg");
        ASSERT_TRUE(writeText(file, header(MachineBrisko) + materialGroup(c.imported)));
        MsgAnswers boxes;
        EXPECT_TRUE(dlg.importConfig(file));
        // importConfig reports through its return value here; the message boxes about success or
        // failure come from onImport.
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_TRUE(profileNames(MachineBrisko).contains(c.want));
        EXPECT_EQ(profileNames(MachineBrisko).size(), c.profiles.size() + 1);
        EXPECT_EQ(dlg.selectedMaterialName(), c.want);
    }
}

// The file's product and printer: a foreign product fails without a
// question; another or no printer asks, and only Yes imports (into the
// dialog's printer).
TEST_F(UiTest, PrintSettingImportProductAndPrinter)
{
    QTemporaryDir dir;
    // The answer is the index of the button in "Yes", "No", and 2 stands for closing the box. The
    // second case shows that the product is matched without regard to case or version number.
    const struct {
        const char* what;
        QByteArray head;
        int answer; // -1: no question
        bool imported;
    } cases[] = {
        {"foreign product", "[General]\nProduct=Other 1.0\nMachineID=4\n", -1, false},
        {"product in other case", "[General]\nProduct=SORRELVAUNT 9\nMachineID=4\n", -1, true},
        {"other printer, Yes", header(MachineBriskoS), 0, true},
        {"other printer, No", header(MachineBriskoS), 1, false},
        {"other printer, closed", header(MachineBriskoS), 2, false},
        {"no printer, Yes", "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearProfiles();
        PrintSettingDlg dlg;
        const QString file = dir.filePath("in.cfg");
        ASSERT_TRUE(writeText(file, c.head + materialGroup("Resin")));
        MsgAnswers boxes({c.answer});
        FileAnswers files;
        files.open({file});
        dlg.onImport();
        const int questions = c.answer < 0 ? 0 : 1;
        // The result message follows the question in each case, so declining also ends with the
        // failure text.
        ASSERT_EQ(boxes.boxes().size(), questions + 1);
        if (questions) {
            EXPECT_EQ(boxes.boxes()[0].text, "Machine id does not matched, are you sure to continue?");
            EXPECT_EQ(boxes.boxes()[0].buttons, (QStringList{"Yes", "No"}));
        }
        EXPECT_EQ(boxes.boxes().last().text, c.imported ? "Profile import success!" : "Profile import fail!");
        EXPECT_EQ(profileNames(MachineBrisko), c.imported ? QStringList{"Resin"} : QStringList());
        // The file's own printer gets no profile, even when Yes was answered.
        EXPECT_TRUE(profileNames(MachineBriskoS).isEmpty());
    }
}

// Groups: three give three profiles with the last selected; names no file
// can carry are skipped; values that are no finite number keep the
// defaults; a file of only such groups fails.
TEST_F(UiTest, PrintSettingImportGroups)
{
    clearProfiles();
    QTemporaryDir dir;
    PrintSettingDlg dlg;
    const QString file = dir.filePath("in.cfg");
    const QByteArray longName(129, 'a');
    // 81 three-byte characters, written escaped: a 257-byte file name.
    const QByteArray wide = QByteArray("%U4E2D").repeated(81);
    // Skipped groups do not fail the import as long as one usable group remains. "[Other]" lacks
    // the material prefix and is passed over. In "Three", 1e50 is a valid number but overflows a
    // float, whose largest value is about 3.4e38, so it counts as not finite, while 101.5 is kept.
    ASSERT_TRUE(writeText(file, header(MachineBrisko) + materialGroup("One") + materialGroup("Two") +
                                    materialGroup("Line%0AFeed") + materialGroup(longName) + materialGroup(wide) +
                                    "[Other]\nLayerHeight=0.2\n" +
                                    materialGroup("Three", "LayerHeight=nan\nBaseTime=inf\nAttachTime=-inf\n"
                                                           "GradualTimeLayers=many\nAdjustX=1e50\n"
                                                           "AdjustY=101.5\nLightIntensity=0.5\nBaseFill=true\n")));
    ASSERT_TRUE(dlg.importConfig(file));
    EXPECT_EQ(profileNames(MachineBrisko), (QStringList{"One", "Three", "Two"}));
    // The settings class lists groups in name order: the last one is shown.
    EXPECT_EQ(dlg.selectedMaterialName(), "Two");
    // The boxes show the values of "Two", whose group uses the helper's default keys: base time 4
    // and height 0.1 mm.
    EXPECT_EQ(dlg.baseTimeBox()->value(), 4.0);
    EXPECT_EQ(entryTexts(dlg.layerCmb()), QStringList{"100μm"});
    const SlicePrefDLP defaults;
    const SlicePrefDLP& three = CustomSlnMgrDLP::sln(MachineBrisko, "Three")[0];
    EXPECT_EQ(three.layerHeight, defaults.layerHeight);
    EXPECT_EQ(three.baseTime, defaults.baseTime);
    EXPECT_EQ(three.attachTime, defaults.attachTime);
    EXPECT_EQ(three.gradualTimeLayer, defaults.gradualTimeLayer);
    EXPECT_EQ(three.xAdjust, defaults.xAdjust);
    EXPECT_FLOAT_EQ(three.yAdjust, 101.5f);
    EXPECT_FLOAT_EQ(three.lightIntensity, 0.5f); // the light row is shown
    EXPECT_TRUE(three.baseInfillEnable);

    // Every group skipped: fail, and the listing stays.
    clearProfiles();
    ASSERT_TRUE(writeText(file, header(MachineBrisko) + materialGroup("Line%0AFeed") + materialGroup(wide)));
    PrintSettingDlg other;
    const int entries = other.materialCmb()->count();
    EXPECT_FALSE(other.importConfig(file));
    EXPECT_TRUE(profileNames(MachineBrisko).isEmpty());
    EXPECT_EQ(other.materialCmb()->count(), entries);
    // The profile folder itself is checked as well, because a file left over from a refused name
    // need not appear among the listed names.
    EXPECT_TRUE(QDir(Singleton<PathMgr>::instance()->sliceProfileDir()).entryList(QDir::Files).isEmpty());

    // No light row: the key is not read.
    ASSERT_TRUE(writeText(file, header(MachinePalvane89) + materialGroup("Dim", "LightIntensity=0.5\n")));
    // The dialog is switched to the printer named in the header, so the import raises no question
    // about a different printer. The light value then stays at 1 although the file says 0.5.
    selectMachine(other, MachinePalvane89);
    ASSERT_TRUE(other.importConfig(file));
    EXPECT_FLOAT_EQ(CustomSlnMgrDLP::sln(MachinePalvane89, "Dim")[0].lightIntensity, 1.0f);
}

// Files the settings reader must not read as they are: a value it would
// decode into a list of 2^31 items, or a file larger than any exchange
// file. The import fails at once with the file and the fault named,
// stores nothing and leaves the file as it was; an export over it
// replaces it whole.
TEST_F(UiTest, PrintSettingImportDamagedFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("in.cfg");
    const QByteArray damaged = header(MachineBriskoS) +
                               materialGroup("Resin", "LayerHeight=0.1\nBaseTime=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
    const struct {
        const char* what;
        // The second case is one byte over the limit of 16 * 1024 * 1024 = 16777216. The grown
        // file still contains the damaged value, yet the size is the fault expected, so the size
        // has to be checked before the content.
        qint64 size; // > 0: the file grown to this size
        QString why;
    } cases[] = {
        {"damaged value", 0,
         "the value of \"MaterialType-Resin/BaseTime\" (line 6) cannot be read: a list of 2147483647 items in 0 bytes"},
        {"too large", 16 * 1024 * 1024 + 1, "larger than 16777216 bytes, more than any such file holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearProfiles();
        PrintSettingDlg dlg;
        ASSERT_TRUE(writeText(file, damaged));
        if (c.size > 0)
            ASSERT_TRUE(QFile(file).resize(c.size));
        // The snapshot is taken after the file has been grown, so that it matches what the import
        // is given.
        const QByteArray before = fileText(file);
        MsgAnswers boxes;
        FileAnswers files;
        files.open({file});
        dlg.onImport();
        // A single box means the file was rejected before the printer question was asked.
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Warning");
        EXPECT_EQ(boxes.boxes()[0].text, "Profile import fail!\n" + file + ": " + c.why);
        EXPECT_TRUE(profileNames(MachineBrisko).isEmpty());
        EXPECT_EQ(fileText(file), before);

        files.save(file);
        MsgAnswers overwrite({0});
        dlg.onExport();
        QSettings written(file, QSettings::IniFormat);
        // The damaged file named the other printer, so finding the dialog's printer here shows
        // that the header was written anew.
        EXPECT_EQ(written.value("MachineID").toInt(), int(MachineBrisko));
        EXPECT_EQ(written.childGroups().size(), 1);
        // A few keys fit well within 4096 bytes; a larger file would mean that the 16 MB of
        // padding had survived the export.
        EXPECT_LT(QFileInfo(file).size(), 4096);
    }
}
