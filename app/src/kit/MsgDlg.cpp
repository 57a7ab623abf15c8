/*
 * Shows message boxes and returns the chosen button as 0, 1 or 2. The static message functions
 * differ in their button texts and icon and all go through showMsg, which fills a box on the
 * stack, fits the text, hides unused buttons and calls run. There the answer comes from the
 * dialog's own event loop or, if setHook has installed a hook, from that hook without showing the
 * box itself.
 */
#include "kit/MsgDlg.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPixmap>

namespace {

// A static inside a function is built on first use, so a hook can be set even while other statics
// are still being initialised.
MsgDlg::Hook& hook()
{
    static MsgDlg::Hook h;
    return h;
}

const char* const warningIcon = ":/msg-warnning";

} // namespace

// The old hook is handed back so that the caller can restore it later; an empty hook brings the
// real dialog back.
MsgDlg::Hook MsgDlg::setHook(Hook h)
{
    Hook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

void MsgDlg::critical(QWidget* parent, const QString& title, const QString& text)
{
    showMsg(parent, title, text, ts(91), QString(), QString(), QString());
}

void MsgDlg::error(QWidget* parent, const QString& title, const QString& text)
{
    showMsg(parent, title, text, ts(91), QString(), QString(), QString());
}

void MsgDlg::information(QWidget* parent, const QString& title, const QString& text)
{
    showMsg(parent, title, text, ts(91), QString(), QString(), QString());
}

void MsgDlg::warning(QWidget* parent, const QString& title, const QString& text)
{
    showMsg(parent, title, text, ts(91), QString(), QString(), warningIcon);
}

int MsgDlg::question(QWidget* parent, const QString& title, const QString& text)
{
    return showMsg(parent, title, text, ts(239), ts(240), QString(), QString());
}

int MsgDlg::question3(QWidget* parent, const QString& title, const QString& text)
{
    return showMsg(parent, title, text, ts(239), ts(240), ts(89), QString());
}

int MsgDlg::question3(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                      const QString& button2, const QString& button3)
{
    return showMsg(parent, title, text, button1, button2, button3, QString());
}

MsgDlg::MsgDlg(QWidget* parent, Qt::WindowFlags flags) : TitleDlg(parent, 5, flags)
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    setMaximumWidth(int(500 * s));
    setMinimumWidth(int(250 * s));

    m_icon.hide();
    m_text.setWordWrap(true);
    m_text.setAlignment(Qt::AlignVCenter);
    m_text.setStyleSheet("padding: 1px 2px 1px 2px; border: 0px;");
    // Markup in a message is shown as it stands and not interpreted.
    m_text.setTextFormat(Qt::PlainText);

    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(5);
    upper->addStretch();
    upper->addWidget(&m_icon);
    upper->addWidget(&m_text);
    upper->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch();
    for (QPushButton& b : m_buttons)
        buttons->addWidget(&b);
    buttons->addStretch();

    mainLayout()->setContentsMargins(30, 16, 30, 16);
    mainLayout()->setSpacing(16);
    mainLayout()->addLayout(upper);
    mainLayout()->addLayout(buttons);

    for (int i = 0; i < 3; ++i)
        connect(&m_buttons[i], &QPushButton::clicked, this, [this, i] { done(i); });
}

void MsgDlg::setIcon(const QString& path)
{
    if (path.isEmpty())
        return;
    const QPixmap picture(path);
    m_icon.setPixmap(picture);
    // The fixed size takes effect at once, so showMsg can read the icon's width before any layout
    // has run.
    m_icon.setFixedSize(picture.size());
}

void MsgDlg::accept() { done(0); }

// Escape and closing the box end here. With three buttons this equals pressing the last one; with
// one or two, 2 belongs to no visible button, so a question's caller must expect 2 besides 0 and
// 1.
void MsgDlg::reject() { done(2); }

QStringList MsgDlg::buttonTexts() const
{
    QStringList texts;
    // isHidden tells what was hidden on purpose, so it also works for a hook, which gets the box
    // before it is shown; isVisible would be false for every button then.
    for (const QPushButton& b : m_buttons)
        if (!b.isHidden())
            texts << b.text();
    return texts;
}

int MsgDlg::showMsg(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                    const QString& button2, const QString& button3, const QString& icon)
{
    MsgDlg box(parent);
    box.setWindowFlags(box.windowFlags() | Qt::WindowCloseButtonHint);
    box.setWindowTitle(title);
    box.m_text.setText(text);
    box.m_iconPath = icon;

    // At a font scale of 1 the box is at most 500 wide, which leaves 430 for the text; an icon 40
    // wide leaves 380.
    int available = box.maximumWidth() - 70;
    if (!icon.isEmpty()) {
        box.setIcon(icon);
        available = box.maximumWidth() - box.m_icon.width() - 80;
    }
    // A text that does not fit on one line wraps within the room left.
    const QFontMetrics metrics(box.m_text.font());
    if (metrics.boundingRect(text).width() + 4 > available) {
        box.m_text.setMaximumWidth(available);
        box.m_text.setScaledContents(false);
        box.m_text.setWordWrap(true);
    } else {
        box.m_text.setScaledContents(true);
        box.m_text.setWordWrap(false);
    }

    const QString texts[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        QPushButton& b = box.m_buttons[i];
        b.setText(texts[i]);
        // Button 1 is always there; a missing 2 or 3 can be neither seen nor
        // pressed.
        const bool shown = i == 0 || !texts[i].isEmpty();
        b.setEnabled(shown);
        b.setVisible(shown);
    }
    box.m_icon.setVisible(!icon.isEmpty());
    return box.run();
}

int MsgDlg::run()
{
    // A copy: the hook may replace itself while it answers.
    const Hook answerer = hook();
    if (!answerer) {
        const int answer = exec();
        // A loop ended from outside (the program ending every loop after an
        // error) leaves the box up and unanswered: no button was chosen.
        if (isVisible()) {
            hide();
            return 2;
        }
        return answer;
    }
    const int answer = answerer(*this);
    // An answer out of range or for a hidden button counts as no choice, so a hook cannot return a
    // button the box does not offer.
    if (answer < 0 || answer > 2 || m_buttons[answer].isHidden())
        return 2;
    return answer;
}
