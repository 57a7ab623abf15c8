/*
 * Plays popups from simulated printers and checks the dialogs they open, then the connect-result
 * and rename dialogs on their own. A test sets the simulator's M620 reply, the connection manager
 * signals the popup record, and TankMsgDlg opens or refreshes the dialog for that connection. A
 * ModalAnswer handler acts inside the open dialog, and the simulator's command log shows which
 * M621 answer came back. The static tankMsgDlgMap tracks the dialogs, so the tests wait on it to
 * see one go.
 */
#include "ModalAnswer.h"
#include "SendTestKit.h"

#include "print/ConnectResDlg.h"
#include "print/RenameDlg.h"
#include "print/TankMsgDlg.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

using namespace sendtest;

namespace {

MultiComMgr& coms() { return Fleet::coms(); }

std::string popup(const std::string& subject)
{
    return "CMD M620 Received.\r\nPopup Subject: " + subject + "\r\nok\r\n";
}

// Searching backwards from position 0 matches only at the start of a line. Keeping the full list
// in order lets the tests notice a surplus answer too.
std::vector<std::string> answers(sim::PrinterSim& printer)
{
    std::vector<std::string> out;
    for (const std::string& line : printer.commands())
        if (line.rfind("~M621", 0) == 0)
            out.push_back(line);
    return out;
}

int openNotices()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TankMsgDlg*>(w) != nullptr && w->isVisible();
    return n;
}

// What the dialog offers: the visible buttons' texts.
QStringList buttons(TankMsgDlg* d)
{
    QStringList out;
    for (QPushButton* b : {d->okBtn(), d->resetBtn(), d->continueBtn()})
        if (!b->isHidden())
            out << b->text();
    return out;
}

// Only %1 is a place marker; the percent sign after it stays, so arg(37) reads "37%".
const QString kLife = "Resin tank film remaining life: %1%. It is recommended that you check the resin tank film "
                      "before the next printing.";

// The main window's part: every popup record goes to the notices.
struct Notices {
    // No receiver object is given, so the connection would outlive this struct; the destructor has
    // to end it through the stored handle.
    Notices() { link = QObject::connect(&coms(), &MultiComMgr::datPopupUpdated, &TankMsgDlg::showTankMsgDlg); }
    ~Notices() { QObject::disconnect(link); }
    QMetaObject::Connection link;
};

} // namespace

// One dialog per printer, refreshed by repeats; a second printer's opens on
// top; each answer goes to its own printer, none to a closed connection.
COM_CHILD_TEST(TankNotices, OneDialogPerPrinterAnsweredOnItsConnection)
{
    Fleet f(2);
    ASSERT_TRUE(f.connectAll());
    const int first = f.ids[0];
    const int second = f.ids[1];
    bool secondAnswered = false;
    // Runs for each dialog, and nested: while the call for the first printer's dialog spins, the
    // second printer's dialog opens and enters the same handler. secondAnswered tells the outer
    // call that the inner one has clicked.
    ModalAnswer answer([&](QWidget* w) {
        auto* d = qobject_cast<TankMsgDlg*>(w);
        ASSERT_NE(d, nullptr);
        if (d->connId() == second) {
            EXPECT_EQ(d->message()->text(), "Lab 1(127.0.0.1): " + kLife.arg(12));
            EXPECT_EQ(openNotices(), 2);
            // The connection is closed before OK is clicked; the second printer's log, checked at
            // the end, must then hold no answer.
            coms().closeConnection(second);
            ASSERT_TRUE(spinUntil([&] { return !coms().isConnected(second); }));
            d->okBtn()->click();
            secondAnswered = true;
            return;
        }
        ASSERT_EQ(d->connId(), first);
        EXPECT_EQ(d->windowTitle(), "Warning");
        EXPECT_EQ(d->message()->text(), "Lab 0(127.0.0.1): " + kLife.arg(37));
        EXPECT_EQ(buttons(d), QStringList{"OK"});

        // Repeats refresh the one dialog.
        f.sim(0).set_reply("M620", popup("TankRemainLife 0%"));
        ASSERT_TRUE(spinUntil([&] { return d->message()->text().contains("total number"); }));
        EXPECT_EQ(buttons(d), (QStringList{"Reset", "Continue to print"}));
        EXPECT_TRUE(d->message()->text().startsWith("Lab 0(127.0.0.1): The total number of printing layers"));
        EXPECT_EQ(openNotices(), 1);

        f.sim(1).set_reply("M620", popup("TankRemainLife 12%"));
        ASSERT_TRUE(spinUntil([&] { return secondAnswered; }));
        EXPECT_EQ(TankMsgDlg::tankMsgDlgMap.size(), 1u);

        // The popup has to go before the answer, or the printer would go on reporting it and
        // another dialog could open, spoiling the count of two.
        f.sim(0).clear_replies();
        d->resetBtn()->click();
    });
    // Declared after the handler, hence destroyed first: no popup is passed on once nothing is
    // left to answer its dialog.
    Notices notices;
    f.sim(0).set_reply("M620", popup("TankRemainLife 37%"));
    ASSERT_TRUE(spinUntil([&] { return answer.count() == 2 && TankMsgDlg::tankMsgDlgMap.empty(); }));
    ASSERT_TRUE(spinUntil([&] { return !answers(f.sim(0)).empty(); }));
    EXPECT_EQ(answers(f.sim(0)), std::vector<std::string>{"~M621 TankRemainLife,reset"});
    EXPECT_TRUE(answers(f.sim(1)).empty());
    EXPECT_EQ(openNotices(), 0);
}

