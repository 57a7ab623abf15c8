/*
 * Places the layer view beside a panel with figures and buttons. When GraphMgr reports a loaded
 * slice model, the model is kept and updateLayerInfo fills the value labels from it. A language
 * change runs translate, which sets the titles anew and repeats the figures if there is a model.
 * Printing begins with checks on running tasks and on the connection.
 */
#include "dialogs/ImageViewWgt.h"

#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "print/ConnectMgr.h"

#include <QEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

GraphMgr& graphs() { return *Singleton<GraphMgr>::instance(); }

} // namespace

ImageViewWgt::ImageViewWgt()
{
    setupLayout();
    connectEvent();
    translate();
}

void ImageViewWgt::setupLayout()
{
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Title and value share the row index, so the ids in translate and the figures in
    // updateLayerInfo must keep the same order.
    for (int i = 0; i < 6; ++i)
        rows->addLayout(Utils::newWgtsLayout(&m_titles[i], &m_values[i], QBoxLayout::LeftToRight));
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(6, 12, 6, 12);
    buttons->setSpacing(12);
    buttons->addWidget(&m_printBtn);
    buttons->addWidget(&m_backBtn);
    auto* side = new QVBoxLayout(&m_side);
    side->setContentsMargins(24, 32, 24, 32);
    side->setSpacing(30);
    side->addLayout(rows);
    side->addLayout(buttons);
    side->addStretch();
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(&m_view);
    box->addWidget(&m_side);
}

void ImageViewWgt::connectEvent()
{
    connect(&m_printBtn, &QPushButton::clicked, this, &ImageViewWgt::onPrint);
    connect(&graphs(), &GraphMgr::sliceModelLoaded, this, &ImageViewWgt::onSliceModelLoaded);
    connect(&m_backBtn, &QPushButton::clicked, this,
            [this] { Singleton<UiStateMgr>::instance()->setUiMode(UiModeModels, this); });
}

void ImageViewWgt::translate()
{
    // A negative id marks a row whose title is left alone. That is row 2, whose value is the layer
    // count.
    const TextId titles[6] = {108, 149, -1, 152, 151, 153};
    for (int i = 0; i < 6; ++i)
        if (titles[i] >= 0)
            m_titles[i].setText(TextMgr::get_append_colon(titles[i]));
    m_backBtn.setText(ts(72));
    // The print time contains translated unit words, so the values have to be rebuilt along with
    // the titles. Before the first load there is no model to ask.
    if (m_model)
        updateLayerInfo();
}

void ImageViewWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}

// The view gets what the side panel leaves: in a widget 1000 wide with a panel of 220 it becomes
// 780 wide, at full height.
void ImageViewWgt::resizeEvent(QResizeEvent* e) { m_view.resize(e->size().width() - m_side.width(), e->size().height()); }

void ImageViewWgt::setEnabled(bool enabled)
{
    // QWidget::setEnabled is not virtual, so this version runs only when called through
    // ImageViewWgt. A call through a QWidget pointer would skip ImageGView::setEnabled, which
    // hands the state on to the scene's panel and status bar.
    m_view.setEnabled(enabled);
    m_side.setEnabled(enabled);
    QWidget::setEnabled(enabled);
}

void ImageViewWgt::onSliceModelLoaded(const graph::SliceModelPtr& model, const QString& fileName)
{
    m_model = model;
    m_filePath = fileName;
    updateLayerInfo();
}

void ImageViewWgt::updateLayerInfo()
{
    graph::SliceModelInfo info;
    // The current machine is part of the query, and the figures are read afresh on each call
    // instead of being cached.
    graphs().getSliceModelInfo(m_model, Singleton<UiStateMgr>::instance()->machineId(), info);
    // The result gives seconds; shown as whole minutes.
    const int minutes = info.printTime / 60;
    m_values[0].setText(QString("%1 %2 ").arg(minutes / 60).arg(ts(110)) +
                        QString("%1 %2").arg(minutes % 60).arg(ts(111)));
    m_values[1].setText(QString("%1mm").arg(Utils::toString(info.layerHeight, 3)));
    m_values[2].setText(QString::number(info.layerCount));
    m_values[3].setText(QString::number(info.attachLayerCount));
}

void ImageViewWgt::onPrint()
{
    // Tested before doConnect, so no connection is attempted while a task is running.
    if (Singleton<TaskMgr>::instance()->isBusy()) {
        QMessageBox::information(MainWndPtr::s_ptr, ts(17), ts(356), QMessageBox::Ok);
        return;
    }
    // A failed connection ends the call with no message from here.
    if (!Singleton<ConnectMgr>::instance()->doConnect())
        return;
    if (graphs().isGcodeInFrame())
        return;
    QMessageBox::warning(MainWndPtr::s_ptr, ts(24), ts(320), QMessageBox::Ok);
}
