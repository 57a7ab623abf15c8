/*
 * Checks the defaults of two settings records, the text each writes with toString, and which texts
 * fromString accepts. The fields overloads flatten a record into doubles in the order of its text
 * parts, so one comparison covers a whole record and index i of the vector is part i of the text.
 * The two parsers differ in how they count: the slice record takes 19 parts or more, the support
 * record exactly 15 or 18. A parse that fails on a bad part is not rolled back, so the tests check
 * the fields after a false result too.
 */
#include "back/SlicePrefDLP.h"
#include "back/SupportPref.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> fields(const SlicePrefDLP& p)
{
    // Braces refuse an implicit conversion from bool, int or enum to double, hence the casts. Keep
    // the order equal to that of the text: the bad-part test uses one index for both.
    return {p.layerHeight,     p.baseTime,         p.attachTime,        p.gradualTimeLayer,
            p.lightIntensity,  p.xAdjust,          p.yAdjust,           p.innerOfs,
            p.outerOfs,        p.fillDensity,      p.shellThickness,    p.fillThickness,
            double(p.hollowTouchPlat), double(p.raftMode), double(p.raftSquared), p.raftThickness,
            p.raftMargin,      p.supportSpace,     double(p.raftName),  double(p.baseInfillEnable),
            p.baseInfillDensity, p.baseInfillThickness, p.baseInfillHeight};
}

std::vector<double> fields(const SupportPref& p)
{
    // The three raft fields come last, at indexes 15 to 17, because the 15-part text ends before
    // them.
    return {p.overhagThresh, p.space,    p.raiseHeight,        double(p.linkPosts),
            double(p.yConnection), double(p.exteriorSupport), p.tipSize, p.tipAngle,
            p.postSize,      p.baseSize, p.baseHeight,         double(p.tipBall),
            p.tipBallSize,   double(p.bottomSupport), p.bottomThickness, double(p.raftShape),
            p.raftOffset,    p.raftHeight};
}

// Fields 1 to 19 and 20 to 23 of a record that differs from the defaults in
// every field.
const char* const first19 = "0.1 3 12 4 0.9 100.5 100.4 -0.02 -0.03 0.5 1.5 0.8 1 2 0 0.3 4 1.2 0";
// Neither string has a blank at its ends, so callers join them with exactly one; a second blank
// would count as one more, empty part.
const char* const last4 = "1 0.4 1.2 2";

} // namespace

TEST(SlicePrefDLP, DefaultsAndTextFormInAnyLocale)
{
    const SlicePrefDLP d;
    // The f suffixes matter: 0.05f widened to double is not the double 0.05, and the comparison is
    // exact.
    const std::vector<double> expected{0.05f, 2, 10, 8, 1, 100, 100, 0, 0, 1, 2, 1,
                                       0,     0, 1,  0.2f, 5, 0, 1, 0, 0.6f, 1.5, 1};
    EXPECT_EQ(fields(d), expected);

    const QLocale before;
    // German writes a decimal comma, so a locale-dependent toString would give "0,05". The default
    // locale is process-wide, so it is put back before the check, whatever the outcome.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = d.toString();
    QLocale::setDefault(before);
    EXPECT_EQ(text, "0.05 2 10 8 1 100 100 0 0 1 2 1 0 0 1 0.2 5 0 1 0 0.6 1.5 1");
}

TEST(SlicePrefDLP, FromStringByPartCount)
{
    SlicePrefDLP all19;
    ASSERT_TRUE(all19.fromString(first19));
    // The last four values are not in the text and stay at their defaults: 0, 0.6, 1.5 and 1.
    const std::vector<double> want19{0.1f, 3, 12, 4, 0.9f, 100.5f, 100.4f, -0.02f, -0.03f, 0.5f, 1.5f, 0.8f,
                                     1,    2, 0,  0.3f, 4, 1.2f, 0,      0,      0.6f,  1.5f, 1};
    EXPECT_EQ(fields(all19), want19);

    std::vector<double> want23 = want19;
    want23[19] = 1;
    want23[20] = double(0.4f);
    want23[21] = double(1.2f);
    want23[22] = 2;

    const QString f19 = first19;
    struct Case {
        const char* what;
        QString text;
        bool ok;
        std::vector<double> result;
    };
    // Only a text of exactly 23 parts fills the last four fields. With 20 to 22 or 24 parts the
    // first 19 are read and the rest ignored, so one trailing blank drops all four infill values
    // while the parse still succeeds.
    const std::vector<Case> cases{
        {"empty", "", false, fields(SlicePrefDLP())},
        {"18 parts", f19.section(' ', 0, 17), false, fields(SlicePrefDLP())},
        {"19 parts", f19, true, want19},
        {"20 parts", f19 + " 1", true, want19},
        {"21 parts", f19 + " 1 0.4", true, want19},
        {"22 parts", f19 + " 1 0.4 1.2", true, want19},
        {"23 parts", f19 + " " + last4, true, want23},
        {"24 parts", f19 + " " + last4 + " 7", true, want19},
        {"trailing space makes 24", f19 + " " + last4 + " ", true, want19},
    };
    for (const Case& c : cases) {
        SlicePrefDLP p;
        EXPECT_EQ(p.fromString(c.text), c.ok) << c.what;
        EXPECT_EQ(fields(p), c.result) << c.what;
    }
}

