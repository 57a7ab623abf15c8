/*
 * Checks the pictures built into the application's Qt resources against a hand-written table of
 * names and pixel sizes. The table is built once and shared: one test guards its own count, one
 * loads each entry and checks its format and size, and one compares its names with the files in
 * the resource root in both directions. A last test makes sure that near misses of a name find
 * nothing. A picture added, removed or resized therefore needs the same change in the table, and
 * in the count when the number changes.
 */
#include "QtPrinters.h"
#include "TestApp.h"

#include <QDir>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QSize>
#include <QString>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The name is the resource path without the leading ":/", with no file suffix.
struct Picture {
    std::string name;
    int width;
    int height;
};

// Every picture of the collection with its pixel size.
const std::vector<Picture>& pictures()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<Picture> all = [] {
        std::vector<Picture> v;
        // Adds the base name itself and then one name per state, all of one size: "ad-close" with
        // {"Press"} gives "ad-close" and "ad-closePress". An empty list adds the base alone.
        auto set = [&](const std::string& base, std::initializer_list<const char*> states, int w, int h) {
            v.push_back({base, w, h});
            for (const char* s : states)
                v.push_back({base + s, w, h});
        };
        set("ad-close", {"Press"}, 40, 40);
        // Written out in full because some names carry a digit after the state, as in
        // "ckb-normalHover2", which base plus state cannot produce.
        for (const char* n : {"ckb-checked", "ckb-checkedHover", "ckb-normal", "ckb-normal2",
                              "ckb-normalHover", "ckb-normalHover2"})
            v.push_back({n, 16, 16});
        set("combo-arrow", {"Disable", "Hover", "Press"}, 10, 6);
        set("edit-redo", {}, 32, 32);
        set("edit-undo", {}, 32, 32);
        for (const char* n : {"file-load", "file-pref", "file-quit", "file-save"})
            v.push_back({n, 32, 32});
        v.push_back({"logo", 64, 64});
        for (const char* n : {"mac-brisko", "mac-palvane-6k", "mac-palvane-6k-xl", "mac-palvane-8.9"})
            v.push_back({n, 20, 28});
        // One pixel taller than the pictures in the loop above, so these two stand apart.
        v.push_back({"mac-r338-4k", 20, 29});
        v.push_back({"mac-r516-4k", 20, 29});
        for (const char* n : {"menu-add", "menu-back", "menu-clear", "menu-layout", "menu-load",
                              "menu-option", "menu-position", "menu-splitHole", "menu-support", "menu-tool"})
            set(n, {"Hover", "Press", "Disable"}, 40, 40);
        for (const char* n : {"menu-addDel", "menu-autoSupport", "menu-edit", "menu-ok", "menu-sendFile"})
            set(n, {"Hover", "Press", "Disable"}, 48, 48);
        set("menu-close", {"Hover", "Press"}, 24, 24);
        set("menu-del", {"Hover", "Press"}, 40, 40);
        set("menu-sel", {"Hover", "Press"}, 48, 48);
        set("menu-print", {"Hover"}, 50, 50);
        v.push_back({"msg-warnning", 16, 16});
        for (const char* n : {"print-connect", "print-disconnect", "print-print"})
            v.push_back({n, 32, 32});
        set("printer-abort", {"Hover", "Press"}, 24, 24);
        set("printer-continue", {"Hover", "Press"}, 24, 25);
        set("printer-pause", {"Hover", "Press"}, 24, 24);
        set("refresh", {"Disable", "Hover", "Press"}, 26, 28);
        set("spin-down", {"Hover", "Press", "Disable"}, 24, 14);
        set("spin-up", {"Hover", "Press", "Disable"}, 24, 14);
        // The digit follows the state here too, so these names are also spelled out.
        for (const char* n : {"spin-down1", "spin-downHover1", "spin-downPress1", "spin-up1",
                              "spin-upHover1", "spin-upPress1"})
            v.push_back({n, 10, 10});
        // Four names per family: the connected picture with two extra states, and a single
        // disconnected one.
        for (const char* family : {"status-wendrikMax", "status-palvane", "status-brisko"}) {
            set(std::string(family) + "Connect", {"Hover", "Press"}, 48, 48);
            v.push_back({std::string(family) + "Disconnect", 48, 48});
        }
        for (const char* control : {"status-abort", "status-continue", "status-pause"})
            set(control, {"Hover", "Press"}, 32, 32);
        v.push_back({"status-layerHeight", 24, 26});
        v.push_back({"status-material", 14, 28});
        v.push_back({"status-printable", 16, 16});
        v.push_back({"status-printer", 18, 26});
        v.push_back({"status-time", 16, 16});
        v.push_back({"status-unprintable", 16, 16});
        v.push_back({"status-volume", 12, 22});
        set("title-close", {"Hover"}, 10, 10);
        for (const char* n : {"tools-ctrlPanel", "tools-onBoardPref", "tools-updateFirmware"})
            v.push_back({n, 32, 32});
        set("view-home", {"Press"}, 24, 24);
        return v;
    }();
    return all;
}

// Both numbers are needed: with the entry count alone, a name listed twice could hide one that was
// left out.
TEST(UiPictures, TheTableHoldsOneHundredSixtyTwoNames)
{
    std::set<std::string> names;
    for (const Picture& p : pictures())
        names.insert(p.name);
    EXPECT_EQ(pictures().size(), 162u);
    EXPECT_EQ(names.size(), 162u);
}

// No call registers the collection here: linking the application library
// is enough.
TEST(UiPictures, EachLoadsAsAnUncompressedPngOfItsSize)
{
    // QPixmap needs a running GUI application, so this comes before the first one is made.
    testApp();
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        QString path = QString::fromStdString(":/" + p.name);
        QResource resource(path);
        // Stops at the first entry that is not there, since the checks after it would only repeat
        // the failure; the trace names the picture.
        ASSERT_TRUE(resource.isValid());
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        // The name says nothing about the type, so the reader has to recognise the PNG from its
        // contents. The pixmap below then decodes the whole picture.
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        EXPECT_EQ(reader.size(), QSize(p.width, p.height));
        QPixmap pixmap(path);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(p.width, p.height));
        EXPECT_TRUE(pixmap.hasAlphaChannel());
    }
}

// One flat folder: the root holds the pictures and nothing else of ours.
TEST(UiPictures, TheRootHoldsThePicturesByNameWithoutSuffix)
{
    testApp();
    std::set<std::string> expected;
    for (const Picture& p : pictures())
        expected.insert(p.name);
    std::set<std::string> files;
    // Folders are left out, as Qt's own libraries may register some in the same root. The full
    // fileName() matters: baseName() would cut "mac-palvane-8.9" down to "mac-palvane-8".
    for (const QFileInfo& entry : QDir(":/").entryInfoList(QDir::Files))
        files.insert(entry.fileName().toStdString());
    EXPECT_EQ(files, expected);
}

// Lookup takes the exact name: an added suffix, an unknown state, another letter case, a subfolder
// or the bare root each give a null pixmap.
TEST(UiPictures, AnUnknownNameGivesANullPixmap)
{
    testApp();
    for (const char* path : {":/logo.png", ":/menu-addPressed", ":/Logo", ":/ui/logo", ":/"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(QPixmap(path).isNull());
    }
}

} // namespace
