/*
 * Shows a connection's tank popup and sends the user's answer back. showTankMsgDlg compares the
 * latest popup record with tankMsgDlgMap and opens, refreshes or closes the dialog accordingly.
 * The buttons end in answer, which queues a ComClosePopup command and then closes. Each way of
 * closing shown here takes the entry out of the map and sets the id to -1, so the map does not
 * keep a pointer to a deleted dialog.
 */
#include "print/TankMsgDlg.h"

#include "back/ComCmd.h"
#include "back/MainWndPtr.h"
#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPixmap>

std::map<int, TankMsgDlg*> TankMsgDlg::tankMsgDlgMap;

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }

} // namespace

TankMsgDlg::TankMsgDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowFlags())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ts(24));
    setMinimumWidth(500);
    const QPixmap icon(":/msg-warnning");
    m_icon.setPixmap(icon);
    m_icon.setFixedSize(icon.size());
    m_message.setWordWrap(true);
    m_message.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_ok.setText(ts(91));
    m_reset.setText(ts(70));
    m_continue.setText(ts(298));

    auto* messageLine = new QHBoxLayout;
    messageLine->setSpacing(16);
    messageLine->addWidget(&m_icon);
    messageLine->addWidget(&m_message, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    for (QPushButton* b : {&m_ok, &m_reset, &m_continue})
        buttons->addWidget(b);
    buttons->addStretch();
    QBoxLayout* layout = mainLayout();
    layout->setContentsMargins(30, 16, 30, 16);
    layout->setSpacing(16);
    layout->addLayout(messageLine);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(&m_ok, &QPushButton::clicked, this, &TankMsgDlg::onOk);
    connect(&m_continue, &QPushButton::clicked, this, &TankMsgDlg::onOk);
    connect(&m_reset, &QPushButton::clicked, this, &TankMsgDlg::onReset);
    adjustSize();
}

void TankMsgDlg::showTankMsgDlg(int id)
{
    if (id == -1)
        return;
    const ComDat dat = coms().dat(id);
    // A non-empty subject is what marks a popup as pending.
    const bool pending = !dat.popup.subject.empty();
    const auto found = tankMsgDlgMap.find(id);
    if (found != tankMsgDlgMap.end()) {
        if (pending) {
            found->second->updateMsg();
        } else {
            TankMsgDlg* dlg = found->second;
            // The popup is gone from the record, so the dialog closes without sending an answer.
            // The entry goes first, and the id of -1 turns a late updateMsg into a no-op.
            tankMsgDlgMap.erase(found);
            dlg->setConnId(-1);
            dlg->accept();
        }
        return;
    }
    if (!pending)
        return;
    auto* dlg = new TankMsgDlg(MainWndPtr::s_ptr);
    dlg->setConnId(id);
    // The entry must exist before exec: its nested event loop can bring another call for this id,
    // which then refreshes this dialog instead of opening a second one.
    tankMsgDlgMap[id] = dlg;
    dlg->updateMsg();
    // With WA_DeleteOnClose set, exec deletes the dialog before returning, so dlg must not be
    // touched afterwards.
    dlg->exec();
}

void TankMsgDlg::updateMsg()
{
    if (m_id == -1)
        return;
    ComConnectionInfo info;
    coms().getConnectionInfo(m_id, info);
    const ComDat& dat = coms().dat(m_id);
    // The percentage picks the variant: 20 gives text 388 with 20 filled in and only the OK
    // button, while 0 gives text 389 with Reset and Continue.
    const int value = dat.popup.percent;
    QString what = value > 0 ? ts(388).arg(value) : ts(389);
    // Only translations that name the layer count carry a place for it.
    if (value <= 0 && what.contains("%1"))
        what = what.arg(15000);
    // The three-argument arg fills all places in one pass, so a "%2" inside a printer's name stays
    // as it is. A USB printer has no address and shows empty brackets.
    m_message.setText(QString("%1(%2): %3").arg(dat.info.machineName, info.isUsb ? QString() : info.ip, what));
    m_ok.setVisible(value > 0);
    m_reset.setVisible(value <= 0);
    m_continue.setVisible(value <= 0);
    adjustSize();
}

void TankMsgDlg::answer(const char* value)
{
    // A connection closed meanwhile refuses the command; the dialog closes anyway.
    coms().putCmd(m_id, new ComClosePopup("TankRemainLife", value, 3000));
    // Must come last, because it resets m_id, which the command above still needs.
    closeMsgDlg();
}

// OK and Continue both land here and send the same answer.
void TankMsgDlg::onOk() { answer("none"); }

void TankMsgDlg::onReset() { answer("reset"); }

void TankMsgDlg::closeMsgDlg()
{
    tankMsgDlgMap.erase(m_id);
    m_id = -1;
    accept();
}

void TankMsgDlg::reject()
{
    tankMsgDlgMap.erase(m_id);
    m_id = -1;
    TitleDlg::reject();
}
