/*
 * Checks that failed profile writes leave memory, folder and next start unchanged, for slice and
 * support profiles alike. The parent puts one stored profile into a child's folder, sets the
 * folder's mode and names the kind and the failure in environment variables. The child tries the
 * writes through failedWrites, which reaches either manager through a struct of static functions
 * with the same names. The parent then compares the files and starts a second child, which reports
 * what it loaded.
 */
#include "back/CustomSlnMgrDLP.h"
#include "back/CustomSupSlnMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"

#include "ProfileTestFiles.h"
#include "StartupChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A write that cannot complete (a read-only profile folder, a file name
// beyond the file system's 255 bytes) answers false and changes nothing:
// not the maps, not the folder, not the next start.

namespace {

// What the two managers share in these cases, so that one table serves both.
struct SliceKind {
    static constexpr const char* ext = ".profile_dlp";
    // "4_" + 3 bytes a character + ".profile_dlp" fits 255 bytes up to 80.
    static constexpr int longestName = 80;
    static QString dir() { return Singleton<PathMgr>::instance()->sliceProfileDir(); }
    static bool saveNew(const QString& name, float layerHeight)
    {
        SlicePrefDLP p;
        p.layerHeight = layerHeight;
        return CustomSlnMgrDLP::saveNewSln(4, name, DatDLPSln{0, {p, p}});
    }
    static bool saveStored(const QString& name) { return CustomSlnMgrDLP::saveSlnPref(4, name, -1); }
    static bool saveOne(const QString& name) { return CustomSlnMgrDLP::saveSlnPref(4, name, 0); }
    static bool remove(const QString& name) { return CustomSlnMgrDLP::removeSln(4, name); }
    static QString path(const QString& name) { return CustomSlnMgrDLP::slnFilePath(4, name); }
    // The model's profiles with the first value of each.
    static QStringList state()
    {
        QStringList out;
        const CustomSlnMgrDLP::SlnMap& map = CustomSlnMgrDLP::slnMap(4);
        for (auto i = map.begin(); i != map.end(); ++i)
            out << i.key() + '=' + QString::number(double(i.value().value(0).layerHeight)) + '/' +
                       QString::number(i.value().size());
        return out;
    }
};

struct SupportKind {
    static constexpr const char* ext = ".sprofile";
    // The extension is three bytes shorter than the slice one, so one more character fits: 2 + 81
    // * 3 + 9 = 254 bytes, while 82 characters would need 257.
    static constexpr int longestName = 81;
    static QString dir() { return Singleton<PathMgr>::instance()->supportProfileDir(); }
    static bool saveNew(const QString& name, float space)
    {
        SupportPref p;
        p.space = double(space);
        return CustomSupSlnMgr::saveNewSln(4, name, p);
    }
    static bool saveStored(const QString& name) { return CustomSupSlnMgr::saveSln(4, name); }
    // A support profile is saved as a whole, so this is the same call as saveStored; it is here
    // because failedWrites expects both names.
    static bool saveOne(const QString& name) { return CustomSupSlnMgr::saveSln(4, name); }
    static bool remove(const QString& name) { return CustomSupSlnMgr::removeSln(4, name); }
    static QString path(const QString& name) { return CustomSupSlnMgr::slnFilePath(4, name); }
    static QStringList state()
    {
        QStringList out;
        const CustomSupSlnMgr::SlnMap& map = CustomSupSlnMgr::slnMap(4);
        for (auto i = map.begin(); i != map.end(); ++i)
            out << i.key() + '=' + QString::number(i.value().space);
        return out;
    }
};

// The character takes three bytes in UTF-8, so the byte limit is reached with far fewer than 255
// characters.
QString cjkName(int characters) { return QString(characters, QChar(0x4e2d)); }

template <class Kind>
void failedWrites(bool readOnly)
{
    if (readOnly) {
        // A read-only folder stops only a process that is bound by file modes, which root is not.
        // Without this the writes below could succeed.
        ASSERT_TRUE(obeyFileModes());
    }
    const QStringList before = Kind::state();
    ASSERT_EQ(before.size(), 1);
    const QString keptPath = Kind::path("Kept");

    // One character too many: a slice name of 81 gives 2 + 243 + 12 = 257 bytes.
    const QString name = readOnly ? QString("New") : cjkName(Kind::longestName + 1);
    EXPECT_FALSE(Kind::saveNew(name, 0.3f));
    EXPECT_EQ(Kind::state(), before);
    // A name whose save failed must not be left with a file path.
    EXPECT_EQ(Kind::path(name), "");

    if (readOnly) {
        // The stored profile can be neither changed, replaced nor removed.
        EXPECT_FALSE(Kind::saveStored("Kept"));
        EXPECT_FALSE(Kind::saveOne("Kept"));
        EXPECT_FALSE(Kind::saveNew("Kept", 0.4f));
        EXPECT_FALSE(Kind::remove("Kept"));
        EXPECT_EQ(Kind::state(), before);
        EXPECT_EQ(Kind::path("Kept"), keptPath);
    } else {
        // One character less fits.
        EXPECT_TRUE(Kind::saveNew(cjkName(Kind::longestName), 0.5f));
        EXPECT_EQ(Kind::state().size(), 2);
    }
}

} // namespace

