/*
 * Keeps a list of rows in step with the open connections and applies abort and disconnect to the
 * selected ones. MultiComMgr's connection signal adds or removes a row in m_list and m_rows
 * together; a row's checkbox, or a change of a printer's task status, leads to
 * onSelectionStatusChanged, which works out anew which buttons are enabled. The select-all box and
 * the rows drive each other, so the box is written with its signals blocked. Disconnecting removes
 * no row itself: that happens when MultiComMgr reports the connection closed.
 */
#include "print/DeviceControlWgt.h"

#include "back/ComCmd.h"
#include "back/ComRet.h"
#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "kit/MsgDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }

// A paused print counts as running, so it can be aborted too. Both the button's state and the
// sending of the command rest on this test.
bool printRunning(int id)
{
    const int type = coms().dat(id).status.type;
    return type == StatusPaused || type == StatusPrinting;
}

} // namespace

DeviceControlWgt::DeviceControlWgt(QWidget* parent) : QWidget(parent)
{
    m_list.setSelectionMode(QAbstractItemView::NoSelection);
    m_list.setFocusPolicy(Qt::NoFocus);
    m_list.setStyleSheet(listStyleSheet2());
    m_empty.setAlignment(Qt::AlignCenter);
    m_selectAll.setFixedWidth(80);
    setupLayout();
    connect(&m_selectAll, &QCheckBox::toggled, this, &DeviceControlWgt::onSelectAllToggled);
    connect(&m_abort, &QPushButton::clicked, this, &DeviceControlWgt::onAbortPrint);
    connect(&m_disconnect, &QPushButton::clicked, this, &DeviceControlWgt::onDisconnect);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { updateFontSize(size); });
    connect(&coms(), &MultiComMgr::connectStateChanged, this, &DeviceControlWgt::onConnectStateChanged);
    connect(&coms(), &MultiComMgr::datTaskStatusChanged, this, &DeviceControlWgt::onSelectionStatusChanged);
    translate();
    updateFontSize(ui->fontSize());
    updateWidget();
}

QString DeviceControlWgt::listStyleSheet2()
{
    return "QListWidget{border: none; border-radius: 6px; background-color: white; padding: 0px; outline: 0px;}"
           "QListWidget::item{color: black; background-color: white;}"
           "QListWidget::item:hover{color: white; background-color: #00a3ec;}"
           "QListWidget::item:selected{color: black; background-color: white;}";
}

void DeviceControlWgt::setupLayout()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 16, 20, 16);
    bar->setSpacing(16);
    bar->addWidget(&m_selectAll);
    bar->addStretch();
    bar->addWidget(&m_abort);
    bar->addWidget(&m_disconnect);
    auto* inner = new QVBoxLayout(&m_container);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(&m_list);
    inner->addLayout(bar);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(&m_container);
    box->addWidget(&m_empty, 0, Qt::AlignCenter);
}

void DeviceControlWgt::translate()
{
    m_empty.setText(ts(280));
    m_abort.setText(ts(266));
    m_disconnect.setText(ts(267));
    m_selectAll.setText(ts(279));
}

DeviceItemWgt* DeviceControlWgt::row(int id) const
{
    const auto it = m_rows.find(id);
    return it == m_rows.end() ? nullptr : it->second;
}

// The map holds only rows, so the item is found by comparing widgets; null when the row has not
// been set on an item.
QListWidgetItem* DeviceControlWgt::itemOf(DeviceItemWgt* row) const
{
    for (int i = 0; i < m_list.count(); ++i)
        if (m_list.itemWidget(m_list.item(i)) == row)
            return m_list.item(i);
    return nullptr;
}

QVector<int> DeviceControlWgt::selectedConnections() const
{
    QVector<int> ids;
    for (const auto& [id, row] : m_rows)
        if (row->isSelected())
            ids << id;
    return ids;
}

void DeviceControlWgt::updateSelectAllStatus()
{
    bool all = true;
    for (const auto& entry : m_rows)
        all = all && entry.second->isSelected();
    // Without the block, the toggled signal would reach onSelectAllToggled and overwrite the rows:
    // unchecking one of three selected rows would clear the other two.
    const bool blocked = m_selectAll.blockSignals(true);
    m_selectAll.setChecked(all);
    m_selectAll.blockSignals(blocked);
}

