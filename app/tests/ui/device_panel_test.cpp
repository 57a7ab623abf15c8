/*
 * Runs the device panel against three simulated printers in one long scenario: empty panel, rows
 * appearing, button states for different selections, abort answered No and Yes, then
 * disconnecting. The helpers read and set the selection through the panel's own rows, while the
 * abort checks look at what each simulated printer received. The stages build on each other: the
 * selection left by one is the input of the next, and abort counts add up over the whole test.
 */
#include "MsgAnswers.h"
#include "SendTestKit.h"
#include "UiTest.h"

#include "print/DeviceControlWgt.h"

#include <QSignalSpy>

#include <algorithm>

using namespace sendtest;

namespace {

MultiComMgr& coms() { return Fleet::coms(); }

// Counts over the printer's whole record, so a second abort of the same printer is seen as 2, not
// 1.
int aborts(sim::PrinterSim& p)
{
    const std::vector<std::string> all = codes(p);
    return int(std::count(all.begin(), all.end(), "M26"));
}

// The connection ids of the rows, top to bottom.
QVector<int> rowIds(DeviceControlWgt& w)
{
    QVector<int> ids;
    // The cast is unchecked: it relies on each item of the list carrying a DeviceItemWgt.
    for (int i = 0; i < w.list()->count(); ++i)
        ids << static_cast<DeviceItemWgt*>(w.list()->itemWidget(w.list()->item(i)))->connectionId();
    return ids;
}

QVector<int> selectedRows(DeviceControlWgt& w)
{
    QVector<int> ids;
    for (int id : rowIds(w))
        if (w.row(id)->isSelected())
            ids << id;
    // Sorted by id, so that callers can compare without knowing the order of the rows.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sets every row, not just the named ones, so an empty list clears the selection.
void selectOnly(DeviceControlWgt& w, const QVector<int>& ids)
{
    for (int id : rowIds(w))
        w.row(id)->setSelected(ids.contains(id));
}

} // namespace

COM_CHILD_TEST(DeviceControlWgt, RowsSelectionAbortAndDisconnect)
{
    Fleet f(3);
    // The third connection to open becomes the current one as it opens.
    QObject probe;
    int opened = 0;
    QObject::connect(&coms(), &MultiComMgr::connectStateChanged, &probe, [&opened](int id, bool on) {
        // Closings are not counted, as the test on the flag comes first.
        if (on && ++opened == 3)
            coms().setCurrentConnection(id);
    });
    DeviceControlWgt w;
    w.resize(900, 400);
    // Needed before the checks below: isVisible() is false for a child whose window is not shown.
    w.show();
    EXPECT_EQ(w.emptyLabel()->text(), "No machine connected, please connect first!");
    EXPECT_TRUE(w.emptyLabel()->isVisible());
    EXPECT_FALSE(w.container()->isVisible());
    EXPECT_TRUE(w.selectAllBox()->isChecked());
    EXPECT_EQ(w.selectAllBox()->text(), "Select All");
    EXPECT_EQ(w.abortBtn()->text(), "Abort Printing");
    EXPECT_EQ(w.disconnectBtn()->text(), "Disconnect");
    EXPECT_FALSE(w.abortBtn()->isEnabled());
    EXPECT_FALSE(w.disconnectBtn()->isEnabled());

    ASSERT_TRUE(f.connectAll());
    // The records can come before the news of the opening.
    ASSERT_TRUE(spinUntil([&] { return w.list()->count() == 3; }));
    EXPECT_TRUE(w.container()->isVisible());
    EXPECT_FALSE(w.emptyLabel()->isVisible());
    EXPECT_FALSE(w.selectAllBox()->isChecked());
    const int current = coms().getCurrentConnection();
    ASSERT_NE(current, -1);
    EXPECT_EQ(rowIds(w).first(), current) << "the current connection's row on top";
    // Only the top row's place is fixed; the rest is compared as a set, with the fleet's ids taken
    // as ascending.
    QVector<int> sorted = rowIds(w);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QVector<int>{f.ids[0], f.ids[1], f.ids[2]}));

    // Printer 0 prints, 1 is paused, 2 is idle.
    f.sim(0).set_reply("M119", statusReply("BUILDING_FROM_SD", "MOVING"));
    f.sim(1).set_reply("M119", statusReply("BUILDING_FROM_SD", "PAUSED"));
    // The new replies take effect with a later status report. Without the wait the paused printer
    // could still count as idle, and its case below would find abort off.
    ASSERT_TRUE(spinUntil([&] {
        return coms().dat(f.ids[0]).status.type == 6 && coms().dat(f.ids[1]).status.type == 4 &&
               coms().dat(f.ids[2]).status.type == 0;
    }));
    const int printing = f.ids[0], paused = f.ids[1], idle = f.ids[2];

    struct Case {
        QVector<int> selected;
        bool abort, disconnect, all;
    };
    // Abort needs at least one printing or paused printer in the selection, so printing with idle
    // turns it on and idle alone does not. Disconnect needs any selected row. The last case leaves
    // all three selected for the abort steps.
    const Case cases[] = {
        {{idle}, false, true, false},
        {{paused}, true, true, false},
        {{printing, idle}, true, true, false},
        {{}, false, false, false},
        {{printing, paused, idle}, true, true, true},
    };
    for (const Case& c : cases) {
        selectOnly(w, c.selected);
        EXPECT_EQ(w.abortBtn()->isEnabled(), c.abort) << c.selected.size();
        EXPECT_EQ(w.disconnectBtn()->isEnabled(), c.disconnect) << c.selected.size();
        EXPECT_EQ(w.selectAllBox()->isChecked(), c.all) << c.selected.size();
        QVector<int> want = c.selected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(w.selectedConnections(), want);
    }

    // No: nothing sent.
    {
        // Answer 1 is No and 0 is Yes.
        MsgAnswers no({1});
        w.abortBtn()->click();
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].title, "Information");
        EXPECT_EQ(no.boxes()[0].text, "Cancel print job? ");
    }
    EXPECT_EQ(selectedRows(w).size(), 3);

    // All selected, Yes: the running prints abort and the selection clears.
    {
        MsgAnswers yes({0});
        w.abortBtn()->click();
    }
    ASSERT_TRUE(spinUntil([&] { return aborts(f.sim(0)) == 1 && aborts(f.sim(1)) == 1; }));
    EXPECT_TRUE(selectedRows(w).isEmpty());
    EXPECT_FALSE(w.selectAllBox()->isChecked());

    // Some selected: they stay selected.
    selectOnly(w, {printing, idle});
    {
        MsgAnswers yes({0});
        w.abortBtn()->click();
    }
    // One abort from the round before plus this one; the paused printer, not selected now, stays
    // at 1.
    ASSERT_TRUE(spinUntil([&] { return aborts(f.sim(0)) == 2; }));
    EXPECT_EQ(selectedRows(w), (QVector<int>{printing, idle}));
    EXPECT_EQ(aborts(f.sim(1)), 1);
    EXPECT_EQ(aborts(f.sim(2)), 0) << "an idle printer gets no abort";

    // A font size change keeps each item the size of its row.
    {
        FontSizeScope large(FontSizeLarge);
        for (int i = 0; i < w.list()->count(); ++i)
            EXPECT_EQ(w.list()->item(i)->sizeHint(), w.list()->itemWidget(w.list()->item(i))->size());
    }

    // Disconnect closes the selected; their rows go when they have closed.
    w.disconnectBtn()->click();
    // Printing and idle were still selected, so of three rows only the paused one remains,
    // unselected.
    ASSERT_TRUE(spinUntil([&] { return w.list()->count() == 1; }));
    EXPECT_EQ(rowIds(w), QVector<int>{paused});
    EXPECT_EQ(w.row(printing), nullptr);
    EXPECT_FALSE(w.disconnectBtn()->isEnabled());

    // A connection that never had a row changes nothing.
    w.onConnectStateChanged(999, false);
    EXPECT_EQ(rowIds(w), QVector<int>{paused});

    // Closed through the manager this time, not the panel's button; the row has to go all the
    // same.
    coms().closeConnection(paused);
    ASSERT_TRUE(spinUntil([&] { return w.list()->count() == 0; }));
    EXPECT_TRUE(w.emptyLabel()->isVisible());
    EXPECT_FALSE(w.container()->isVisible());
    // With no rows the box is checked again, unlike an empty selection among existing rows.
    EXPECT_TRUE(w.selectAllBox()->isChecked());
}
