/*
 * Lets the user choose a wall thickness and a precision, and keeps the precision from exceeding
 * the thickness. Each showing loads the stored record into the spin boxes, thickness first because
 * it sets the precision's upper limit. Later thickness changes move that limit through
 * valueChanged, and OK writes both boxes back to the same record. The boxes are set up before the
 * signals are connected.
 */
#include "dialogs/ExtractShellDlg.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

namespace {

// The precision never exceeds this, nor the wall it is taken in.
constexpr double maxPrecision = 5.0;

} // namespace

ExtractShellDlg::ExtractShellDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
}

void ExtractShellDlg::initWidget()
{
    m_thicknessLabel.setMinimumWidth(100);
    m_precisionLabel.setMinimumWidth(100);
    m_thickness.setFixedWidth(120);
    m_precision.setFixedWidth(120);

    m_thickness.setRange(0.1, 10.0);
    m_thickness.setSingleStep(0.5);
    m_thickness.setDecimals(1);
    m_thickness.setSuffix("mm");

    m_precision.setDecimals(2);
    // The lower end equals the smallest thickness, so the range stays valid even for a 0.1 mm
    // wall, where 0.1 is the only precision left.
    m_precision.setRange(0.1, maxPrecision);
    m_precision.setSingleStep(0.1);
    m_precision.setSuffix("mm");
}

void ExtractShellDlg::translate()
{
    setWindowTitle(ts(15));
    m_thicknessLabel.setText(ts(161));
    m_precisionLabel.setText(ts(236));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

void ExtractShellDlg::setupLayout()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(16);
    grid->addWidget(&m_thicknessLabel, 0, 0);
    grid->addWidget(&m_thickness, 0, 1);
    grid->addWidget(&m_precisionLabel, 1, 0);
    grid->addWidget(&m_precision, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch();

    mainLayout()->setContentsMargins(26, 16, 26, 16);
    mainLayout()->setSpacing(16);
    mainLayout()->addLayout(grid);
    mainLayout()->addLayout(buttons);
}

void ExtractShellDlg::connectEvent()
{
    connect(&m_ok, &QPushButton::clicked, this, &ExtractShellDlg::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &ExtractShellDlg::reject);
    connect(&m_thickness, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ExtractShellDlg::onShellThicknessChanged);
}

void ExtractShellDlg::showEvent(QShowEvent* e)
{
    const CfgExtractShell& stored = Singleton<ConfigMgr>::instance()->extractShell;
    // valueChanged comes only when the value differs. On a first showing with 0.1 stored, the box
    // already holds 0.1, so without the explicit limit below the maximum would still be 5.0.
    m_thickness.setValue(stored.shellThickness);
    // The box's own value: a stored thickness outside its range was clamped.
    m_precision.setMaximum(std::min(maxPrecision, m_thickness.value()));
    // Set after the maximum, or the limit left by an earlier thickness could cut the stored value.
    m_precision.setValue(stored.precision);

    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    // A scale of 1 gives 250 by 168, a scale of 1.5 gives 375 by 224 (0.5 * 28 * 4 + 168).
    setFixedSize(int(250 * s), int((s - 1) * 28 * 4 + 168));
    // That width is the least: longer texts or a wider font widen the dialog
    // rather than cut the labels short.
    adjustSize();
    TitleDlg::showEvent(e);
}

void ExtractShellDlg::changeEvent(QEvent* e)
{
    TitleDlg::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        translate();
}

void ExtractShellDlg::onOk()
{
    CfgExtractShell& stored = Singleton<ConfigMgr>::instance()->extractShell;
    // Read from the boxes, so what is stored lies within their ranges, and the precision is no
    // larger than the thickness.
    stored.shellThickness = m_thickness.value();
    stored.precision = m_precision.value();
    ConfigMgr::syncExtractShell();
    accept();
}

// Lowering the thickness from 4.0 to 2.0 turns a precision of 3.0 into 2.0; raising it again lifts
// only the limit, and the precision stays 2.0.
void ExtractShellDlg::onShellThicknessChanged(double value)
{
    // The spin box lowers a precision above the new maximum itself.
    m_precision.setMaximum(std::min(maxPrecision, value));
}
