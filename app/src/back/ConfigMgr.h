#pragma once

#include "back/DataRecords.h"
#include "back/PrinterCfg.h"
#include "back/ToolCfg.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>
#include <memory>

class CheckedSettings;
class QSettings;

// The user's settings: one INI file "config" in the user folder, read once
// into the public fields at start. Windows change the fields of one group
// and call that group's writer, which writes the whole group and flushes.
// Used through Singleton<ConfigMgr>, on the GUI thread only.
//
// The file is checked before it is read (CheckedSettings): a value that
// cannot be read safely is taken out of the file, with a line on standard
// output, and keeps its default. A file larger than any settings file is
// kept aside as "config.too-large" and the settings start anew.
class ConfigMgr {
public:
    // The recent files kept; a longer list in the file keeps its newest.
    static constexpr int recentFileLimit = 15;

    ConfigMgr();
    // The settings of this file (a fresh instance, not the program's own,
    // for a test or a fuzzer).
    explicit ConfigMgr(const QString& path);
    ~ConfigMgr();

    bool fileAbsent = false;     // there was no settings file at start
    bool versionChanged = false; // the stored version differed (or was missing)
    QString version;

    // Group "general_".
    QString imaginaryVer; // the version the update check takes as installed
    QString language;
    bool autoCheckUpdate = true;
    bool autoLayout = true;
    bool repairHints = false;
    bool showOpenGLExcept = true;
    bool maximumStartup = true;
    float overhangThresh = 45.0f; // degrees, 15 to 60
    int fontSize = 0;             // 0 small, 1 medium, 2 large
    QStringList disabledAds;
    QString contactUrl; // the maker's page of "Contact Us"; read only, none by default

    // Group "history".
    QRect windowRect;
    QRect fileListDlgRect; // null: not yet placed
    QString loadFileDir;
    QStringList recentFile;
    int connectMode = 0; // 0 USB, 1 network
    QString connectUsb;
    QString connectIpPort;
    int machineId = 4;
    bool orthographicView = false;
    bool showOutline = false;
    bool showSliceOutline = true;
    bool showSteepOverhang = false;
    bool showSupportPointsOnly = false;
    float autoLayoutSpace = 1.0f;
    float autoLayoutOffset = 1.0f;
    bool autoLayoutCenterHighModel = false;

    // Per printer model: the slice choices (groups "slice<model>") and the
    // support choices (group "supportDLP"), by model id.
    std::map<int, CfgSlice> sliceCfgs;
    std::map<int, CfgSupportSln> supportSlnCfgs;
    // The tools' last options, each in its group of the same name.
    CfgMakeHole makeHole;
    CfgBracket bracket;
    CfgExtractShell extractShell;
    // Working copies of the built-in slice solutions (model, material) and
    // support solutions (model, solution id). Edits last for the run only.
    std::map<int, std::map<int, QVector<SlicePrefDLP>>> solutionDLPs;
    std::map<int, std::map<int, SupportPref>> solutionSupports;
    CfgDentalBase dentalBase; // direction is 0 at every start and never stored
    CfgFontModel fontModel;
    CfgEraser eraser;

    static void syncGeneral();
    static void syncHistory();

    // The model's slice choices; a zero record is made for a model without one.
    static CfgSlice& sliceCfg(int machineId);
    static void syncSlice(int machineId);
    // The stored records of the model and material (an empty list is made
    // when missing) and one of them: an index outside the list throws
    // std::out_of_range and touches no record.
    static QVector<SlicePrefDLP>& solutionDLP(int machineId, int materialId);
    static SlicePrefDLP& solutionDLP(int machineId, int materialId, int index);
    // Stored solutions are never written: edits last until the program ends.
    static void syncSolutionDLP(int machineId, int materialId, int index);
    // The layer height that goes with a choice: record `solution` of the user
    // profile `profileName` (material -1) or of the model's built-in
    // solution; 0.05 (single precision) for a negative or too large index,
    // and with "invalid slice config" on standard output when the material
    // or profile is unknown.
    static double customSliceHeight(int machineId, int materialId, int solution, const QString& profileName);
    // a * 65536 + b in 32-bit arithmetic.
    static int mixedMaterialId(int a, int b);

    // The stored support solution; a record with the SupportPref defaults is
    // made and kept for a model and id without one.
    static SupportPref& solutionSupport(int machineId, SupportSlnId id);
    static void syncSolutionSupport(int machineId, SupportSlnId id);
    // Every model of supportSlnCfgs in increasing id order, six keys each.
    static void syncSupportDLP();
    // Left to the settings' own deferred write from the event loop (or the
    // next writer's flush); every other writer flushes before it returns.
    static void syncMakeHole();
    static void syncBracket();
    static void syncExtractShell();
    static void syncDentalBase();
    static void syncFontModel();
    static void syncEraser();

    // From the system locale and the built-in languages.
    static QString defaultLanguage();
    // From the first screen's logical dots per inch.
    static int defaultFontSize();
    // Centred on the default screen's available area.
    static QRect defaultWindowRect();
    static QRect defaultWindowRect(const QSize& available, int titleBarHeight, int fontSize);

    static QStringList fromDoubleVec(const QVector<double>& values);
    static QVector<double> toDoubleVec(const QStringList& texts);

    // The settings file, for the writers of every group.
    QSettings& settings() { return *m_settings; }
    // What the start found wrong with the file, one line each, as printed
    // then: the program's log begins after the settings are read, and
    // takes these lines first.
    const QStringList& startLog() const { return m_startLog; }

private:
    void open(const QString& path);
    void writeGeneral();
    void writeHistory();
    void readGeneral();
    void readHistory();
    void checkValid();
    void checkResetConfig();
    // The per-printer slice settings, the support settings and the tool
    // groups; they come with their own records and writers.
    void readSliceSupportAndToolGroups();
    void fillSolutionDLP();
    void fillSolutionSupport();
    void readSliceGroups();
    void readSupportDLP();
    void readToolGroups();
    void installComData();

    void note(const QStringList& lines);

    QStringList m_startLog;
    // Where the file could not be written clean: its checked copy.
    std::unique_ptr<CheckedSettings> m_checked;
    std::unique_ptr<QSettings> m_settings;
};
