/*
 * Checks how an engine's SVG output becomes the finished slice file. An svgx output gets a 28-byte
 * header, two optional thumbnails and then the SVG, while a wts output is the engine's file as it
 * is. Every test starts with a new folder holding its own engine.svg. Failures must return 2 and
 * leave neither a partial output nor the ".tmp" file beside it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include <QTemporaryDir>

#include "EngineFixtures.h"
#include "engine/ZERizevarer.h"

using engine::ZERizevarer;
using enginetest::entries;
using enginetest::Progress;
using enginetest::readBytes;
using enginetest::u32At;
using enginetest::writeBytes;

namespace {

class EngineSliceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // This makes 5 + 10000 + 7 = 10012 bytes, well above the 5000-byte limit that the
        // short-write test sets.
        m_svg = QByteArray("<svg>") + QByteArray(10000, 'l') + QByteArray("</svg>\n");
        writeBytes(path("engine.svg"), m_svg);
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Without a Progress object the callback is null as well, so this also covers a conversion
    // that reports to nobody. What the converter prints is captured and dropped.
    int convert(const char* output, const QString& small, const QString& normal, Progress* progress = nullptr)
    {
        ZERizevarer converter(nullptr, progress ? &Progress::record : nullptr, progress, 99, 100);
        testing::internal::CaptureStdout();
        const int result = converter.convertGcode(path(output), path("engine.svg"), small, normal);
        testing::internal::GetCapturedStdout();
        return result;
    }

    QTemporaryDir m_dir;
    QByteArray m_svg;
};

TEST_F(EngineSliceFile, HeaderThumbnailsAndSvgInOrder)
{
    // A size of -1 passes no thumbnail path at all, while 0 passes a file that exists but is
    // empty; both must add no bytes. The third name shows that the suffix is matched without
    // regard to case.
    const struct {
        const char* output;
        int smallSize;
        int normalSize;
    } cases[] = {{"none.svgx", -1, -1}, {"both.svgx", 100, 250}, {"CAPITALS.SVGX", 3, 0}};
    for (const auto& c : cases) {
        const QByteArray small(c.smallSize > 0 ? c.smallSize : 0, 's');
        const QByteArray normal(c.normalSize > 0 ? c.normalSize : 0, 'n');
        writeBytes(path("small.bmp"), small);
        writeBytes(path("normal.bmp"), normal);
        Progress progress;
        ASSERT_EQ(0, convert(c.output, c.smallSize < 0 ? QString() : path("small.bmp"),
                             c.normalSize < 0 ? QString() : path("normal.bmp"), &progress))
            << c.output;
        // The converter reports just the two ends of the range given to its constructor.
        EXPECT_EQ((std::vector<int>{99, 100}), progress.percents);
        const QByteArray file = readBytes(path(c.output));
        ASSERT_GE(file.size(), 28) << c.output;
        // The length is explicit because the text holds null bytes: 11 characters and 5 zeros fill
        // the 16 bytes before the offsets.
        EXPECT_EQ(QByteArray("DLP-II 1.1\n\0\0\0\0\0", 16), file.left(16));
        const quint32 smallAt = u32At(file, 16);
        const quint32 normalAt = u32At(file, 20);
        const quint32 svgAt = u32At(file, 24);
        // The first offset is 28 even without a small thumbnail. With no thumbnails at all, the
        // three offsets are equal.
        EXPECT_EQ(28u, smallAt);
        EXPECT_EQ(28u + small.size(), normalAt) << c.output;
        EXPECT_EQ(28u + small.size() + normal.size(), svgAt) << c.output;
        EXPECT_EQ(small, file.mid(int(smallAt), small.size()));
        EXPECT_EQ(normal, file.mid(int(normalAt), normal.size()));
        EXPECT_EQ(m_svg, file.mid(int(svgAt)));
        EXPECT_FALSE(QFileInfo::exists(path(c.output) + ".tmp"));
    }
    // The header of the edge case, byte for byte.
    EXPECT_EQ(128u, u32At(readBytes(path("both.svgx")), 20));
    // The small thumbnail takes bytes 28 to 127 and the normal one 128 to 377, so the SVG starts
    // at 378.
    EXPECT_EQ(378u, u32At(readBytes(path("both.svgx")), 24));
}

TEST_F(EngineSliceFile, OtherOutputsAreTheEnginesFileUnchanged)
{
    // The thumbnail is passed but must leave no trace in a wts file.
    writeBytes(path("small.png"), "png");
    ASSERT_EQ(0, convert("job.wts", path("small.png"), QString()));
    EXPECT_EQ(m_svg, readBytes(path("job.wts")));

    // A stale temporary from an earlier, broken run never becomes the output.
    writeBytes(path("again.wts.tmp"), "stale");
    ASSERT_EQ(0, convert("again.wts", QString(), QString()));
    EXPECT_EQ(m_svg, readBytes(path("again.wts")));
    EXPECT_FALSE(QFileInfo::exists(path("again.wts.tmp")));
}

TEST_F(EngineSliceFile, FailuresLeaveNoOutputAndKeepAnExistingOne)
{
    writeBytes(path("small.bmp"), QByteArray(100, 's'));
    ASSERT_TRUE(QDir().mkpath(path("folder.bmp")));
    struct Case {
        const char* what;
        const char* output;
        QString small;
        QString engineOutput;
    };
    // The last case takes the plain copy path, so both kinds of output are covered.
    const Case cases[] = {
        {"a folder as thumbnail", "a.svgx", path("folder.bmp"), path("engine.svg")},
        {"a missing thumbnail", "b.svgx", path("missing.bmp"), path("engine.svg")},
        {"a missing engine output", "c.svgx", path("small.bmp"), path("missing.svg")},
        {"a folder as engine output", "d.wts", QString(), path("folder.bmp")},
    };
    for (const Case& c : cases) {
        ZERizevarer converter(nullptr, nullptr, nullptr, 99, 100);
        EXPECT_EQ(2, converter.convertGcode(path(c.output), c.engineOutput, c.small, QString())) << c.what;
        EXPECT_FALSE(QFileInfo::exists(path(c.output))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(path(c.output) + ".tmp")) << c.what;
    }

    // An existing output stays as it was; only the temporary goes.
    writeBytes(path("kept.svgx"), "earlier slice");
    // The inputs are all valid here; it is the existing output that makes the conversion fail, as
    // it is never replaced.
    EXPECT_EQ(2, convert("kept.svgx", path("small.bmp"), QString()));
    EXPECT_EQ(QByteArray("earlier slice"), readBytes(path("kept.svgx")));
    EXPECT_FALSE(QFileInfo::exists(path("kept.svgx.tmp")));
}

// A file-size limit makes a write fail part-way, as a full disk does.
TEST_F(EngineSliceFile, ShortWriteIsAFailure)
{
    writeBytes(path("small.bmp"), QByteArray(100, 's'));
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // The default action of this signal ends the process. When it is ignored, a write past the
    // limit returns an error that the converter can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered; with the hard limit untouched, it can be raised again
    // without privileges.
    limited.rlim_cur = 5000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const struct {
        const char* output;
    } cases[] = {{"limited.svgx"}, {"limited.wts"}};
    // Results are only stored while the limit holds and are checked after it is lifted, because
    // the limit covers every file this process writes, a test log included.
    int results[2];
    for (int i = 0; i < 2; ++i) {
        ZERizevarer converter(nullptr, nullptr, nullptr, 99, 100);
        results[i] = converter.convertGcode(path(cases[i].output), path("engine.svg"), path("small.bmp"), QString());
    }
    // Limit and handler belong to the whole process and would affect later tests if they stayed.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(2, results[i]) << cases[i].output;
        EXPECT_FALSE(QFileInfo::exists(path(cases[i].output))) << cases[i].output;
        EXPECT_FALSE(QFileInfo::exists(path(cases[i].output) + ".tmp")) << cases[i].output;
    }
}

} // namespace
