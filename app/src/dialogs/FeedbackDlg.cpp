/*
 * Collects a feedback message, checks it and hands it to the SMTP client with its attachments.
 * exec() tests the server behind a small waiting window and opens the form only if that succeeds.
 * Submitting builds the subject and body, gathers the picked files and optional logs, then starts
 * the client and shows the progress window. The one client serves both the test and the sending
 * and reports each through its done signal, so the handlers are connected only for as long as
 * their own operation runs.
 */
#include "dialogs/FeedbackDlg.h"

#include "back/AppVersion.h"
#include "back/ComDataProvider.h"
#include "back/MainWndPtr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/FileDlg.h"
#include "kit/MsgDlg.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>

namespace {

constexpr int kMaxFiles = 3;
// The warning in onAddFile names this limit as a literal 10, so the two must be changed together.
constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
// Title and content limits count UTF-8 bytes, not characters: 80 bytes hold 80 ASCII letters but
// only 26 characters of three bytes each.
constexpr int kMaxTitleBytes = 80;
constexpr int kMaxContentBytes = 3000;
constexpr qint64 kMaxLogBytes = 4 * 1024 * 1024;
constexpr int kTimeoutMs = 30000;

// The text's %1 filled in, when it has one.
QString withArg(const QString& text, int value)
{
    return text.contains("%1") ? text.arg(value) : text;
}

} // namespace

// The client is built from m_mailCfg, so the header must keep m_mailCfg declared before m_client:
// members are initialised in the order of declaration.
FeedbackDlg::FeedbackDlg(QWidget* parent)
    : TitleDlg(parent, 10, Qt::WindowCloseButtonHint), m_files("#cccccc", "#00a3ec"), m_prog(this),
      m_mailCfg(FeedbackMailCfg::load()),
      m_client(m_mailCfg.account, m_mailCfg.password, m_mailCfg.host, m_mailCfg.port, kTimeoutMs)
{
    m_client.setCaFile(m_mailCfg.caFile);
    m_prog.hide();
    m_email.setValidator(&m_validator);
    translate();
    setupLayout();
    connectEvent();
    m_suggestion.setChecked(true);
    onTypeChanged(true);
}

int FeedbackDlg::exec()
{
    // The form is not shown at all when the server does not answer; the caller just gets Rejected.
    if (!checkConnection())
        return QDialog::Rejected;
    updateFontSize();
    return TitleDlg::exec();
}

bool FeedbackDlg::checkConnection()
{
    QWidget* main = MainWndPtr::s_ptr;
    TitleDlg dlg(main, 5, Qt::WindowCloseButtonHint);
    dlg.mainLayout()->setContentsMargins(20, 20, 20, 20);
    QLabel label(QString("<font size=5>%1</font>").arg(ts(260)));
    dlg.mainLayout()->addWidget(&label);
    // With dlg as the context object, the connection ends when dlg is destroyed on return. The
    // done signal of a later sending therefore never reaches this handler and its references.
    connect(&m_client, &SmtpClient::done, &dlg, [&dlg, main](SmtpClient::Errno code, const QString& msg) {
        if (code == SmtpClient::NoError) {
            dlg.accept();
            return;
        }
        // Closes the waiting window before the error box opens. The rejected result then makes
        // exec() give up.
        dlg.reject();
        MsgDlg::critical(main, ts(11), QString("%1 %2").arg(ts(301), msg));
    });
    if (!m_client.testHost())
        return false;
    return dlg.exec() == QDialog::Accepted;
}

// Called at each opening, so a font size changed in between is picked up. A scale of 1.25 makes
// the buttons 80 pixels wide and passes 35 to the file list.
void FeedbackDlg::updateFontSize()
{
    const float scale = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    m_add.setFixedWidth(int(64 * scale));
    m_delete.setFixedWidth(int(64 * scale));
    m_files.updateStyleSheet(int(28 * scale));
    TitleDlg::updateFontSize();
}