// A popup gone from the printer closes its dialog without an answer, and so
// does Escape; OK answers "none".
COM_CHILD_TEST(TankNotices, ClosedWithoutAnswerOrByOk)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    int round = 0;
    ModalAnswer answer([&](QWidget* w) {
        auto* d = qobject_cast<TankMsgDlg*>(w);
        ASSERT_NE(d, nullptr);
        ++round;
        // Cleared in every round so that the same popup does not come back. In round 1 this alone
        // must close the dialog, while rounds 2 and 3 close it by hand.
        f.sim(0).clear_replies();
        if (round == 1) {
            ASSERT_TRUE(spinUntil([&] { return TankMsgDlg::tankMsgDlgMap.empty(); }));
            return;
        }
        if (round == 2) {
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_TRUE(TankMsgDlg::tankMsgDlgMap.empty());
            return;
        }
        d->okBtn()->click();
    });
    Notices notices;
    for (int i = 1; i <= 3; ++i) {
        f.sim(0).set_reply("M620", popup("TankRemainLife 37%"));
        // The map is also empty before the dialog opens; round == i keeps the wait from ending
        // that early.
        ASSERT_TRUE(spinUntil([&] { return round == i && TankMsgDlg::tankMsgDlgMap.empty() && openNotices() == 0; }))
            << i;
        if (i < 3)
            EXPECT_TRUE(answers(f.sim(0)).empty()) << i;
    }
    ASSERT_TRUE(spinUntil([&] { return !answers(f.sim(0)).empty(); }));
    EXPECT_EQ(answers(f.sim(0)), std::vector<std::string>{"~M621 TankRemainLife,none"});
}

COM_CHILD_TEST(ConnectResults, BranchesForTheListsThatHoldNames)
{
    const struct {
        QStringList occupied, failed;
        QStringList tree; // "branch: child, child"
    } cases[] = {
        {{"Lab 0 - IP: 127.0.0.1:8899"},
         {"Lab 1 - IP: 127.0.0.1:8900", "Lab 2 - IP: 127.0.0.1:8901"},
         {"Occupied: Lab 0 - IP: 127.0.0.1:8899",
          "Connect Failed: Lab 1 - IP: 127.0.0.1:8900, Lab 2 - IP: 127.0.0.1:8901"}},
        {{}, {"Lab 1 - IP: 127.0.0.1:8900"}, {"Connect Failed: Lab 1 - IP: 127.0.0.1:8900"}},
    };
    for (const auto& c : cases) {
        ConnectResDlg d(nullptr);
        QStringList tree;
        // exec() blocks, so the tree is read inside the modal loop and the OK click ends it. In
        // the second case only the failed list holds names, giving one branch and no empty
        // "Occupied".
        ModalAnswer answer([&](QWidget*) {
            for (int i = 0; i < d.tree()->topLevelItemCount(); ++i) {
                QTreeWidgetItem* top = d.tree()->topLevelItem(i);
                EXPECT_TRUE(top->isExpanded());
                QStringList children;
                for (int j = 0; j < top->childCount(); ++j)
                    children << top->child(j)->text(0);
                tree << top->text(0) + ": " + children.join(", ");
            }
            d.okBtn()->click();
        });
        EXPECT_EQ(d.exec(c.occupied, c.failed), QDialog::Accepted);
        EXPECT_EQ(d.windowTitle(), "Connect All");
        EXPECT_EQ(tree, c.tree);
    }

    RenameDlg rename(nullptr);
    EXPECT_EQ(rename.windowTitle(), "Rename");
    rename.setName("Lab 0");
    ModalAnswer cancel([&](QWidget*) {
        rename.edit()->setText("Lab 9");
        rename.cancelBtn()->click();
    });
    EXPECT_EQ(rename.exec(), QDialog::Rejected);
    // The cancelled dialog is used again with "Lab 9" typed into it, so setName() has to replace
    // that text.
    rename.setName("Lab 0");
    EXPECT_EQ(rename.name(), "Lab 0");
}