void DeviceControlWgt::updateVisibility()
{
    m_container.setVisible(!m_rows.empty());
    m_empty.setVisible(m_rows.empty());
}

void DeviceControlWgt::updateWidget()
{
    updateVisibility();
    onSelectionStatusChanged();
    updateSelectAllStatus();
}

void DeviceControlWgt::setMinimumWidth(int width) { QWidget::setMinimumWidth(width); }

void DeviceControlWgt::onConnectStateChanged(int id, bool connected)
{
    if (connected) {
        if (m_rows.count(id))
            return; // told twice: one row
        auto* item = new QListWidgetItem;
        auto* r = new DeviceItemWgt(id);
        connect(r, &DeviceItemWgt::selectionStatusChanged, this, &DeviceControlWgt::onSelectionStatusChanged);
        m_rows[id] = r;
        // The current connection's row goes to the top, the others to the end in order of arrival.
        if (id == coms().getCurrentConnection())
            m_list.insertItem(0, item);
        else
            m_list.addItem(item);
        // The hint gives the item the row's height, which the row's constructor has fixed already.
        item->setSizeHint(r->size());
        m_list.setItemWidget(item, r);
    } else {
        const auto it = m_rows.find(id);
        if (it == m_rows.end())
            return;
        delete itemOf(it->second); // the list disposes of the row
        m_rows.erase(it);
    }
    updateVisibility();
    onSelectionStatusChanged();
    updateSelectAllStatus();
}

void DeviceControlWgt::onSelectionStatusChanged()
{
    bool abortable = false;
    const QVector<int> selected = selectedConnections();
    // With an idle printer and a paused one selected, both buttons are enabled; onAbortPrint then
    // passes over the idle one.
    for (int id : selected)
        abortable = abortable || printRunning(id);
    m_abort.setEnabled(abortable);
    m_disconnect.setEnabled(!selected.isEmpty());
    updateSelectAllStatus();
}

void DeviceControlWgt::onSelectAllToggled(bool checked)
{
    // Each changed row calls back into updateSelectAllStatus before the loop ends. Checking the
    // box with two unselected rows, the first row turns it off again, the second on; the loop goes
    // by its parameter and is not disturbed.
    for (const auto& entry : m_rows)
        entry.second->setSelected(checked);
}

void DeviceControlWgt::onAbortPrint()
{
    // An answer of 0 means go on. The selection and print states are read after it, so a print
    // that ended while the question was open gets no command.
    if (MsgDlg::question(this, ts(17), ts(303)) != 0)
        return;
    for (int id : selectedConnections())
        if (printRunning(id))
            coms().putCmd(id, new ComAbortPrint);
    // Clears every row's selection only when all were selected.
    m_selectAll.setChecked(false);
}

void DeviceControlWgt::onDisconnect()
{
    // Works on a copy of the ids, so rows may leave m_rows during the loop.
    for (int id : selectedConnections())
        coms().closeConnection(id);
}

void DeviceControlWgt::updateFontSize(int size)
{
    for (const auto& entry : m_rows) {
        entry.second->updateFontSize(size);
        // The item keeps its own copy of the size, so the hint must follow each change of the row.
        if (QListWidgetItem* item = itemOf(entry.second))
            item->setSizeHint(entry.second->size());
    }
}

void DeviceControlWgt::resizeEvent(QResizeEvent* e)
{
    std::printf("current width: %d, old width: %d\n", e->size().width(), e->oldSize().width());
    for (const auto& entry : m_rows) {
        entry.second->setWidth(e->size().width());
        if (QListWidgetItem* item = itemOf(entry.second))
            item->setSizeHint(entry.second->size());
    }
    QWidget::resizeEvent(e);
}

void DeviceControlWgt::queueAdjustSize() { QMetaObject::invokeMethod(this, "adjustSize", Qt::QueuedConnection); }

void DeviceControlWgt::showEvent(QShowEvent* e)
{
    updateWidget();
    QWidget::showEvent(e);
    queueAdjustSize();
}

void DeviceControlWgt::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        translate();
        queueAdjustSize();
    }
}
