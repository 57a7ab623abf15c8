/*
 * Lets one set of fields edit several supports at once. exec() asks GraphMgr for the values the
 * picked supports share, fills the fields and marks those that differ; onOk() turns the fields
 * back into one parameter record, in which a marked field means no change. The mark is the text in
 * a spin box's suffix, and for the check box the half-checked state, with no separate flag kept.
 * Whatever changes a suffix therefore also decides what is written back.
 */
#include "workspace/SupportEditDlg.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <support/SupportParam.h>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

#include <utility>

namespace {

// Held in a function so that it is built on first use, whatever the order in which other static
// objects are set up.
SupportEditDlg::RunHook& runHook()
{
    static SupportEditDlg::RunHook hook;
    return hook;
}

QString differentValues() { return ts(213); }

// The suffix is the only record that a field is still undecided; removing the text from it makes
// the field's number count.
bool isMixed(const QDoubleSpinBox& spin) { return spin.suffix().contains(differentValues()); }

int minimumWidthFor(int fontSize) { return fontSize == 0 ? 320 : fontSize == 1 ? 480 : 640; }

} // namespace

SupportEditDlg::SupportEditDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    setupLayout();
    connectEvent();
    initWidget();
    // Needs the tabs that initWidget() adds, as it sets their titles by index.
    translate();
    setMinimumWidth(minimumWidthFor(Singleton<UiStateMgr>::instance()->fontSize()));
}

SupportEditDlg::RunHook SupportEditDlg::setRunHook(RunHook hook) { return std::exchange(runHook(), std::move(hook)); }

void SupportEditDlg::setupLayout()
{
    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->setSpacing(20);
    mainLayout()->addWidget(&m_tabs);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch(1);
    mainLayout()->addLayout(buttons);

    auto* post = new QGridLayout(&m_postPage);
    const std::pair<QLabel*, QWidget*> rows[] = {{&m_tipDiameterLabel, &m_tipDiameter},
                                                 {&m_tipAngleLabel, &m_tipAngle},
                                                 {&m_postDiameterLabel, &m_postDiameter},
                                                 {&m_baseDiameterLabel, &m_baseDiameter},
                                                 {&m_baseHeightLabel, &m_baseHeight}};
    // The count matches the table above; a row added there needs it raised.
    for (int r = 0; r < 5; ++r) {
        post->addWidget(rows[r].first, r, 0);
        post->addWidget(rows[r].second, r, 1);
    }
    auto* others = new QGridLayout(&m_othersPage);
    others->addWidget(&m_ballTipLabel, 0, 0);
    others->addWidget(&m_ballTip, 0, 1);
    others->addWidget(&m_ballTipDiameterLabel, 1, 0);
    others->addWidget(&m_ballTipDiameter, 1, 1);
    others->setRowStretch(2, 1);
}

void SupportEditDlg::connectEvent()
{
    connect(&m_cancel, &QPushButton::clicked, this, &SupportEditDlg::reject);
    connect(&m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    for (QDoubleSpinBox* spin :
         {&m_tipDiameter, &m_tipAngle, &m_postDiameter, &m_baseDiameter, &m_baseHeight, &m_ballTipDiameter})
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, spin] { onSpinValueChanged(spin); });
    // Uses clicked, which only the user's action sends, so the state set by exec() does not pass
    // through onChkClicked().
    connect(&m_ballTip, &QCheckBox::clicked, this, [this] { onChkClicked(); });
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

void SupportEditDlg::initWidget()
{
    m_tabs.addTab(&m_postPage, QString());
    m_tabs.addTab(&m_othersPage, QString());
    struct Range {
        QDoubleSpinBox* spin;
        double min, max, step;
        int decimals;
    };
    // A spin box holds what it is given to these limits and decimals, also the values exec() sets:
    // the tip angle, for example, is kept to whole numbers from 1 to 60.
    for (const Range r : {Range{&m_tipDiameter, 0.25, 2.0, 0.25, 2}, Range{&m_tipAngle, 1, 60, 5, 0},
                          Range{&m_postDiameter, 0.25, 2.0, 0.25, 2}, Range{&m_baseDiameter, 0.25, 3.0, 0.25, 2},
                          Range{&m_baseHeight, 0, 5.0, 0.5, 1}, Range{&m_ballTipDiameter, 0.25, 3.0, 0.25, 2}}) {
        r.spin->setMinimumWidth(120);
        r.spin->setRange(r.min, r.max);
        r.spin->setSingleStep(r.step);
        r.spin->setDecimals(r.decimals);
    }
    // The third state stands for supports that differ in their tip type.
    m_ballTip.setTristate(true);
}

