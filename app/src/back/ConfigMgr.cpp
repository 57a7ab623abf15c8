/*
 * Loads the settings file into public fields at construction, replaces values out of range and
 * writes groups back on request. Construction follows a fixed order: the file is checked and
 * opened, the general and history groups are read and validated, a file of another version is
 * reset, then the remaining groups load and the printer table is installed. A changed field
 * reaches the file only when its group's writer runs. The static writers act on the shared
 * instance, while construction works on its own object.
 */
#include "back/ConfigMgr.h"

#include "back/CheckedSettings.h"
#include "back/ComDataProvider.h"
#include "back/ComDataTable.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace {

// Compared with the version stored in the file. Changing this text makes the next start reset
// every group but general and history.
const char* const settingsVersion = "1.2.0";

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

} // namespace

ConfigMgr::ConfigMgr() : ConfigMgr(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config")) {}

ConfigMgr::ConfigMgr(const QString& path) : version(settingsVersion)
{
    // Asked before open, which may move the file aside: a file that was too large still counts as
    // present.
    fileAbsent = !QFileInfo::exists(path);
    open(path);
    // A missing version reads as an empty text and so counts as changed; a new file gets its
    // version and first values that way.
    versionChanged = m_settings->value("version", QString()).toString() != version;
    readGeneral();
    readHistory();
    // Runs before the reset, so that checkResetConfig writes the corrected values and not the ones
    // read.
    checkValid();
    checkResetConfig();
    // Comes after the reset, so groups that were cleared load with their defaults.
    readSliceSupportAndToolGroups();
    installComData();
}

// Defined here because the unique_ptr members need the complete CheckedSettings and QSettings,
// which the header only declares.
ConfigMgr::~ConfigMgr() = default;

// The toolkit's reader decodes some values at its word (a list of 2^31
// items from eight bytes) and rereads the whole file at every write: it
// gets the file only once the file holds no such value.
void ConfigMgr::open(const QString& path)
{
    auto checked = std::make_unique<CheckedSettings>(path);
    if (checked->tooLarge()) {
        const QString aside = path + ".too-large";
        // QFile::rename does not replace an existing file, so the one set aside by an earlier
        // start has to go first.
        QFile::remove(aside);
        const bool kept = QFile::rename(path, aside);
        const QByteArray outcome = kept ? "kept as " + QFileInfo(aside).fileName().toLocal8Bit() + "; the settings start anew"
                                        : QByteArray("not read; the settings start anew for this run");
        note(checked->logLines("Settings file", outcome.constData()));
        if (!kept) {
            m_checked = std::move(checked);
            // The large file is still at path, and opening it there would read it after all.
            // Settings without a file name take its place.
            m_settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
            return;
        }
    } else if (!checked->damages().isEmpty()) {
        note(checked->logLines("Settings file", "its default is kept"));
        // QSaveFile replaces the target only at commit, so a failed write leaves the old file as
        // it was.
        QSaveFile clean(path);
        const bool written = clean.open(QIODevice::WriteOnly) &&
                             clean.write(checked->text()) == checked->text().size() && clean.commit();
        if (!written) {
            note({"Settings file " + path + ": cannot be written without its damaged values; this run keeps its "
                                            "settings in a copy"});
            // Takes the copy's file name before checked is moved from. m_checked is declared ahead
            // of m_settings, so at destruction the settings go first and the copy they use
            // outlives them.
            m_settings = std::make_unique<QSettings>(checked->settings().fileName(), QSettings::IniFormat);
            m_checked = std::move(checked);
            return;
        }
    }
    // Reads the intact or cleaned file; after a successful rename nothing is left at path and the
    // settings start empty.
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void ConfigMgr::note(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    m_startLog << lines;
}

// Keys and group must match writeGeneral, or a saved choice would come back as its default.
// contactUrl is read here, but that writer leaves it out.
void ConfigMgr::readGeneral()
{
    QSettings& s = *m_settings;
    s.beginGroup("general_");
    imaginaryVer = s.value("imaginaryVer", "2.2.4").toString();
    language = s.value("language", defaultLanguage()).toString();
    autoLayout = s.value("autoLayout", true).toBool();
    autoCheckUpdate = s.value("autoCheckUpdate", true).toBool();
    maximumStartup = s.value("maximumStartup", true).toBool();
    repairHints = s.value("repairHints", false).toBool();
    showOpenGLExcept = s.value("showOpenGLExcept", true).toBool();
    overhangThresh = s.value("overhangThresh", 45.0f).toFloat();
    fontSize = s.value("fontSize", defaultFontSize()).toInt();
    disabledAds = s.value("disabledAds", QStringList()).toStringList();
    contactUrl = s.value("contactUrl", QString()).toString();
    s.endGroup();
}

void ConfigMgr::readHistory()
{
    QSettings& s = *m_settings;
    s.beginGroup("history");
    windowRect = s.value("windowRect", defaultWindowRect()).toRect();
    fileListDlgRect = s.value("fileListDlgRect", QRect()).toRect();
    loadFileDir = s.value("loadFileDir", Singleton<PathMgr>::instance()->defaultSaveDir()).toString();
    // The newest entries stand at the end: of 20 stored files the first 5 are dropped and the last
    // 15 stay.
    recentFile = s.value("recentFile", QStringList()).toStringList();
    // Only the newest are listed; a list edited to thousands would make the
    // File menu crawl.
    if (recentFile.size() > recentFileLimit)
        recentFile = recentFile.mid(recentFile.size() - recentFileLimit);
    connectMode = s.value("connectMode", 0).toInt();
    connectUsb = s.value("connectUsb", "Varnel 3D Printer").toString();
    connectIpPort = s.value("connectIpPort", "192.168.1.100:8899").toString();
    machineId = s.value("machineId", 4).toInt();
    orthographicView = s.value("orthographicView", false).toBool();
    showOutline = s.value("showOutline", false).toBool();
    showSliceOutline = s.value("showSliceOutline", true).toBool();
    showSteepOverhang = s.value("showSteepOverhang", false).toBool();
    showSupportPointsOnly = s.value("showSupportPointsOnly", false).toBool();
    autoLayoutSpace = s.value("autoLayoutSpace", 1.0f).toFloat();
    autoLayoutOffset = s.value("autoLayoutOffset", 1.0f).toFloat();
    autoLayoutCenterHighModel = s.value("autoLayoutCenterHighModel", false).toBool();
    s.endGroup();
}

void ConfigMgr::checkValid()
{
    const DataMgr& data = *Singleton<DataMgr>::instance();
    const QVector<DatLanguage>& langs = data.languages();
    if (std::none_of(langs.begin(), langs.end(), [&](const DatLanguage& l) { return l.code == language; }))
        language = defaultLanguage();
    // A text that is no number reads as 0 and ends here too.
    if (overhangThresh < 15.0f || overhangThresh > 60.0f)
        overhangThresh = 45.0f;
    // The cast turns a negative number into a huge one, so a single test rejects both sides: -1
    // becomes 4294967295 and fails like 3. connectMode below is tested the same way.
    if (unsigned(fontSize) >= 3)
        fontSize = defaultFontSize();
    if (unsigned(connectMode) >= 2)
        connectMode = 0;
    const QVector<DatMachine>& machines = data.machines();
    if (std::none_of(machines.begin(), machines.end(), [&](const DatMachine& m) { return m.id == machineId; }))
        machineId = 4;
}

// A file of another settings version is written anew: the general and
// history values read above stay, every other group goes back to its
// defaults.
void ConfigMgr::checkResetConfig()
{
    if (!versionChanged)
        return;
    // These three start from their defaults instead of being carried over like the other fields of
    // the two groups.
    showOpenGLExcept = true;
    windowRect = defaultWindowRect();
    fileListDlgRect = QRect();
    // clear also removes the stored version; without writing it again the next start would reset
    // the file once more.
    m_settings->clear();
    m_settings->setValue("version", version);
    // Called on this object, not through syncGeneral: the shared instance may be the very one
    // still under construction.
    writeGeneral();
    writeHistory();
}

// The stored solutions come before the per-printer groups that look into
// them.
void ConfigMgr::readSliceSupportAndToolGroups()
{
    fillSolutionDLP();
    fillSolutionSupport();
    readSliceGroups();
    readSupportDLP();
    readToolGroups();
}

// From here on the printer listings and connections know the built-in models
// (by the machine type their printers report) and log into the private
// temporary folder.
void ConfigMgr::installComData()
{
    // Filled completely before it is installed, so whoever asks ComDataProvider for the current
    // table finds all models and the folder.
    auto table = std::make_shared<ComDataTable>();
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        table->addModel(m.id, QString::fromStdString(m.fullName), m.pid);
    table->setTempDir(Singleton<PathMgr>::instance()->tempDir());
    ComDataProvider::install(table);
}

void ConfigMgr::syncGeneral() { cfg().writeGeneral(); }

void ConfigMgr::syncHistory() { cfg().writeHistory(); }

void ConfigMgr::writeGeneral()
{
    const ConfigMgr& c = *this;
    QSettings& s = *m_settings;
    // m_settings serves every writer, so each beginGroup needs its endGroup; a group left open
    // would prefix all later keys.
    s.beginGroup("general_");
    s.setValue("imaginaryVer", c.imaginaryVer);
    s.setValue("language", c.language);
    s.setValue("autoLayout", c.autoLayout);
    s.setValue("autoCheckUpdate", c.autoCheckUpdate);
    s.setValue("repairHints", c.repairHints);
    s.setValue("showOpenGLExcept", c.showOpenGLExcept);
    s.setValue("maximumStartup", c.maximumStartup);
    s.setValue("overhangThresh", c.overhangThresh);
    s.setValue("fontSize", c.fontSize);
    s.setValue("disabledAds", c.disabledAds);
    s.endGroup();
    s.sync();
}

// The keys mirror readHistory. recentFile is written at whatever length it has, since the limit is
// applied on reading.
void ConfigMgr::writeHistory()
{
    const ConfigMgr& c = *this;
    QSettings& s = *m_settings;
    s.beginGroup("history");
    s.setValue("windowRect", c.windowRect);
    s.setValue("fileListDlgRect", c.fileListDlgRect);
    s.setValue("loadFileDir", c.loadFileDir);
    s.setValue("recentFile", c.recentFile);
    s.setValue("connectMode", c.connectMode);
    s.setValue("connectUsb", c.connectUsb);
    s.setValue("connectIpPort", c.connectIpPort);
    s.setValue("machineId", c.machineId);
    s.setValue("orthographicView", c.orthographicView);
    s.setValue("showOutline", c.showOutline);
    s.setValue("showSliceOutline", c.showSliceOutline);
    s.setValue("showSteepOverhang", c.showSteepOverhang);
    s.setValue("showSupportPointsOnly", c.showSupportPointsOnly);
    s.setValue("autoLayoutSpace", c.autoLayoutSpace);
    s.setValue("autoLayoutOffset", c.autoLayoutOffset);
    s.setValue("autoLayoutCenterHighModel", c.autoLayoutCenterHighModel);
    s.endGroup();
    s.sync();
}

QString ConfigMgr::defaultLanguage()
{
    QStringList codes;
    for (const DatLanguage& l : Singleton<DataMgr>::instance()->languages())
        codes << l.code;
    // Only codes of built-in languages are offered for the match with the system locale's name,
    // which looks like de_DE.
    return Utils::matchLanStr(codes, "", QLocale::system().name(), "");
}

int ConfigMgr::defaultFontSize()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 0;
    // Both limits are exclusive: 96 dpi gives 0, 120 and 144 give 1, 192 gives 2.
    const qreal dpi = screens.first()->logicalDotsPerInch();
    if (dpi > 144)
        return 2;
    if (dpi > 96)
        return 1;
    return 0;
}

QRect ConfigMgr::defaultWindowRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Only a QApplication has a widget style; under a plain core or GUI application the title bar
    // counts as 0.
    const QStyle* style = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
    const QSize available = screen ? screen->availableGeometry().size() : QSize();
    const int titleBar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    return defaultWindowRect(available, titleBar, defaultFontSize());
}

