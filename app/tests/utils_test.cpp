/*
 * Checks the Utils helpers for paths, numbers, dialog filters, language choice and widgets. The
 * text tests are mostly tables of input and expected result walked in a loop that prints the
 * failing case. Tests that build widgets first assert testApp(), because Qt widgets need a live
 * application object. AdjustSizeIsQueued also runs the event loop by hand, and its Q_OBJECT class,
 * defined in a source file, is why the generated moc file is included at the end.
 */
#include "back/Utils.h"

#include "TestApp.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(Utils, JoinPath)
{
    struct Case {
        QString a, b, want;
    };
    // A slash is added only when the left part does not already end in one, and existing doubles
    // are kept: "a//" with "b" stays "a//b". An empty left part still gets the slash, so the
    // result turns into an absolute path.
    const Case two[] = {
        {"a/", "b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "/b"}, {"/", "b", "/b"}, {"a", "", "a/"}, {"a//", "b", "a//b"},
    };
    for (const Case& c : two)
        EXPECT_EQ(Utils::joinPath(c.a, c.b), c.want) << c.a.toStdString() << " + " << c.b.toStdString();

    EXPECT_EQ(Utils::joinPath("a", "b", "c"), "a/b/c");
    EXPECT_EQ(Utils::joinPath("a/", "b", "c"), "a/b/c");
    // Only the first part's trailing slash is taken into account: "a/" gives a/b/c, but "b/" in
    // the middle keeps its own slash and gets another.
    EXPECT_EQ(Utils::joinPath("a", "b/", "c"), "a/b//c");
    EXPECT_EQ(Utils::joinPath("", "b", "c"), "/b/c");

    const QString home = "/home/u", slash = "/home/u/";
    // The pointer form reads parts until nullptr, so the terminator is required. With no parts the
    // base comes back without an added slash.
    EXPECT_EQ(Utils::joinPath(&home, nullptr), "/home/u");
    EXPECT_EQ(Utils::joinPath(&home, "Documents", "Sorrelvaunt", nullptr), "/home/u/Documents/Sorrelvaunt");
    EXPECT_EQ(Utils::joinPath(&slash, "Documents", "Sorrelvaunt", nullptr), "/home/u/Documents/Sorrelvaunt");
    // Plain char parts are taken as UTF-8: the two bytes C3 A9 must become one é.
    EXPECT_EQ(Utils::joinPath(&home, "\xC3\xA9t\xC3\xA9", nullptr), QString::fromUtf8("/home/u/été"));

    EXPECT_TRUE(Utils::isPathSeparator('/'));
    EXPECT_FALSE(Utils::isPathSeparator('\\'));
}

TEST(Utils, NumbersWithoutTrailingZeros)
{
    struct Case {
        float value;
        int decimals;
        const char* want;
    };
    // The value is rounded first and trimmed afterwards: 1.999 at 2 decimals becomes 2.00, then
    // "2". Trimming must stop at the decimal point, or 10 and 100 would lose zeros that count.
    const Case cases[] = {
        {0, 2, "0"},        {10, 0, "10"},      {100, 2, "100"},   {12.34f, 3, "12.34"}, {1.5f, 2, "1.5"},
        {2, 2, "2"},        {0.05f, 3, "0.05"}, {-1.25f, 2, "-1.25"}, {1.999f, 2, "2"},  {10.4f, 0, "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::toString(c.value, c.decimals), c.want) << c.value << ", " << c.decimals;

    EXPECT_EQ(Utils::fontScaleFactor(0), 1.0f);
    EXPECT_EQ(Utils::fontScaleFactor(1), 1.3f);
    EXPECT_EQ(Utils::fontScaleFactor(2), 1.7f);
    // Indexes outside 0 to 2, negative ones included, fall back to the unscaled factor.
    EXPECT_EQ(Utils::fontScaleFactor(5), 1.0f);
    EXPECT_EQ(Utils::fontScaleFactor(-1), 1.0f);
}

TEST(Utils, FileDialogFilters)
{
    const QStringList meshes{"stl", "obj"}, threeMf{"3mf"};
    EXPECT_EQ(Utils::toQtFilter(meshes), "*.stl *.obj");
    EXPECT_EQ(Utils::toQtFilter(QStringList()), "");
    EXPECT_EQ(Utils::toQtFilter2(meshes), "(*.stl *.obj)");
    EXPECT_EQ(Utils::toQtFilter(&meshes, &threeMf, nullptr), "*.stl *.obj;;*.3mf");
    EXPECT_EQ(Utils::toQtFilter(&threeMf, nullptr), "*.3mf");

    // Starts with an old entry to prove that parsing replaces the list instead of appending to it.
    QVector<QStringList> groups{{"left over"}};
    Utils::fromQtFilter(Utils::toQtFilter(&meshes, &threeMf, nullptr), groups);
    EXPECT_EQ(groups, (QVector<QStringList>{{"stl", "obj"}, {"3mf"}}));
    // A descriptive name is not dropped: it becomes the first entry of its group, ahead of the
    // extensions.
    Utils::fromQtFilter("Models (*.stl)", groups);
    EXPECT_EQ(groups, (QVector<QStringList>{{"Models", "stl"}}));
    Utils::fromQtFilter("*.stl;;", groups);
    EXPECT_EQ(groups, (QVector<QStringList>{{"stl"}, {""}}));
}

TEST(Utils, LanguageFileChoice)
{
    struct Case {
        const char* what;
        QStringList files;
        const char* lang;
        const char* want; // file name, or "" for none
    };
    // The order of preference is the exact locale, another file of the same language, en_US, then
    // nothing. For zh_HK the CN file wins although TW is created first, so the choice goes by name
    // and not by creation order. Prefix and suffix must both match, which rules out the other_ and
    // .txt files.
    const Case cases[] = {
        {"own", {"guide_en_US.pdf", "guide_fr_CA.pdf", "guide_fr_FR.pdf"}, "fr_CA", "guide_fr_CA.pdf"},
        {"main country", {"guide_en_US.pdf", "guide_fr_FR.pdf"}, "fr_CA", "guide_fr_FR.pdf"},
        {"first of the language", {"guide_zh_TW.pdf", "guide_zh_CN.pdf"}, "zh_HK", "guide_zh_CN.pdf"},
        {"english", {"guide_en_US.pdf", "guide_de_DE.pdf"}, "it_IT", "guide_en_US.pdf"},
        {"none", {"guide_de_DE.pdf", "other_en_US.pdf", "guide_en_US.txt"}, "it_IT", ""},
        {"case counts", {"guide_FR_fr.pdf", "guide_en_US.pdf"}, "fr_FR", "guide_en_US.pdf"},
        {"empty folder", {}, "en_US", ""},
    };
    for (const Case& c : cases) {
        // A new folder for each case, removed at the end of the pass, so that one case's files
        // cannot satisfy the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& f : c.files) {
            // Opening for writing is enough to create the file; it stays empty because only its
            // name matters.
            QFile file(dir.filePath(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString want = *c.want ? QDir(dir.path()).absoluteFilePath(c.want) : QString();
        EXPECT_EQ(Utils::matchLanFile(dir.path(), "guide_", c.lang, ".pdf"), want) << c.what;
    }
    // A folder of that name is no document.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("guide_fr_FR.pdf"));
    EXPECT_EQ(Utils::matchLanFile(dir.path(), "guide_", "fr_FR", ".pdf"), "");
}

TEST(Utils, LanguageCodeChoice)
{
    const QStringList codes{"en_US", "fr_FR", "it_IT", "ja_JP", "zh_CN", "zh_TW"};
    struct Case {
        const char* locale;
        const char* want;
    };
    // The same preference applied to a plain list: zh_HK takes zh_CN, the first zh entry, while
    // "C" and an empty locale match no language and end at en_US.
    const Case cases[] = {
        {"fr_FR", "fr_FR"}, {"fr_CA", "fr_FR"}, {"zh_HK", "zh_CN"}, {"zh_TW", "zh_TW"},
        {"ja_JP", "ja_JP"}, {"de_DE", "en_US"}, {"C", "en_US"},     {"", "en_US"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::matchLanStr(codes, "", c.locale, ""), c.want) << c.locale;
    EXPECT_EQ(Utils::matchLanStr({"fr_FR"}, "", "de_DE", ""), "");
    // The prefix may follow a folder part, and the whole entry is returned, folder included.
    EXPECT_EQ(Utils::matchLanStr({"doc/log_fr_FR.txt", "doc/log_en_US.txt"}, "log_", "fr_BE", ".txt"),
              "doc/log_fr_FR.txt");
}

TEST(Utils, LayoutHelpers)
{
    ASSERT_NE(testApp(), nullptr);
    QWidget top;
    auto* a = new QLabel("a", &top);
    auto* b = new QLabel("b", &top);
    // The layout comes back without a parent, so the caller owns it. The labels belong to top and
    // outlive it.
    std::unique_ptr<QBoxLayout> two(Utils::newWgtsLayout(a, b, QBoxLayout::LeftToRight));
    EXPECT_EQ(two->count(), 2);
    EXPECT_EQ(two->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(two->itemAt(1)->widget(), b);
    EXPECT_EQ(two->parent(), nullptr);

    std::unique_ptr<QBoxLayout> spaced(Utils::newWgtsLayout(a, 12, b, QBoxLayout::TopToBottom));
    ASSERT_EQ(spaced->count(), 3);
    // The number between the widgets becomes a spacer along the layout's direction, hence its
    // height in a vertical layout.
    EXPECT_EQ(spaced->itemAt(1)->spacerItem()->sizeHint().height(), 12);

    std::unique_ptr<QBoxLayout> labelled(Utils::newLblWgtsLayout("Size", b, QBoxLayout::LeftToRight));
    ASSERT_EQ(labelled->count(), 2);
    auto* label = qobject_cast<QLabel*>(labelled->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Size");
    // setLayout makes top the owner of the layout and adopts the label created by the helper;
    // release() prevents a second delete.
    top.setLayout(labelled.release());

    std::unique_ptr<QBoxLayout> centred(Utils::newCenterWgtsLayout(a, QBoxLayout::LeftToRight));
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
    EXPECT_EQ(centred->count(), 1);

    QWidget holder;
    // The returned layout is the one inside the new frame, ready for content; the holder gets a
    // separate layout that contains the frame.
    QBoxLayout* inner = Utils::makeFrame(&holder, QBoxLayout::TopToBottom);
    auto* frame = qobject_cast<QFrame*>(inner->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), &holder);
    // frameStyle() combines shape and shadow, so equality with the bare shape means that no shadow
    // bits are set.
    EXPECT_EQ(frame->frameStyle(), int(QFrame::StyledPanel));
    EXPECT_EQ(holder.layout()->itemAt(0)->widget(), frame);
    EXPECT_EQ(frame->layout(), inner);
}

// The program's fonts come from its style sheet: a label is measured in the
// font it will draw with, not the one it had before the sheet reached it.
TEST(Utils, AlignWgtsMeasuresTheStyledFont)
{
    ASSERT_NE(testApp(), nullptr);
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet("QWidget{font-size:30px;}");
    QWidget top;
    auto* label = new QLabel("Printer Type:", &top);
    Utils::alignWgts(label, nullptr);
    top.show();
    const int drawn = label->fontMetrics().boundingRect(label->text()).width();
    const int width = label->width();
    // The style sheet is shared by the whole application, so it is put back for later tests. Both
    // widths are read before this, since restoring it changes the label's font.
    qApp->setStyleSheet(before);
    EXPECT_EQ(width, drawn + 4);
}

TEST(Utils, WidgetHelpers)
{
    ASSERT_NE(testApp(), nullptr);
    QWidget top;
    auto* shortLabel = new QLabel("X", &top);
    auto* longLabel = new QLabel("A much longer label", &top);
    Utils::alignWgts(shortLabel, longLabel, nullptr);
    // Both labels get the width of the widest text plus 4 pixels, fixed by equal minimum and
    // maximum.
    const int want = QFontMetrics(longLabel->font()).boundingRect(longLabel->text()).width() + 4;
    EXPECT_EQ(shortLabel->minimumWidth(), want);
    EXPECT_EQ(shortLabel->maximumWidth(), want);
    EXPECT_EQ(longLabel->width(), want);
    Utils::alignWgts(QVector<QLabel*>());

    QButtonGroup group;
    QPushButton one("1"), two("2");
    one.setCheckable(true);
    two.setCheckable(true);
    group.addButton(&one);
    group.addButton(&two);
    two.setChecked(true);
    // Qt does not let the checked button of an exclusive group be unchecked directly, so
    // exclusivity has to be lifted for the clearing; the next check makes sure it is on again.
    Utils::unselectButtonGroup(&group);
    EXPECT_TRUE(group.exclusive());
    EXPECT_FALSE(one.isChecked());
    EXPECT_FALSE(two.isChecked());
    EXPECT_EQ(group.checkedButton(), nullptr);

    // Clearing the focus must leave the enabled state as it was, whether off or on, and must
    // accept a null widget.
    QWidget disabled;
    disabled.setEnabled(false);
    Utils::clearFocus(&disabled);
    EXPECT_FALSE(disabled.isEnabled());
    Utils::clearFocus(nullptr);
    Utils::clearFocus(&top);
    EXPECT_TRUE(top.isEnabled());

    const QFontMetrics fm(top.font());
    const QString elided = Utils::elidedText("A label far too long for twenty pixels", 20, fm);
    EXPECT_LE(fm.horizontalAdvance(elided), 20);
    EXPECT_EQ(Utils::elidedText("ok", 1000, fm), "ok");
}

namespace {

// A window whose size is a slot, as the program's dialogs have it.
class Resizable : public QWidget {
    Q_OBJECT
public slots:
    // QWidget::adjustSize is not a slot, so a call by name through the meta-object finds it only
    // when it is redeclared as one.
    void adjustSize() { QWidget::adjustSize(); }
};

} // namespace

TEST(Utils, AdjustSizeIsQueued)
{
    ASSERT_NE(testApp(), nullptr);
    Resizable w;
    auto* layout = new QVBoxLayout(&w);
    auto* label = new QLabel("a label with some width", &w);
    layout->addWidget(label);
    w.resize(1, 1);
    Utils::needAdjustSize(&w);
    EXPECT_EQ(w.size(), QSize(1, 1)); // not before the event loop runs
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), w.sizeHint());
    // A widget without the slot is left alone.
    QWidget plain;
    // The layout and label give this widget a size hint well above 1 x 1, so an unwanted resize
    // would show.
    plain.setLayout(new QVBoxLayout);
    plain.layout()->addWidget(new QLabel("another label"));
    plain.resize(1, 1);
    Utils::needAdjustSize(&plain);
    QCoreApplication::processEvents();
    EXPECT_EQ(plain.size(), QSize(1, 1));
}

#include "utils_test.moc"