void SupportEditDlg::translate()
{
    setWindowTitle(ts(10));
    m_tabs.setTabText(0, ts(200));
    m_tabs.setTabText(1, ts(165));
    struct Row {
        QLabel* label;
        QWidget* field;
        int text, tip;
    };
    for (const Row r : {Row{&m_tipDiameterLabel, &m_tipDiameter, 201, 393}, Row{&m_tipAngleLabel, &m_tipAngle, 202, 394},
                        Row{&m_postDiameterLabel, &m_postDiameter, 203, 395},
                        Row{&m_baseDiameterLabel, &m_baseDiameter, 205, 396},
                        Row{&m_baseHeightLabel, &m_baseHeight, 206, 397}, Row{&m_ballTipLabel, &m_ballTip, 207, 401},
                        Row{&m_ballTipDiameterLabel, &m_ballTipDiameter, 209, 402}}) {
        r.label->setText(ts(r.text));
        r.label->setToolTip(ts(r.tip));
        r.field->setToolTip(ts(r.tip));
    }
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

// Only the minimum follows the font size, so a dialog the user has made wider stays wide.
void SupportEditDlg::onFontSizeChanged(int size) { setMinimumWidth(minimumWidthFor(size)); }

void SupportEditDlg::changeEvent(QEvent* e)
{
    TitleDlg::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        translate();
}

SupportPref& SupportEditDlg::getSupportOpt()
{
    // A record naming a built-in solution never takes a user profile, even
    // one that bears the built-in's name.
    return SupportSlnAid::currentSupportExpertSln();
}

// Fills every field anew on each run, because the dialog object is reused and still holds the last
// run's values and marks.
int SupportEditDlg::exec()
{
    support::SupportStructureParam shared;
    unsigned int kinds = 0;
    Singleton<GraphMgr>::instance()->getPickedSupportParam(shared, kinds);
    const bool tipless = kinds == 1;
    const SupportPref& fallback = getSupportOpt();

    const QString mm = "mm";
    struct Field {
        QDoubleSpinBox* spin;
        float value;
        double fallback;
        QString unit;
        bool markTipless; // marked also for a tipless selection
    };
    for (const Field f : {Field{&m_tipDiameter, shared.tipSize, fallback.tipSize, mm, false},
                          Field{&m_tipAngle, shared.tipAngle, fallback.tipAngle, ts(2), false},
                          Field{&m_baseDiameter, shared.baseSize, fallback.baseSize, mm, false},
                          Field{&m_baseHeight, shared.baseHeight, fallback.baseHeight, mm, false},
                          Field{&m_ballTipDiameter, shared.tipBallSize, fallback.tipBallSize, mm, false},
                          Field{&m_postDiameter, shared.postSize, fallback.postSize, mm, true}}) {
        // A negative value means that the picked supports do not agree. If the stored solution has
        // a tip diameter of 0.5, such a field shows 0.5 with the mark, and onOk() returns -1 for
        // it unless the user changes it.
        const bool differs = f.value < 0;
        // The suffix first: a marker left from the last run would otherwise
        // be dropped by the value change below.
        f.spin->setSuffix(f.unit + (differs && (f.markTipless || !tipless) ? differentValues() : QString()));
        // With signals on, setting the value would reach onSpinValueChanged(), which would strip
        // the mark just set.
        QSignalBlocker quiet(f.spin);
        f.spin->setValue(differs ? f.fallback : double(f.value));
    }
    // Types 1 and 2 are checked and unchecked, anything else is undecided; onOk() maps the states
    // back the same way.
    m_ballTip.setCheckState(shared.tipType == 1   ? Qt::Checked
                            : shared.tipType == 2 ? Qt::Unchecked
                                                  : Qt::PartiallyChecked);
    // For a tipless selection the post diameter alone stays editable.
    for (QWidget* w : std::initializer_list<QWidget*>{&m_tipDiameter, &m_tipAngle, &m_baseDiameter, &m_baseHeight,
                                                      &m_ballTip, &m_ballTipDiameter})
        w->setEnabled(!tipless);

    if (runHook()) {
        // The result of the previous run would otherwise remain, so a hook that presses neither
        // button counts as a cancel.
        setResult(Rejected);
        runHook()();
        return result();
    }
    return QDialog::exec();
}

void SupportEditDlg::onOk()
{
    // Turns a field that is still marked into -1, the same sign for "differs" that exec() reads.
    auto valueOf = [](const QDoubleSpinBox& spin) { return isMixed(spin) ? -1.0f : float(spin.value()); };
    support::SupportStructureParam param;
    param.tipSize = valueOf(m_tipDiameter);
    param.tipAngle = valueOf(m_tipAngle);
    param.postSize = valueOf(m_postDiameter);
    param.baseSize = valueOf(m_baseDiameter);
    param.baseHeight = valueOf(m_baseHeight);
    param.tipBallSize = valueOf(m_ballTipDiameter);
    const Qt::CheckState state = m_ballTip.checkState();
    // The undecided state goes back as 0, which is neither of the two tip types.
    param.tipType = state == Qt::Checked ? 1 : state == Qt::Unchecked ? 2 : 0;
    Singleton<GraphMgr>::instance()->updateSupportParam(param);
    accept();
}

void SupportEditDlg::onSpinValueChanged(QDoubleSpinBox* spin)
{
    // Typing or stepping to another number is the user's decision for all picked supports. Only
    // the mark goes; the unit before it stays.
    if (isMixed(*spin))
        spin->setSuffix(spin->suffix().remove(differentValues()));
}

void SupportEditDlg::onChkClicked()
{
    // Qt steps a three-state box from unchecked to half-checked. Moving straight on to checked
    // leaves the user two states, so the undecided one comes only from exec(). Setting the state
    // sends no clicked signal, so this does not call itself.
    if (m_ballTip.checkState() == Qt::PartiallyChecked)
        m_ballTip.setCheckState(Qt::Checked);
}
