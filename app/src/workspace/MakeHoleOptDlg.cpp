/*
 * Edits the stored settings of the hole tool. loadSettings copies them into the controls, and onOk
 * copies the controls back, saves and closes; Cancel writes nothing. Reset loads the stored values
 * again, not built-in defaults. The chosen shape decides the text of the size label and whether
 * the bottom size is shown, and through that the fixed height of the dialog.
 */
#include "workspace/MakeHoleOptDlg.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

void initMmBox(QDoubleSpinBox& box, double min, double max, double step)
{
    box.setRange(min, max);
    box.setSingleStep(step);
    box.setDecimals(1);
    box.setSuffix("mm");
}

// Searches by the item's data. For a value no item has, findData returns -1 and the box is left
// without a selection; its currentData then reads as 0.
void selectData(QComboBox& box, int data) { box.setCurrentIndex(box.findData(data)); }

} // namespace

MakeHoleOptDlg::MakeHoleOptDlg(QWidget* parent)
    : TitleDlg(parent, 5, Qt::WindowCloseButtonHint), m_shape("#cccccc", "#00a3ec"),
      m_direction("#cccccc", "#00a3ec")
{
    // The order matters: translate sets texts on items that initWidget has added, and picks the
    // size label by the shape loaded there. The signals are connected last, so loading does not
    // run onHoleShapeChanged.
    initWidget();
    translate();
    setupLayout();
    connectEvent();
}

void MakeHoleOptDlg::initWidget()
{
    // Each item's data equals its index. The texts stay empty until translate, which can then be
    // run again for another language without touching the selection.
    for (int i = 0; i < 3; ++i)
        m_shape.addItem(QString(), i);
    for (int i = 0; i < 5; ++i)
        m_direction.addItem(QString(), i);
    initMmBox(m_size, 0.1, 10.0, 0.5);
    initMmBox(m_bottom, 0.1, 10.0, 0.5);
    initMmBox(m_depth, 1.0, 200.0, 1.0);
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    // Clears what the last mouse move over the view left as a preview or highlight.
    graph->resetPreviewedHole();
    graph->resetHover();
    loadSettings();
}

void MakeHoleOptDlg::loadSettings()
{
    const CfgMakeHole& c = Singleton<ConfigMgr>::instance()->makeHole;
    m_size.setValue(c.holeSize);
    m_bottom.setValue(c.holeBottomSize);
    m_depth.setValue(c.holeDepth);
    selectData(m_shape, c.holeShape);
    // Set here as well as in onHoleShapeChanged: while the dialog is being built that slot is not
    // connected yet, and a reset to the same shape sends no signal.
    m_bottomLabel.setVisible(c.holeShape == 2);
    m_bottom.setVisible(c.holeShape == 2);
    selectData(m_direction, c.holeDirection);
}

void MakeHoleOptDlg::translate()
{
    setWindowTitle(ts(14));
    m_shapeLabel.setText(ts(163));
    m_shape.setItemText(0, ts(214));
    m_shape.setItemText(1, ts(216));
    m_shape.setItemText(2, ts(215));
    updateSizeLabel();
    m_bottomLabel.setText(ts(219));
    m_depthLabel.setText(ts(217));
    m_directionLabel.setText(ts(221));
    // The directions use consecutive text ids, 222 for item 0 up to 226 for item 4.
    for (int i = 0; i < 5; ++i)
        m_direction.setItemText(i, ts(222 + i));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
    m_reset.setText(ts(70));
}

void MakeHoleOptDlg::updateSizeLabel() { m_sizeLabel.setText(m_shape.currentData().toInt() == 1 ? ts(220) : ts(218)); }

void MakeHoleOptDlg::setupLayout()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    // The bottom size keeps its row in the grid; while hidden, its widgets take up no room.
    const std::pair<QWidget*, QWidget*> rows[] = {{&m_shapeLabel, &m_shape},
                                                  {&m_sizeLabel, &m_size},
                                                  {&m_bottomLabel, &m_bottom},
                                                  {&m_depthLabel, &m_depth},
                                                  {&m_directionLabel, &m_direction}};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(rows[r].first, r, 0);
        grid->addWidget(rows[r].second, r, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addWidget(&m_reset);

    mainLayout()->setContentsMargins(20, 16, 20, 16);
    mainLayout()->setSpacing(16);
    mainLayout()->addLayout(grid);
    mainLayout()->addLayout(buttons);
}

void MakeHoleOptDlg::connectEvent()
{
    connect(&m_ok, &QPushButton::clicked, this, &MakeHoleOptDlg::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &MakeHoleOptDlg::reject);
    connect(&m_reset, &QPushButton::clicked, this, &MakeHoleOptDlg::onReset);
    connect(&m_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MakeHoleOptDlg::onHoleShapeChanged);
}

void MakeHoleOptDlg::onOk()
{
    CfgMakeHole& c = Singleton<ConfigMgr>::instance()->makeHole;
    // c refers to the live settings, so the new values hold at once, even before syncMakeHole.
    c.holeShape = m_shape.currentData().toInt();
    c.holeSize = m_size.value();
    c.holeBottomSize = m_bottom.value();
    c.holeDepth = m_depth.value();
    c.holeDirection = m_direction.currentData().toInt();
    ConfigMgr::syncMakeHole();
    accept();
}

void MakeHoleOptDlg::onReset() { loadSettings(); }

void MakeHoleOptDlg::onHoleShapeChanged(int index)
{
    updateSizeLabel();
    // index can stand for the shape because it equals the item's data. The visibility must be set
    // before updateFontSize, which derives the height from it.
    m_bottomLabel.setVisible(index == 2);
    m_bottom.setVisible(index == 2);
    updateFontSize();
    Utils::needAdjustSize(this);
}

void MakeHoleOptDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    m_shape.updateStyleSheet(int(28 * s));
    m_direction.updateStyleSheet(int(28 * s));
    for (QWidget* w : std::initializer_list<QWidget*>{&m_shape, &m_direction, &m_size, &m_bottom, &m_depth})
        w->setMinimumWidth(int(120 * s));
    // The bottom row is the sixth of the content.
    const bool frustum = !m_bottom.isHidden();
    // Tests isHidden above because isVisible would be false for every control until the dialog is
    // on screen. At font factor 1.5 the height is 0.5 * 28 * 6 + 282 = 366 with the bottom row and
    // 0.5 * 28 * 5 + 244 = 314 without it.
    const float k = frustum ? 6 : 5;
    const float b = frustum ? 282 : 244;
    setFixedSize(int(320 * s), int((s - 1) * 28 * k + b));
    TitleDlg::updateFontSize();
}

void MakeHoleOptDlg::showEvent(QShowEvent* e)
{
    // Worked out anew at each showing, so a font size changed while the dialog was closed is taken
    // into account.
    updateFontSize();
    Utils::needAdjustSize(this);
    TitleDlg::showEvent(e);
}

void MakeHoleOptDlg::changeEvent(QEvent* e)
{
    TitleDlg::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        translate();
}

void MakeHoleOptDlg::adjustSize() { TitleDlg::adjustSize(); }
