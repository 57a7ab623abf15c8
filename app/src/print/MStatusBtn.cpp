/*
 * A checkable button that shows or hides the status panel and pictures the connection. A
 * connection change enables and checks it, or undoes both; the toggled signal then leads to
 * onMStatusVisibleChanged, which sets the panel. Changes of model and font size renew its pictures
 * and its size.
 */
#include "print/MStatusBtn.h"

#include "back/ComMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "kit/ImgPaint.h"

#include <exception>

MStatusBtn::MStatusBtn(QWidget* panel) : ImgPushBtn(32, 32, "", "", "", ""), m_panel(panel)
{
    setCheckable(true);
    setEnabled(false);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // The connection manager signals from its own thread; the button as
    // receiver queues the change to the GUI thread.
    connect(Singleton<ComMgr>::instance(), &ComMgr::connectChanged, this, [this](bool connected) {
        setEnabled(connected);
        setChecked(connected);
        update();
    });
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    connect(ui, &UiStateMgr::uiModeChanged, this, &MStatusBtn::onMStatusVisibleChanged);
    connect(this, &QAbstractButton::toggled, this, &MStatusBtn::onMStatusVisibleChanged);
    onFontSizeChanged(ui->fontSize());
    onMachineIdChanged(ui->machineId());
    onMStatusVisibleChanged();
}

void MStatusBtn::onFontSizeChanged(int size)
{
    const int side = size == 0 ? 32 : size == 1 ? 48 : 64;
    setFixedSize(side, side);
}

void MStatusBtn::onMachineIdChanged(int id)
{
    QStringList icons;
    try {
        icons = DataMgr::machine(id).statusIcons;
    } catch (const std::exception&) {
        // An unknown model: no pictures.
    }
    // An index past the end gives an empty name, so a short list, or the empty one left by the
    // exception, is not read out of range.
    auto icon = [&icons](int i) { return i < icons.size() ? icons[i] : QString(); };
    resetImage(icon(0), icon(1), icon(2), QString());
    m_disconnected = loadPicture(icon(3));
    update();
}

void MStatusBtn::onMStatusVisibleChanged()
{
    if (!m_panel)
        return;
    const int mode = Singleton<UiStateMgr>::instance()->uiMode();
    // The checked state is left alone in the two excluded modes, so the panel comes back on
    // leaving them.
    m_panel->setVisible(isChecked() && mode != UiModeSupports && mode != UiModeHoles);
}

void MStatusBtn::paintEvent(QPaintEvent*)
{
    // The connection is asked for at each painting and goes ahead of the checked state.
    if (!Singleton<ComMgr>::instance()->isConnect())
        paintPicture(this, m_disconnected);
    else
        paintPicture(this, isChecked() ? pressedPicture() : currentPicture());
}
