/*
 * Drives the kit's combo box, settings dialog, menu, list and progress bar and checks what they
 * produce: popup place and window flags, painted pixels, corner masks, scroll ranges and button
 * texts. Widgets made with new get a host on the stack as parent, which deletes them at the end of
 * the test. Order matters wherever a widget is hidden: Qt holds back the resize event until the
 * next show, so the dialog test runs the event queue between steps and the menu test sends the
 * event itself.
 */
#include "kit/ComboBox.h"
#include "kit/ConfigDlg.h"
#include "kit/ListWgt.h"
#include "kit/Menu.h"
#include "kit/ProgressBar.h"

#include "FixtureLanguage.h"
#include "QtPrinters.h"
#include "UiTest.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTest>

namespace {

// QComboBox builds its popup frame lazily, at the first use of view() or showPopup(); before that
// the result can be null, so the caller checks it.
QFrame* popupOf(ComboBox& box) { return box.findChild<QFrame*>(); }

} // namespace

TEST_F(UiTest, ComboBoxPopupOpensUnderTheBox)
{
    QWidget host;
    ComboBox* box = new ComboBox("#cccccc", "#009bff");
    box->setParent(&host);
    box->addItems({"Brisko", "Palvane 6K", "R338 4K"});
    box->move(20, 30);
    host.resize(300, 200);
    host.show();
    // The popup's place is compared in global coordinates below, so the host has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(box->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    EXPECT_EQ(box->view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_NE(qobject_cast<ItemDelegate*>(box->itemDelegate()), nullptr);
    EXPECT_TRUE(box->styleSheet().contains("height: 28px"));
    // A new height must keep both colours given to the constructor, the first for the plain border
    // and the second for the highlighted one.
    box->updateStyleSheet(36);
    EXPECT_TRUE(box->styleSheet().contains("height: 36px"));
    EXPECT_TRUE(box->styleSheet().contains("border: 1px solid #cccccc"));
    EXPECT_TRUE(box->styleSheet().contains("border-color: #009bff"));

    QFrame* popup = popupOf(*box);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isAncestorOf(box->view()));
    const Qt::WindowFlags flags = popup->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    // The window type is a value under the mask, not a single flag: Qt::Tool and Qt::ToolTip
    // contain the bits of Qt::Popup too, so testFlag() would accept them as well.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_TRUE(popup->testAttribute(Qt::WA_TranslucentBackground));

    box->showPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), box->mapToGlobal(QPoint(0, box->height() + 2)));
    EXPECT_EQ(popup->width(), box->width());
    // No gaps from spacers above or below the list.
    int spacers = 0;
    for (int i = 0; i < popup->layout()->count(); ++i)
        if (QSpacerItem* sp = popup->layout()->itemAt(i)->spacerItem()) {
            ++spacers;
            EXPECT_EQ(sp->sizeHint(), QSize(0, 0));
        }
    // With no spacer found, the loop above would have checked nothing.
    EXPECT_GT(spacers, 0);
    box->hidePopup();
}

// Rows: white, or blue when selected, with only the list's outer corners
// rounded; a list of one row is round all round.
TEST_F(UiTest, ItemDelegateRoundsOnlyTheOuterCorners)
{
    ComboBox box("#cccccc", "#009bff");
    struct Case {
        int rows;
        int row;
        bool selected;
        bool roundTop;
        bool roundBottom;
    };
    // For example {3, 2, true, false, true} is the selected last row of three: blue, its upper
    // corners filled and its lower ones left out. Row 0 of a single row is first and last at once.
    const Case cases[] = {
        {3, 0, false, true, false}, {3, 1, false, false, false}, {3, 2, false, false, true},
        {3, 2, true, false, true},  {1, 0, false, true, true},   {1, 0, true, true, true},
    };
    for (const Case& c : cases) {
        QStandardItemModel model(c.rows, 1);
        QImage img(120, 28, QImage::Format_ARGB32);
        // Starts transparent, so a corner the delegate leaves out keeps alpha 0 and can be told
        // from a white one.
        img.fill(Qt::transparent);
        QPainter painter(&img);
        QStyleOptionViewItem opt;
        opt.rect = img.rect();
        opt.widget = box.view();
        opt.state = QStyle::State_Enabled | (c.selected ? QStyle::State_Selected : QStyle::State_None);
        box.itemDelegate()->paint(&painter, opt, model.index(c.row, 0));
        painter.end();
        // The selected row's blue is not the highlight colour passed to the box, #009bff.
        const QColor fill = c.selected ? QColor("#00a3ec") : QColor(Qt::white);
        EXPECT_TRUE(near(img.pixelColor(60, 14), fill)) << c.rows << " " << c.row;
        // Upper corners come first, so an index below 2 is judged by roundTop and the others by
        // roundBottom.
        const QPoint corners[4] = {{0, 0}, {119, 0}, {0, 27}, {119, 27}};
        for (int i = 0; i < 4; ++i) {
            const bool round = i < 2 ? c.roundTop : c.roundBottom;
            const QColor got = img.pixelColor(corners[i]);
            if (round)
                EXPECT_EQ(got.alpha(), 0) << c.rows << " " << c.row << " corner " << i;
            else
                EXPECT_TRUE(near(got, fill)) << c.rows << " " << c.row << " corner " << i;
        }
    }
}

