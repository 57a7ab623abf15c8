#include "back/StaleFiles.h"

#include "back/PathMgr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace StaleFiles {

int removeSettingsTemporaries(const QString& path)
{
    const QFileInfo file(path);
    // The settings writer locks "<file>.lock" for its whole save: holding it,
    // nothing is being written.
    QLockFile lock(path + ".lock");
    if (!lock.tryLock(0))
        return 0;
    // Six letters, as the writer's temporary file names them.
    const QRegularExpression pattern('^' + QRegularExpression::escape(file.fileName()) + "\\.[A-Za-z]{6}$");
    int removed = 0;
    const QFileInfoList entries =
        file.dir().entryInfoList(QStringList{file.fileName() + ".??????"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && pattern.match(entry.fileName()).hasMatch() && QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

void removeAtStart()
{
    const PathMgr& paths = *Singleton<PathMgr>::instance();
    removeSettingsTemporaries(Utils::joinPath(paths.userDir(), "config"));
    ProfileFiles::removeStaleCopies(paths.sliceProfileDir());
    ProfileFiles::removeStaleCopies(paths.supportProfileDir());
}

} // namespace StaleFiles