TEST(SlicePrefDLP, FromStringStopsAtTheFirstBadPart)
{
    struct Case {
        const char* what;
        int badPart; // 0-based
        const char* token;
    };
    // With "3" as part 13, fields 0 to 12 take the new values and 13 to 22 keep their defaults. A
    // bad part 22 leaves just the last field unchanged, yet the result is still false.
    const Case cases[]{
        {"raft mode 3", 13, "3"},
        {"raft mode -1", 13, "-1"},
        {"raft mode not a number", 13, "x"},
        {"empty part", 5, ""},
        {"float with comma", 2, "1,5"},
        {"flag not an integer", 12, "yes"},
        {"bad infill height", 22, "high"},
    };
    for (const Case& c : cases) {
        // 19 and 4 parts make the 23 that are needed for part 22 to be parsed at all.
        QStringList parts = QString(first19).split(' ') + QString(last4).split(' ');
        parts[c.badPart] = c.token;
        SlicePrefDLP p;
        EXPECT_FALSE(p.fromString(parts.join(' '))) << c.what;
        SlicePrefDLP all;
        ASSERT_TRUE(all.fromString(QString(first19) + " " + last4));
        const std::vector<double> got = fields(p), changed = fields(all), unchanged = fields(SlicePrefDLP());
        for (int i = 0; i < 23; ++i)
            EXPECT_EQ(got[size_t(i)], i < c.badPart ? changed[size_t(i)] : unchanged[size_t(i)])
                << c.what << ", field " << i + 1;
    }
    SlicePrefDLP mode;
    // The converter throws on a mode outside its range, while fromString reports the same text by
    // returning false.
    EXPECT_THROW(SlicePrefDLP::strToRaftMode("3", mode.raftMode), std::invalid_argument);
    SlicePrefDLP::strToRaftMode("2", mode.raftMode);
    EXPECT_EQ(mode.raftMode, SvgRaftMode2);
}

TEST(SupportPref, DefaultsAndTextForm)
{
    const SupportPref d;
    const std::vector<double> expected{40, 2.5, 2, 0, 1, 1, 0.5, 45, 0.8, 1, 1, 1, 0.55, 0, 0.8, 1, 2, 0.2};
    EXPECT_EQ(fields(d), expected);
    EXPECT_EQ(d.toString(), "40 2.5 2 0 1 1 0.5 45 0.8 1 1 1 0.55 0 0.8 1 2 0.2");
}

TEST(SupportPref, FromStringTakesFifteenOrEighteenParts)
{
    const QString f15 = "35 1.3 3 1 0 0 0.6 40 1.2 1.5 1.1 0 0.7 1 0.9";
    const std::vector<double> want15{35, 1.3, 3, 1, 0, 0, 0.6, 40, 1.2, 1.5, 1.1, 0, 0.7, 1, 0.9, 1, 2, 0.2};
    std::vector<double> want18 = want15;
    want18[15] = 2;
    want18[16] = 3.5;
    want18[17] = 0.5;
    struct Case {
        const char* what;
        QString text;
        bool ok;
        std::vector<double> result;
    };
    // Other counts, even 16 or 17, leave the record at its defaults, so the count has to be
    // settled before the first field is stored.
    const std::vector<Case> cases{
        {"14 parts", f15.section(' ', 0, 13), false, fields(SupportPref())},
        {"15 parts", f15, true, want15},
        {"16 parts", f15 + " 2", false, fields(SupportPref())},
        {"17 parts", f15 + " 2 3.5", false, fields(SupportPref())},
        {"18 parts", f15 + " 2 3.5 0.5", true, want18},
        {"19 parts", f15 + " 2 3.5 0.5 1", false, fields(SupportPref())},
    };
    for (const Case& c : cases) {
        SupportPref p;
        EXPECT_EQ(p.fromString(c.text), c.ok) << c.what;
        EXPECT_EQ(fields(p), c.result) << c.what;
    }

    // A bad part ends the parse; the fields before it have their new values.
    SupportPref p;
    EXPECT_FALSE(p.fromString("35 1.3 x 1 0 0 0.6 40 1.2 1.5 1.1 0 0.7 1 0.9"));
    EXPECT_EQ(p.overhagThresh, 35);
    EXPECT_EQ(p.space, 1.3);
    EXPECT_EQ(p.raiseHeight, 2.0);
    // The text has 1 for this field, so false shows that nothing after the bad part was read.
    EXPECT_EQ(p.linkPosts, false);

    SupportPref round;
    ASSERT_TRUE(round.fromString(SupportPref().toString()));
    EXPECT_EQ(fields(round), fields(SupportPref()));
}