TEST_F(UiTest, ConfigDlgFollowsTheLanguage)
{
    ConfigDlg dlg;
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dlg.frame()->frameStyle(), int(QFrame::StyledPanel));
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
    EXPECT_EQ(dlg.defaultButton()->text(), "Set As Default");
    // Shown once before the change, so that the show() under test is a repeated one with the first
    // one's events already handled.
    dlg.show();
    dlg.hide();
    QCoreApplication::processEvents();

    // Hidden and made large: a language change renames at once ...
    const QSize large(800, 600);
    dlg.resize(large);
    useLanguage(fixtureLanguage);
    // Qt passes a language change on to top-level widgets through the event queue, which must run
    // before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.cancelButton()->text(), "Annuler");
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(dlg.size(), large);
    // ... and fits the dialog to its content at the next show, once.
    dlg.show();
    EXPECT_EQ(dlg.size(), dlg.sizeHint());
    // Rules out that the size hint happens to equal the large size, which would make the check
    // above pass without any fitting.
    EXPECT_NE(dlg.size(), large);
    dlg.hide();
    // The window system's own report of that size comes queued; take it
    // before sizing again.
    QCoreApplication::processEvents();
    dlg.resize(large);
    dlg.show();
    // No language change came before this show, so the size set by hand must survive.
    EXPECT_EQ(dlg.size(), large);
    dlg.hide();

    useLanguage("en_US");
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
}

namespace {

// Sends the resize a hidden widget would get at its next show.
void resizeNow(QWidget& w, const QSize& size)
{
    // Taken before resize(), which changes size() at once even on a hidden widget; only the event
    // waits. sendEvent() runs the handler before it returns, so the caller can read the new mask
    // right away.
    const QSize old = w.size();
    w.resize(size);
    QResizeEvent e(size, old);
    QApplication::sendEvent(&w, &e);
}

// Square upper corners, rounded lower ones.
void expectLowerRounded(const QRegion& mask, const QSize& size, int squareRows, const char* what)
{
    const int w = size.width();
    const int h = size.height();
    EXPECT_TRUE(mask.contains(QPoint(0, 0))) << what << " " << w << "x" << h;
    EXPECT_TRUE(mask.contains(QPoint(w - 1, 0))) << what << " " << w << "x" << h;
    // The last row that must still be square at the left edge: row 4 when squareRows is 5.
    EXPECT_TRUE(mask.contains(QPoint(0, squareRows - 1))) << what << " " << w << "x" << h;
    EXPECT_FALSE(mask.contains(QPoint(0, h - 1))) << what << " " << w << "x" << h;
    EXPECT_FALSE(mask.contains(QPoint(w - 1, h - 1))) << what << " " << w << "x" << h;
    // The mask must reach the bottom row between its rounded corners, and the last check, one
    // pixel past the right edge, keeps it from being wider than the widget.
    EXPECT_TRUE(mask.contains(QPoint(w / 2, h - 1))) << what << " " << w << "x" << h;
    EXPECT_TRUE(mask.contains(QPoint(0, h / 2))) << what << " " << w << "x" << h;
    EXPECT_FALSE(mask.contains(QPoint(w, h / 2))) << what << " " << w << "x" << h;
}

} // namespace

TEST_F(UiTest, MenuAndListKeepTheirCorners)
{
    Menu menu("File");
    EXPECT_EQ(menu.title(), "File");
    menu.addAction("Open");
    QWidget host;
    host.resize(400, 400);
    ListWgt* list = new ListWgt("Printers", 6, &host);
    host.show();
    // One widget goes through all sizes, so a mask kept from the size before is caught: that of
    // 120x80 would lack the pixel (299, 0) at 300x40.
    for (const QSize size : {QSize(120, 80), QSize(300, 40), QSize(60, 200), QSize(121, 81)}) {
        resizeNow(menu, size);
        expectLowerRounded(menu.mask(), size, 5, "menu");
        list->resize(size); // a shown child: resized at once
        expectLowerRounded(list->mask(), size, 6, "list");
    }
}

// The list still lays out its rows and scroll bars on a resize.
TEST_F(UiTest, ListWgtScrollsAfterAResize)
{
    QWidget host;
    host.resize(400, 800);
    ListWgt* list = new ListWgt("Printers", 6, &host);
    for (int i = 0; i < 40; ++i)
        list->addItem(QString("Printer %1").arg(i));
    list->resize(200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    list->resize(200, 780);
    // A maximum of 0 means nothing to scroll: the 40 rows must fit into 780 pixels, at most 19
    // whole pixels each.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    list->resize(200, 100);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(list->styleSheet().contains("background-color: #f6f6f6"));
}

TEST_F(UiTest, ProgressBarIsGreen)
{
    QWidget host;
    ProgressBar* bar = new ProgressBar(&host);
    bar->setRange(0, 100);
    bar->setValue(50);
    // Half of 200 pixels is filled, so x = 30 lies in the green part and x = 170 outside it. With
    // the text off, no letter can colour a sampled pixel.
    bar->setTextVisible(false);
    bar->setGeometry(0, 0, 200, 20);
    host.show();
    const QImage img = grabImage(bar);
    EXPECT_TRUE(near(img.pixelColor(30, 10), QColor("#3add36")));
    EXPECT_FALSE(near(img.pixelColor(170, 10), QColor("#3add36")));
}
