/*
 * Checks the label outline files written by ZREngine::saveNamePoly. Each label is saved into a
 * temporary folder, read back by a strict parser and compared with the metrics of the application
 * font at 256 pixels. Fonts need a running GUI application, so each test asks for testApp() first.
 * The failure path is tested with a target that cannot be opened for writing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "EngineFixtures.h"
#include "TestApp.h"
#include "engine/ZREngine.h"

using engine::ZREngine;
using enginetest::readBytes;

namespace {

// One record of the file. Only the number of points per polygon is kept; the coordinates are
// range-checked and dropped.
struct Glyph {
    float width = 0;
    std::vector<int> polygonPoints;
};

// Reads a label outline file back; false when its layout does not add up.
bool readOutline(const QByteArray& bytes, float& height, std::vector<Glyph>& glyphs)
{
    int at = 0;
    // Checks the remaining length before copying, so a truncated file ends in false rather than a
    // read past the buffer. Numbers are taken in the machine's own byte order.
    auto take = [&](void* out, int n) {
        if (at + n > bytes.size()) {
            return false;
        }
        std::memcpy(out, bytes.constData() + at, size_t(n));
        at += n;
        return true;
    };
    char head[16];
    qint32 count = 0;
    if (!take(head, 16) || std::memcmp(head, "name1.0\0\0\0\0\0\0\0\0\0", 16) != 0 || !take(&height, 4) ||
        !take(&count, 4)) {
        return false;
    }
    for (qint32 i = 0; i < count; ++i) {
        Glyph g;
        qint32 polygons = 0;
        if (!take(&g.width, 4) || !take(&polygons, 4)) {
            return false;
        }
        for (qint32 p = 0; p < polygons; ++p) {
            qint32 points = 0;
            if (!take(&points, 4)) {
                return false;
            }
            for (qint32 k = 0; k < points; ++k) {
                float xy[2];
                // Written as a negated comparison so that NaN is rejected too, since comparisons
                // with NaN are false.
                if (!take(xy, 8) || !(std::abs(xy[0]) < 1000 && std::abs(xy[1]) < 1000)) {
                    return false;
                }
            }
            g.polygonPoints.push_back(points);
        }
        glyphs.push_back(g);
    }
    // Leftover bytes also count as a broken layout.
    return at == bytes.size();
}

TEST(EngineNameOutline, OneRecordPerUtf16UnitInTheFontAt256Pixels)
{
    ASSERT_NE(nullptr, testApp());
    QTemporaryDir dir;
    QFont font = QGuiApplication::font();
    font.setPixelSize(256);
    const QFontMetrics metrics(font);

    // -1 leaves the polygon count unchecked, as it depends on the font's glyph. The last text is
    // one character stored as a surrogate pair, hence two records.
    const struct {
        const char* what;
        QString text;
        std::vector<int> polygons; // per record
    } cases[] = {
        {"empty", QString(), {}},
        {"a blank", QStringLiteral(" "), {0}},
        {"O: outer and inner contour", QStringLiteral("O"), {2}},
        {"I", QStringLiteral("I"), {1}},
        {"outside the basic plane: two records", QString::fromUtf8("\xf0\x9f\x98\x80"), {-1, -1}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("label.name"));
        ASSERT_TRUE(ZREngine::saveNamePoly(c.text, path)) << c.what;
        const QByteArray bytes = readBytes(path);
        float height = 0;
        std::vector<Glyph> glyphs;
        ASSERT_TRUE(readOutline(bytes, height, glyphs)) << c.what;
        EXPECT_EQ(float(metrics.height()), height) << c.what;
        ASSERT_EQ(c.polygons.size(), glyphs.size()) << c.what;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            if (c.polygons[i] >= 0) {
                EXPECT_EQ(size_t(c.polygons[i]), glyphs[i].polygonPoints.size()) << c.what;
            }
            EXPECT_EQ(std::floor(glyphs[i].width), glyphs[i].width) << "whole pixels";
        }
        // Header 16, height 4 and record count 4 bytes, with no records after them.
        if (c.text.isEmpty()) {
            EXPECT_EQ(24, bytes.size());
        }
    }
    // The widths are the font's, as the text shapes them.
    const QString path = dir.filePath(QStringLiteral("wide.name"));
    ASSERT_TRUE(ZREngine::saveNamePoly(QStringLiteral("Wi"), path));
    float height = 0;
    std::vector<Glyph> glyphs;
    ASSERT_TRUE(readOutline(readBytes(path), height, glyphs));
    ASSERT_EQ(2u, glyphs.size());
    // Holds for a proportional font; in a monospaced one both widths would be equal.
    EXPECT_GT(glyphs[0].width, glyphs[1].width);
}

TEST(EngineNameOutline, UnwritablePathIsReported)
{
    ASSERT_NE(nullptr, testApp());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("taken.name"));
    // A folder at the target path makes opening it as a file fail, whatever rights the test runs
    // with.
    ASSERT_TRUE(QDir().mkpath(folder));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ZREngine::saveNamePoly(QStringLiteral("A"), folder));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
