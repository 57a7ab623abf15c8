#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include "FailingAlloc.h"
#include "FixtureLanguage.h"
#include "StartupChild.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>

namespace {

// Every entry is its English text: the four symbols as they are, the
// reserved entries empty, the source elsewhere but where a new wording
// replaced it.
void expectEnglish()
{
    for (int i = 0; i < TextMgr::textCount; ++i) {
        const QString t = ts(i);
        EXPECT_FALSE(t.isNull()) << i;
        EXPECT_EQ(t, TextMgr::englishText(i)) << i;
        if (i != 285)
            EXPECT_EQ(t, QString::fromUtf8(TextMgr::source(i).text)) << i;
    }
}

} // namespace

CHILD_TEST(TextChild, EnglishWithoutATranslationFile)
{
    ASSERT_FALSE(QFileInfo::exists(Singleton<PathMgr>::instance()->dataDir() + "/language_en_US.qm"));
    expectEnglish();
    EXPECT_EQ(ts(0), QString::fromUtf8("\u2103"));
    EXPECT_EQ(ts(1), QString::fromUtf8("\u00a9"));
    EXPECT_EQ(ts(2), QString::fromUtf8("\u00b0"));
    EXPECT_EQ(ts(3), QString::fromUtf8("\u03bcm"));
    EXPECT_EQ(ts(4), "");
    EXPECT_EQ(ts(249), "");
    EXPECT_EQ(ts(5), "untitled");
    EXPECT_EQ(ts(142), "Connection Type");
    EXPECT_EQ(TextMgr::get_append_colon(142), "Connection Type:");
    EXPECT_EQ(ts(302), "Once cleared, you cannot undo or redo the previous steps. Continue? ");
    EXPECT_EQ(ts(313), "Are you sure you want to remove material \"%1\"?");
    EXPECT_EQ(ts(394), "The angle between tip slope and the vertical direction, a smaller\nangle makes a longer tip.");
    EXPECT_EQ(ts(406), "Tip: model not repaired.");
    // The printer type is changed from the status bar: the menu the source
    // names does not exist.
    EXPECT_EQ(ts(285), "Please select the printer type first. You can change it later: click the printer name in the "
                       "status bar at the bottom of the window, then choose another Printer Type in Print Setting.");
    EXPECT_TRUE(ts(407).isNull());
    EXPECT_TRUE(ts(-1).isNull());
    EXPECT_EQ(TextMgr::tsQString("material", "[Custom Material]"), "[Custom Material]");
    EXPECT_EQ(TextMgr::tsQString("material", DataMgr::materialDLP(3029).name), DataMgr::materialDLP(3029).name);
    TextMgr::showExtraTs();
}

TEST(TextMgr, EnglishWithoutATranslationFile)
{
    StartupChild child;
    EXPECT_TRUE(child.run("TextChild.EnglishWithoutATranslationFile"));
}

CHILD_TEST(TextChild, FixtureLanguageAndBack)
{
    EXPECT_EQ(ts(230), "Top");
    useLanguage(fixtureLanguage);
    EXPECT_EQ(ts(230), "Haut");
    EXPECT_EQ(ts(293), "Dessus"); // one source, two contexts, two translations
    EXPECT_EQ(ts(71), "Annuler"); // one source in one context, one translation
    EXPECT_EQ(ts(89), "Annuler");
    EXPECT_EQ(ts(68), "Emplacement");
    EXPECT_EQ(ts(106), "Position de coupe");
    EXPECT_EQ(ts(11), "Erreur");
    EXPECT_EQ(ts(116), "Erreur");
    // A translation of a reworded entry's source stays in use.
    EXPECT_EQ(ts(285), "Choisissez d'abord le type d'imprimante.");
    // A language without a table row keeps its colon.
    EXPECT_EQ(TextMgr::get_append_colon(142), "Type de connexion:");
    // What the file lacks stays English; the symbols never change.
    for (int id : {0, 1, 2, 3, 4, 5, 72, 249, 291, 296, 302, 406})
        EXPECT_EQ(ts(id), QString::fromUtf8(TextMgr::source(id).text)) << id;
    EXPECT_EQ(TextMgr::tsQString("material", "[Custom Material]"), QString::fromUtf8("[Résine personnalisée]"));
    EXPECT_EQ(TextMgr::tsQString("resolution", "General"), QString::fromUtf8("Général"));
    EXPECT_EQ(TextMgr::tsQString("material", DataMgr::materialDLP(1001).name), DataMgr::materialDLP(1001).name);

    // A language without a file: the fixture's translator goes, English is back.
    useLanguage("fr_FR");
    expectEnglish();
    EXPECT_EQ(TextMgr::tsQString("resolution", "General"), "General");
    EXPECT_EQ(QCoreApplication::translate("view", "Top"), "Top");
    useLanguage(fixtureLanguage);
    EXPECT_EQ(ts(293), "Dessus");
    useLanguage("en_US");
    expectEnglish();
}

