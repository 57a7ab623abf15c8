#pragma once

#include <QString>

// The program's folders and fixed file paths, worked out once from the
// executable's folder, the home folder and the temporary folder. Used
// through Singleton<PathMgr>; the constructor creates the folders that
// belong to the user, and the paths never change afterwards.
class PathMgr {
public:
    PathMgr();

    QString adDir() const { return m_adDir; }
    QString adapterDir() const { return m_adapterDir; }
    QString userDir() const { return m_userDir; }
    QString sliceProfileDir() const { return m_sliceProfileDir; }
    QString supportProfileDir() const { return m_supportProfileDir; }
    QString dataDir() const { return m_dataDir; }
    QString docDir() const { return m_docDir; }
    QString engineDir() const { return m_engineDir; }
    QString exampleDir() const { return m_exampleDir; }
    QString firmwareDir() const { return m_firmwareDir; }
    QString userFirmwareDir() const { return m_userFirmwareDir; }
    QString homeDir() const { return m_homeDir; }
    // The private temporary folder (mode 0700, the user's own); empty when
    // none could be had.
    QString tempDir() const { return m_tempDir; }
    QString appDir() const { return m_appDir; }
    QString defaultSaveDir() const { return m_defaultSaveDir; }
    QString booleanKitPath() const { return m_booleanKitPath; }
    QString resourceDir() const { return m_resourceDir; }

    // Where the private temporary folder belongs: "<runtime>/.Sorrelvaunt"
    // when the runtime folder is a folder of the user's, else
    // "<temp>/.Sorrelvaunt-<uid>" ("/tmp" when the temporary path is empty).
    static QString privateTempPath(const QString& runtimeDir, const QString& tempPath, unsigned uid);
    // Creates the folder with mode 0700, or checks the one that is there:
    // a link, a non-folder or another owner's folder is refused, with a line
    // on standard output, and a fresh folder beside it serves instead; a
    // looser mode is made 0700. Returns the folder to use, or "".
    static QString ensurePrivateDir(const QString& path);

private:
    QString m_adDir;
    QString m_adapterDir;
    QString m_userDir;
    QString m_sliceProfileDir;
    QString m_supportProfileDir;
    QString m_dataDir;
    QString m_docDir;
    QString m_engineDir;
    QString m_exampleDir;
    QString m_firmwareDir;
    QString m_userFirmwareDir;
    QString m_homeDir;
    QString m_tempDir;
    QString m_appDir;
    QString m_defaultSaveDir;
    QString m_booleanKitPath;
    QString m_resourceDir;
};
