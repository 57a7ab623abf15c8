/*
 * Shows a percentage and puts a question in front of every rejection, by overriding done(),
 * through which both accept() and reject() pass.
 */
#include "dialogs/FeedbackProgDlg.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"

#include <QBoxLayout>
#include <QEvent>

FeedbackProgDlg::FeedbackProgDlg(QWidget* parent) : TitleDlg(parent, 10, Qt::WindowCloseButtonHint)
{
    m_bar.setRange(0, 100);
    setWindowTitle(ts(259));
    m_bar.setAlignment(Qt::AlignCenter);
    m_bar.setStyleSheet("color: black");
    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->addWidget(&m_bar);
}

void FeedbackProgDlg::setProgerss(int percent)
{
    m_bar.setValue(percent); // beyond 100 (a low estimate) changes nothing
}

void FeedbackProgDlg::done(int result)
{
    // Answer 0 lets the rejection through. Any other returns before the base class is called, so
    // the window stays open, rejected is not emitted and the sending goes on.
    if (result == QDialog::Rejected && MsgDlg::question(this, ts(17), ts(387)) != 0)
        return;
    TitleDlg::done(result);
}

void FeedbackProgDlg::showEvent(QShowEvent* e)
{
    // Computed at each showing: 300 pixels at scale 1, 375 at 1.25.
    m_bar.setFixedWidth(int(300 * Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize())));
    TitleDlg::showEvent(e);
}

void FeedbackProgDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        setWindowTitle(ts(259));
    TitleDlg::changeEvent(e);
}