void FeedbackDlg::translate()
{
    setWindowTitle(ts(23));
    m_title.setPlaceholderText(ts(251));
    m_suggestion.setText(ts(252));
    m_problem.setText(ts(253));
    m_content.setPlaceholderText(ts(254));
    m_filesLabel.setText(ts(255));
    m_add.setText("+");
    m_delete.setText("-");
    m_sendLog.setText(ts(256));
    m_emailLabel.setText(ts(257));
    m_submit.setText(ts(96));
}

void FeedbackDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    TitleDlg::changeEvent(e);
}

void FeedbackDlg::setupLayout()
{
    QBoxLayout* main = mainLayout();
    main->setContentsMargins(20, 16, 20, 20);
    main->setSpacing(20);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->addWidget(&m_title, 0, 0, 1, 4);
    grid->addLayout(Utils::newWgtsLayout(&m_suggestion, &m_problem, QBoxLayout::LeftToRight), 1, 0, 1, 4);
    grid->addWidget(&m_content, 2, 0, 1, 4);
    grid->addWidget(&m_filesLabel, 3, 0);
    grid->addWidget(&m_files, 3, 1);
    grid->addWidget(&m_add, 3, 2);
    grid->addWidget(&m_delete, 3, 3);
    grid->addWidget(&m_emailLabel, 4, 0);
    grid->addWidget(&m_email, 4, 1, 1, 3);
    grid->addWidget(&m_sendLog, 5, 0, 1, 4);
    grid->addWidget(&m_submit, 6, 2, 1, 2);
    main->addLayout(grid);
}

void FeedbackDlg::connectEvent()
{
    connect(&m_suggestion, &QRadioButton::toggled, this, &FeedbackDlg::onTypeChanged);
    connect(&m_add, &QPushButton::clicked, this, &FeedbackDlg::onAddFile);
    connect(&m_delete, &QPushButton::clicked, this, &FeedbackDlg::onDeleteFile);
    connect(&m_submit, &QPushButton::clicked, this, &FeedbackDlg::onSubmit);
    connect(&m_client, &SmtpClient::progressUpdated, &m_prog, &FeedbackProgDlg::setProgerss);
    // Only a rejected progress window stops the sending; the accept() that onSubmit's handler
    // calls at the end does not emit this signal.
    connect(&m_prog, &QDialog::rejected, &m_client, &SmtpClient::stopSend);
}

void FeedbackDlg::onTypeChanged(bool)
{
    // The radio buttons exclude each other, so following m_suggestion alone catches both
    // directions. Each switch overwrites a log choice made by hand: a problem ticks the box, a
    // suggestion clears it.
    m_sendLog.setChecked(m_problem.isChecked());
}

void FeedbackDlg::onAddFile()
{
    if (m_files.count() >= kMaxFiles) {
        MsgDlg::warning(this, ts(17), withArg(ts(383), kMaxFiles));
        return;
    }
    const QString path = FileDlg::getOpenFileName(this, ts(258), QString(), QString());
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A file of exactly 10 MiB is still accepted.
    if (info.size() > kMaxFileBytes) {
        MsgDlg::warning(this, ts(17), withArg(ts(384), 10));
        return;
    }
    // The list shows the bare name and keeps the full path as item data, which onSubmit reads
    // back.
    m_files.addItem(info.fileName(), path);
    m_files.setCurrentIndex(m_files.count() - 1);
}

void FeedbackDlg::onDeleteFile()
{
    const int i = m_files.currentIndex();
    if (i >= 0)
        m_files.removeItem(i);
}