QRect ConfigMgr::defaultWindowRect(const QSize& available, int titleBarHeight, int fontSize)
{
    static const QSize preferred[] = {{960, 720}, {1440, 1080}, {1920, 1440}};
    // The clamp keeps a size outside 0 to 2 from indexing past the table.
    const QSize p = preferred[std::clamp(fontSize, 0, 2)];
    if (available.isEmpty()) // no screen to fit
        return QRect(QPoint(0, 0), p);
    // With 1920 x 1040 available, a title bar of 30 and font size 1, the width stays 1440, the
    // height is cut from 1080 to 980, and the window lands at (240, 30).
    const int w = std::min(p.width(), available.width() - 16);
    const int h = std::min(p.height(), available.height() - 2 * titleBarHeight);
    return QRect((available.width() - w) / 2, (available.height() - h) / 2, w, h);
}

QStringList ConfigMgr::fromDoubleVec(const QVector<double>& values)
{
    QStringList texts;
    texts.reserve(values.size());
    // Six significant digits are kept: 0.05 gives "0.05", 1234567 gives "1.23457e+06".
    for (double v : values)
        texts << QString::number(v, 'g', 6);
    return texts;
}

QVector<double> ConfigMgr::toDoubleVec(const QStringList& texts)
{
    QVector<double> values;
    values.reserve(texts.size());
    for (const QString& t : texts) {
        bool ok = false;
        const float v = t.toFloat(&ok);
        // A text that is no number still adds an entry, 0, so later values keep their positions.
        // Parsing goes through float, so "0.1" comes back as about 0.1000000015.
        values << (ok ? double(v) : 0.0);
    }
    return values;
}
