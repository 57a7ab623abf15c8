// What the saves of a killed process leave beside the settings and the
// profiles is removed, and only that: not what a running process owns, not
// what another writer is writing, not the user's own files.

#include "back/ProfileFiles.h"
#include "back/StaleFiles.h"

#include "EndedProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool put(const QString& path, const QByteArray& bytes = "left behind")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList hidden(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(StaleFiles, ProfileWritesRemoveTheCopiesOfKilledWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dead = QString::number(endedPid());
    const QString me = QString::number(::getpid());
    for (const QString& name : QStringList{".profile-" + dead + "-ab12", ".profile-" + dead + "-ab12.lock",
                                ".profile-" + dead + "-ab12.XyZwVu", ".profile-" + me + "-cd34", ".profile-oldone",
                                ".profile-newone", "4_Mine.profile_dlp"})
        ASSERT_TRUE(put(dir.filePath(name)));
    // A copy of an earlier release, of a write long over.
    QFile old(dir.filePath(".profile-oldone"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    old.close();

    ASSERT_TRUE(ProfileFiles::writeSettings(dir.filePath("4_New.profile_dlp"),
                                            [](QSettings& s) { s.setValue("profileName", "New"); }));
    EXPECT_EQ(hidden(dir.path()),
              (QStringList{".profile-" + me + "-cd34", ".profile-newone", "4_Mine.profile_dlp", "4_New.profile_dlp"}));
}

TEST(StaleFiles, SettingsTemporariesGoOnlyWhileNoOneWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("config");
    ASSERT_TRUE(put(config, "[General]\nversion=1.2.0\n"));
    for (const char* name : {"config.QwErTy", "config.AbCdEf", "config.Ab1dEf", "config.backup.ini", "notes.QwErTy"})
        ASSERT_TRUE(put(dir.filePath(name)));
    {
        // Another writer holds the lock: its temporary may be the live one.
        QLockFile writer(config + ".lock");
        ASSERT_TRUE(writer.tryLock(0));
        EXPECT_EQ(StaleFiles::removeSettingsTemporaries(config), 0);
    }
    EXPECT_EQ(StaleFiles::removeSettingsTemporaries(config), 2);
    EXPECT_EQ(hidden(dir.path()), (QStringList{"config", "config.Ab1dEf", "config.backup.ini", "notes.QwErTy"}));
}
