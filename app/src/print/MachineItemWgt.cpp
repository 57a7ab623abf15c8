/*
 * Builds one printer row, keeps its state text current and passes the list's hover state to it.
 * Status and progress signals both end in updateStatus(), which takes the text from the record of
 * the row's connect id unless the printer is unconnected or occupied. Setting the connect id does
 * not refresh the text, so it has to be set before setMachineStatus() marks the row connected.
 */
#include "print/MachineItemWgt.h"

#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "print/PrinterStatusText.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }

} // namespace

MachineItemWgt::MachineItemWgt(int index, const MachineInfo& info, QWidget* parent)
    : QWidget(parent), m_iconPath(info.iconPath), m_nameText(info.name), m_ip(info.ip), m_port(info.port),
      m_machineStatus(info.status), m_index(index)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(&m_icon);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(4);
    text->addWidget(&m_name);
    text->addWidget(&m_address);
    row->addLayout(text);
    row->addStretch();
    row->addWidget(&m_status);
    initWidget();
    updateFontSize(Singleton<UiStateMgr>::instance()->fontSize());
    connect(&coms(), &MultiComMgr::datStatusUpdated, this, &MachineItemWgt::onDatTaskStatusChanged);
    // A running print shows its progress, which comes with its own poll.
    connect(&coms(), &MultiComMgr::datPrintInfoUpdated, this, &MachineItemWgt::onDatTaskStatusChanged);
    updateStyleSheet();
}

void MachineItemWgt::initWidget()
{
    const QPixmap icon(m_iconPath);
    m_icon.setPixmap(icon);
    // The picture follows the label's size, so updateFontSize() can scale the icon by resizing the
    // label.
    m_icon.setScaledContents(true);
    m_icon.setFixedSize(icon.size());
    m_name.setText(m_nameText);
    m_name.setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_address.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Against the row's right edge, whatever width a longer state gave it.
    m_status.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One of the two is enough to show the address, with the colon in place. With both empty the
    // label is hidden and the name has the column to itself.
    if (!m_ip.isEmpty() || !m_port.isEmpty())
        m_address.setText(QString("%1:%2").arg(m_ip, m_port));
    m_address.setVisible(!m_ip.isEmpty() || !m_port.isEmpty());
    updateStatus();
}

void MachineItemWgt::setMachineStatus(MachineStatus status)
{
    m_machineStatus = status;
    updateStatus();
}

void MachineItemWgt::setMachineName(const QString& name)
{
    m_nameText = name;
    m_name.setText(name);
}

void MachineItemWgt::setSelection(bool selected)
{
    m_selected = selected;
    updateStyleSheet();
}

void MachineItemWgt::setHoverd(bool hovered)
{
    m_hovered = hovered;
    updateStyleSheet();
}

void MachineItemWgt::updateStyleSheet()
{
    // The rule has no selector, so it reaches the labels inside the row too.
    setStyleSheet(m_selected || m_hovered ? "color: white;" : "color: black;");
}

bool MachineItemWgt::isBusy() const
{
    // An occupied printer also gives false, as its record is not read. Callers that need a free
    // printer must check machineStatus() as well.
    if (m_machineStatus != MachineConnected)
        return false;
    switch (coms().dat(m_connectId).status.type) {
    case StatusBusy:
    case StatusHoming:
    case StatusPaused:
    case StatusWaiting:
    case StatusPrinting:
    case StatusSending:
        return true;
    default:
        return false;
    }
}

void MachineItemWgt::updateFontSize(int size)
{
    // Scales from the picture's own size each time, so repeated changes do not add up. With a
    // factor of 1.25 an icon 30 wide becomes 38 (37.5 rounded), and the row becomes 62 high (62.5
    // cut).
    const float s = Utils::fontScaleFactor(size);
    const QPixmap icon(m_iconPath);
    m_icon.setPixmap(icon);
    m_icon.setFixedSize(int(std::lround(icon.width() * s)), int(std::lround(icon.height() * s)));
    setFixedHeight(int(50 * s));
}

void MachineItemWgt::onDatTaskStatusChanged(int id)
{
    // The signals come for every connection, and a row answers only to its own id.
    if (id == m_connectId)
        updateStatus();
}

void MachineItemWgt::updateStatus()
{
    if (m_machineStatus == MachineUnconnected)
        m_status.setText(ts(147));
    else if (m_machineStatus == MachineOccupied)
        m_status.setText(ts(146));
    else
        m_status.setText(statusText(coms().dat(m_connectId)));
}

QString MachineItemWgt::statusText(const ComDat& dat)
{
    const int type = dat.status.type;
    const QString text = printerStatusText(type, UnknownStatus::Idle);
    if (type != StatusPrinting && type != StatusPaused)
        return text;
    // The second arg() scans the text already put in, so a status text must hold no place marker.
    // The last percent sign has no digit after it and stays.
    return QStringLiteral("%1 %2%").arg(text).arg(dat.printInfo.percent);
}

void MachineItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The hover state comes in with the paint option, so it is handed to the row widget here. The
    // cast gives null for an item without such a widget, which is then just painted.
    if (auto* row = qobject_cast<MachineItemWgt*>(m_list->itemWidget(m_list->item(index.row()))))
        row->setHoverd(option.state.testFlag(QStyle::State_MouseOver));
    QStyledItemDelegate::paint(painter, option, index);
}
