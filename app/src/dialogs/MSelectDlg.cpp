/*
 * Offers the machines from DataMgr in a combo box, with each id stored as the entry's data, and
 * hands the chosen id to UiStateMgr on OK. The combo box is filled before the stored machine is
 * looked up in it.
 */
#include "dialogs/MSelectDlg.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MSelectDlg::MSelectDlg(QWidget* parent) : ConfigDlg(parent)
{
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        m_machine.addItem(m.name, int(m.id));
    // findData gives -1 for an id that is not in the list, and the first entry then stays current.
    const int stored = m_machine.findData(Singleton<ConfigMgr>::instance()->machineId);
    if (stored >= 0)
        m_machine.setCurrentIndex(stored);
    translate();
    setupLayout();
    connect(okButton(), &QPushButton::clicked, this, &MSelectDlg::onOk);
}

void MSelectDlg::translate()
{
    setWindowTitle(ts(284));
    m_label.setText(TextMgr::get_append_colon(284));
    m_note.setWordWrap(true);
    m_note.setTextFormat(Qt::RichText);
    // One and a half times the font size in whole pixels: 14 gives 21 and 15 gives 22.
    const int lineHeight = Singleton<UiStateMgr>::instance()->fontPixelSize() * 3 / 2;
    // The label reads rich text, so the message is escaped to keep its < and & from acting as
    // markup. It is inserted last, so a percent sign in it is not taken for a placeholder.
    m_note.setText(QStringLiteral("<style>p{line-height:%1px}</style><p>%2</p>").arg(lineHeight).arg(ts(285).toHtmlEscaped()));
}

void MSelectDlg::setupLayout()
{
    cancelButton()->hide();
    defaultButton()->hide();
    auto* content = new QVBoxLayout(frame());
    content->addLayout(Utils::newWgtsLayout(&m_label, &m_machine, QBoxLayout::LeftToRight));
    content->addWidget(&m_note);
    Utils::alignWgts(&m_label, nullptr);
    const int widths[] = {400, 600, 800};
    const int fontSize = Singleton<ConfigMgr>::instance()->fontSize;
    // A font size outside 0 to 2 falls back to the narrowest width.
    setMinimumWidth(widths[fontSize >= 0 && fontSize <= 2 ? fontSize : 0]);
}

void MSelectDlg::onOk()
{
    Singleton<UiStateMgr>::instance()->setMachineId(DMachineId(m_machine.currentData().toInt()), this);
    accept();
}
