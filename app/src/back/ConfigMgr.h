#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QSettings;

// The user's settings: one INI file "config" in the user folder, read once
// into the public fields at start. Windows change the fields of one group
// and call that group's writer, which writes the whole group and flushes.
// Used through Singleton<ConfigMgr>, on the GUI thread only.
class ConfigMgr {
public:
    ConfigMgr();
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

    static void syncGeneral();
    static void syncHistory();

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

private:
    void readGeneral();
    void readHistory();
    void checkValid();
    void checkResetConfig();
    // The per-printer slice settings, the support settings and the tool
    // groups; they come with their own records and writers.
    void readSliceSupportAndToolGroups();
    void installComData();

    std::unique_ptr<QSettings> m_settings;
};