CHILD_TEST(ProfileChild, FailedWrites)
{
    // Anything but "readonly" selects the long-name case, and any kind but "slice" selects the
    // support one.
    const bool readOnly = qEnvironmentVariable("SV_FAILURE") == "readonly";
    if (qEnvironmentVariable("SV_PROFILE_KIND") == "slice")
        failedWrites<SliceKind>(readOnly);
    else
        failedWrites<SupportKind>(readOnly);
}

TEST(ProfileWrites, FailuresChangeNothing)
{
    struct Case {
        const char* kind;
        const char* failure;
        QByteArray kept; // the one profile there is, in the folder
        int longestName;
        const char* ext;
    };
    const Case cases[] = {
        {"slice", "readonly", "[General]\nmachineId=4\nprofileName=Kept\n\n[profile0]\nlayerHeight=0.1\n",
         SliceKind::longestName, SliceKind::ext},
        {"slice", "longname", "[General]\nmachineId=4\nprofileName=Kept\n\n[profile0]\nlayerHeight=0.1\n",
         SliceKind::longestName, SliceKind::ext},
        {"support", "readonly", "[General]\nmachineId=4\nslnName=Kept\nspace=1.5\n", SupportKind::longestName,
         SupportKind::ext},
        {"support", "longname", "[General]\nmachineId=4\nslnName=Kept\nspace=1.5\n", SupportKind::longestName,
         SupportKind::ext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << ", " << c.failure);
        StartupChild child;
        const bool slice = QByteArray(c.kind) == "slice";
        const QString dir = slice ? sliceDirOf(child) : supportDirOf(child);
        const QString kept = "4_Kept" + QString(c.ext);
        ASSERT_TRUE(putFile(dir + '/' + kept, c.kept));
        const bool readOnly = QByteArray(c.failure) == "readonly";
        // Mode 0555 still lets the stored profile be found and read, but no entry can be created,
        // renamed or removed.
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), readOnly ? 0555 : 0755), 0);
        child.setEnv("SV_PROFILE_KIND", c.kind);
        child.setEnv("SV_FAILURE", c.failure);
        EXPECT_TRUE(child.run("ProfileChild.FailedWrites"));
        // Restored before the next start, so that the report does not depend on the read-only
        // mode. The run above uses EXPECT so that this line is reached even when the child fails.
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);

        // No copy left behind, the stored profile's file as it was.
        const QString fits = "4_" + cjkName(c.longestName) + c.ext;
        // The full listing would also reveal a half-written or temporary file.
        EXPECT_EQ(folderNames(dir), readOnly ? QStringList{kept} : (QStringList{kept, fits}));
        EXPECT_EQ(fileBytes(dir + '/' + kept), c.kept);

        // A fresh process has only the files to go by, so this shows what the failed writes mean
        // for the next start.
        ASSERT_TRUE(child.run("ProfileChild.Report"));
        QSettings report(child.resultFile(), QSettings::IniFormat);
        const QStringList want = readOnly ? QStringList{"Kept"} : QStringList{"Kept", cjkName(c.longestName)};
        EXPECT_EQ(report.value(QString(c.kind) + "/4").toStringList(), want);
    }
}