TEST(TextMgr, FixtureLanguageAndBack)
{
    StartupChild child;
    EXPECT_TRUE(child.run("TextChild.FixtureLanguageAndBack"));
}

// Out of memory while the table is built: the fallback is given, no half
// table is left behind, and the next use builds a whole one.
CHILD_TEST(TextChild, TryTsFallsBackWhenTheTableCannotBeBuilt)
{
    failAlignedAllocAfter(0); // the text table's own allocation
    EXPECT_TRUE(tryTs(336, nullptr).isNull());
    failAlignedAllocAfter(1); // the settings, made while the table is built
    EXPECT_EQ(tryTs(11, "error"), "error");
    failAlignedAllocAfter(3); // the built-in tables, under the settings
    EXPECT_EQ(tryTs(336, "out of memory"), "out of memory");
    EXPECT_EQ(tryTs(11, "error"), "Error");
    EXPECT_EQ(tryTs(336, "out of memory"), "Out of memory!");
    EXPECT_EQ(ts(142), "Connection Type");
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->language, "en_US");
}

TEST(TextMgr, TryTsFallsBackWhenTheTableCannotBeBuilt)
{
    StartupChild child;
    EXPECT_TRUE(child.run("TextChild.TryTsFallsBackWhenTheTableCannotBeBuilt"));
}

// The task thread reads texts while the GUI thread changes the language.
CHILD_TEST(TextChild, ReadersDuringRetranslate)
{
    ts(0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QString top = ts(230);
            const QString label = TextMgr::get_append_colon(142);
            if ((top != "Top" && top != "Haut") ||
                (label != "Connection Type:" && label != "Type de connexion:"))
                bad.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 100; ++i)
        useLanguage(i % 2 == 0 ? fixtureLanguage : "en_US");
    const int during = reads.load();
    stop.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(during, 0);
    EXPECT_EQ(ts(230), "Top");
}

TEST(TextMgr, ReadersDuringRetranslate)
{
    StartupChild child;
    EXPECT_TRUE(child.run("TextChild.ReadersDuringRetranslate"));
}

namespace {

using Pair = std::pair<QString, QString>; // context, source

std::set<Pair> readTs(const QString& path)
{
    std::set<Pair> pairs;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return pairs;
    QXmlStreamReader xml(&f);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            pairs.insert({context, xml.readElementText()});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pairs;
}

} // namespace

// A translation file made from the sources has every text a window or the
// program's own translation calls can ask for.
TEST(TextMgr, ExtractionFindsEveryText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("all.ts");
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(SV_LUPDATE, {"-silent", "-locations", "none", SV_APP_SRC_DIR, "-ts", out});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().constData();
    const std::set<Pair> found = readTs(out);

    std::set<Pair> want;
    for (int i = 0; i < TextMgr::textCount; ++i) {
        const TextMgr::Source s = TextMgr::source(i);
        if (s.context)
            want.insert({s.context, QString::fromUtf8(s.text)});
    }
    for (const TextMgr::Source& s : TextMgr::extraSources())
        want.insert({s.context, QString::fromUtf8(s.text)});
    const DataMgr& data = *Singleton<DataMgr>::instance();
    for (const DatMaterial& m : data.materials())
        want.insert({"material", m.name});
    for (const DatSupportSln& s : data.machines().first().solution.supportSlns)
        want.insert({"resolution", s.name});
    for (const Pair& p : want)
        EXPECT_EQ(found.count(p), 1u) << p.first.toStdString() << ": \"" << p.second.toStdString() << "\"";
}