bool FeedbackDlg::getMailText(QString& subject, QString& body)
{
    subject = m_title.text().trimmed();
    if (subject.isEmpty()) {
        MsgDlg::warning(this, ts(17), ts(379));
        return false;
    }
    // Measured before the prefix is added, so the final subject may reach 92 bytes with the 12 of
    // "Suggestion: ".
    if (subject.toUtf8().size() > kMaxTitleBytes) {
        MsgDlg::warning(this, ts(17), withArg(ts(381), kMaxTitleBytes));
        return false;
    }
    subject = (m_suggestion.isChecked() ? "Suggestion: " : "Problem: ") + subject;
    const QString plain = m_content.toPlainText();
    if (plain.trimmed().isEmpty()) {
        MsgDlg::warning(this, ts(17), ts(380));
        return false;
    }
    // The limit applies to the plain text; the HTML sent below is longer because of its markup.
    if (plain.toUtf8().size() > kMaxContentBytes) {
        MsgDlg::warning(this, ts(17), withArg(ts(382), kMaxContentBytes));
        return false;
    }
    body = m_content.toHtml();
    const QString email = m_email.text().trimmed();
    // Escaped so that characters such as "<" in the field appear as text in the HTML body.
    if (!email.isEmpty())
        body += QString("<br/><br/>Email: %1<br/>").arg(email.toHtmlEscaped());
    body += QString("<br/>Sorrelvaunt %1<br/>").arg(QLatin1String(kAppVersion));
    return true;
}

void FeedbackDlg::getLogFiles(QStringList& paths, QTemporaryFile& tail)
{
    const QString temp = Singleton<PathMgr>::instance()->tempDir();
    const QString uiLog = Utils::joinPath(temp, "ui.log");
    if (!temp.isEmpty() && QFileInfo(uiLog).isFile())
        paths << uiLog;

    // The printer connections write their logs into the provider's folder.
    QString logDir = ComDataProvider::current()->tempDir();
    // Without a provider folder the program's own temporary folder is searched; with neither, no
    // protocol log is added.
    if (logDir.isEmpty())
        logDir = temp;
    if (logDir.isEmpty())
        return;
    const QFileInfoList logs =
        QDir(logDir).entryInfoList({"libcom-*.log"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (logs.isEmpty())
        return;
    QFileInfo newest = logs.first();
    // Compares modification times, since the name order says nothing about age. On equal times the
    // first name wins.
    for (const QFileInfo& f : logs)
        if (f.lastModified() > newest.lastModified())
            newest = f;
    if (newest.size() <= kMaxLogBytes) {
        paths << newest.absoluteFilePath();
        return;
    }
    QFile log(newest.absoluteFilePath());
    // For a 10 MiB log, reading starts at 6 MiB, so the most recent entries are the ones kept.
    if (!tail.open() || !log.open(QIODevice::ReadOnly) || !log.seek(log.size() - kMaxLogBytes))
        return; // left out
    const QByteArray data = log.readAll();
    // Flushed before the name is handed on, because the file will be read through its path and
    // buffered data would be missing there. A short write leaves the log out.
    if (!data.isEmpty() && tail.write(data) == data.size() && tail.flush())
        paths << tail.fileName();
    // Closing keeps the file on disk; it is removed when the caller's QTemporaryFile is destroyed,
    // so that object must outlive the sending.
    tail.close();
}

void FeedbackDlg::onSubmit()
{
    QString subject, body;
    if (!getMailText(subject, body))
        return;
    QStringList paths;
    for (int i = 0; i < m_files.count(); ++i)
        paths << m_files.itemData(i).toString();
    QTemporaryFile tail; // deleted when this submission ends
    // Logs come after the picked files and do not count towards the limit of three.
    if (m_sendLog.isChecked())
        getLogFiles(paths, tail);

    QWidget* main = MainWndPtr::s_ptr;
    const QMetaObject::Connection finished =
        connect(&m_client, &SmtpClient::done, this, [this, main](SmtpClient::Errno code, const QString& msg) {
            // Ends the exec() below without the question that closing by hand would ask.
            m_prog.accept();
            if (code != SmtpClient::NoError) {
                MsgDlg::critical(main, ts(11), QString("%1 %2").arg(ts(385), msg));
                return;
            }
            MsgDlg::information(main, ts(17), ts(386));
            // Reached only on success; after an error the form stays open with its contents for
            // another try.
            accept();
        });
    if (m_client.sendMail(m_mailCfg.recipient, subject, body, paths)) {
        // The window is reused, so the bar may still show the previous sending's value.
        m_prog.setProgerss(0);
        m_prog.exec();
    }
    // Otherwise the next submission would add a second handler, and the next opening's server test
    // would trigger this one.
    disconnect(finished);
}
