/*
 * Takes the feedback dialog from typed text to delivered mail and checks the text limits,
 * attachments, log selection, server check, submission, refusal and cancelling. A case writes its
 * mail configuration first and builds the dialog after it, then acts through the dialog's own
 * widgets or calls its collecting methods directly. Message boxes and file dialogs are answered by
 * MsgAnswers and FileAnswers, which also record what was asked and so must exist before the action
 * that opens them. The server side is a scripted SmtpPeer or a real AiosmtpdPeer. The last test
 * runs one submission in a child process and searches its output for the password.
 */
#include "AiosmtpdPeer.h"
#include "DialogDriver.h"
#include "FileAnswers.h"
#include "MsgAnswers.h"
#include "OnlineTest.h"
#include "SmtpPeer.h"

#include "back/ComDataProvider.h"
#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "dialogs/EmailValidator.h"
#include "dialogs/FeedbackDlg.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Account and password go both into the configuration file and into the AiosmtpdPeer, so the login
// the dialog makes matches what the server expects. The recipient is compared with the delivered
// mail's "to".
const QString kAccount = "feedback@maker.test";
const QString kPassword = "Fb-s3cret!";
const QString kRecipient = "box@maker.test";

// The program's mail configuration file of one case.
struct MailCfgFile {
    // An empty host is written as "host=" with nothing after it, which the connection check
    // reports as no mail server set up.
    explicit MailCfgFile(quint16 port, const QString& host = "127.0.0.1", const QString& ca = QString())
    {
        // Members are initialised before the constructor body runs, so the temporary folder
        // already exists here.
        QFile f(dir.filePath("feedback-mail.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The last call fills %3 to %6 in a single pass, so a percent sign inside an account or
        // password can't be taken for a later placeholder.
        f.write(QString("[smtp]\nhost=%1\nport=%2\naccount=%3\npassword=%4\nrecipient=%5\ncaFile=%6\n")
                    .arg(host)
                    .arg(port)
                    .arg(kAccount, kPassword, kRecipient, ca)
                    .toUtf8());
        // Closing flushes the text to disk before the path is handed on; a reader could otherwise
        // find a partial file.
        f.close();
        FeedbackMailCfg::setFile(f.fileName());
        Singleton<ConfigMgr>::instance(); // installs the protocol log folder
    }
    // Removes the folder and the configuration in it when the object goes. The path given to
    // setFile stays set, so the object has to outlive the dialog that uses it.
    QTemporaryDir dir;
};

// Writes at most 1 MiB of the fill character and lets resize() add the rest as zero bytes, which
// keeps big files cheap. A size of 10485760 gives 1048576 fill bytes followed by zeros, so checks
// on content beyond the first MiB can't expect the fill character.
QString makeFile(const QString& path, qint64 size, char fill = 'f')
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(qMin<qint64>(size, 1 << 20)), fill));
    EXPECT_TRUE(f.resize(size));
    return path;
}

// The open-file dialog answers with the given paths, one per question.

QString tempDir()
{
    return Singleton<PathMgr>::instance()->tempDir();
}

} // namespace

// validate() rewrites the text it is given, so both the rewritten text and the returned state are
// compared.
TEST(EmailValidator, Validate)
{
    EmailValidator v;
    struct Case {
        const char* typed;
        const char* shown;
        QValidator::State state;
    };
    // Outer blanks are dropped and letters lowered before the check. ".com" and ".info" have
    // endings of two to four letters and pass; ".c" is too short and ".example" too long, but
    // typing can still mend them, so they stay Intermediate. An inner blank or a second "@" can't
    // be mended by typing on and is Invalid. Empty text must be Intermediate, as the field may be
    // cleared.
    const Case cases[] = {
        {" Tech@Lab.Example ", "tech@lab.example", QValidator::Intermediate}, // no 2-4 letter end yet
        {"Tech@Lab.COM ", "tech@lab.com", QValidator::Acceptable},
        {"tech@", "tech@", QValidator::Intermediate},
        {"tech@lab.c", "tech@lab.c", QValidator::Intermediate},
        {"x.y+z@sub.lab.info", "x.y+z@sub.lab.info", QValidator::Acceptable},
        {"a b@c.de", "a b@c.de", QValidator::Invalid},
        {"tech@@lab", "tech@@lab", QValidator::Invalid},
        {"", "", QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        QString text = c.typed;
        int pos = 0;
        const QValidator::State state = v.validate(text, pos);
        EXPECT_EQ(text, c.shown);
        EXPECT_EQ(state, c.state) << c.typed;
    }
}

// The title counts its UTF-8 bytes after trimming (80 pass, 81 do not), the
// content its untrimmed plain text (3000 bytes); the body is the editor's
// HTML, the reply address and the version line.
ONLINE_CHILD_TEST(FeedbackDlg, MailText)
{
    // getMailText is called directly and nothing is submitted here, so no server has to listen on
    // this port.
    MailCfgFile cfg(25);
    FeedbackDlg dlg(nullptr);
    const QString euro(QChar(0x20ac)); // three bytes
    struct Case {
        QString title;
        QString content;
        bool problem;
        QString warning; // empty: accepted
    };
    // Title: 26 * 3 + 2 = 80 bytes pass although four blanks surround them, while 27 * 3 = 81
    // fail. Content: one blank and 2999 letters make 3000 and pass, one blank and 3000 make 3001
    // and fail. Content of nothing but blanks and line breaks counts as missing, so the emptiness
    // test trims although the length test doesn't.
    const Case cases[] = {
        {"  " + euro.repeated(26) + "ab  ", "text", false, ""},
        {euro.repeated(27), "text", false, "Feedback title is too long, can not exceed 80 byte."},
        {"   ", "text", false, "Feedback title required."},
        {"t", " \n  \n", false, "Feedback content required."},
        {"t", QString(3000, 'c'), true, ""},
        {"t", " " + QString(2999, 'c'), true, ""},
        {"t", " " + QString(3000, 'c'), true, "Feedback content is too long, can not exceed 3000 byte."},
    };
    for (const Case& c : cases) {
        // One dialog serves all rows, so title, content and type are set anew and nothing of the
        // row before decides the result.
        dlg.titleEdit()->setText(c.title);
        dlg.contentEdit()->setPlainText(c.content);
        (c.problem ? dlg.problemButton() : dlg.suggestionButton())->setChecked(true);
        // A new recorder per row makes the box count start at zero.
        MsgAnswers answers;
        QString subject, body;
        const bool ok = dlg.getMailText(subject, body);
        EXPECT_EQ(ok, c.warning.isEmpty()) << c.title.toStdString();
        if (!ok) {
            ASSERT_EQ(answers.boxes().size(), 1);
            EXPECT_EQ(answers.boxes()[0].title, "Information");
            EXPECT_EQ(answers.boxes()[0].text, c.warning);
            continue;
        }
        EXPECT_TRUE(answers.boxes().isEmpty());
        EXPECT_EQ(subject, (c.problem ? "Problem: " : "Suggestion: ") + c.title.trimmed());
        // The address field is still empty during these rows, so the version line follows the HTML
        // with no "Email:" line between.
        EXPECT_TRUE(body.startsWith(dlg.contentEdit()->toHtml()));
        EXPECT_TRUE(body.endsWith("<br/>Sorrelvaunt 2.2.4<br/>"));
        EXPECT_FALSE(body.contains("Email:"));
    }
    dlg.emailEdit()->setText("tech@lab.com");
    // The last row left content that is over the limit, which would fail the call below. Its title
    // "t" is valid and is kept.
    dlg.contentEdit()->setPlainText("text");
    QString subject, body;
    MsgAnswers none;
    ASSERT_TRUE(dlg.getMailText(subject, body));
    EXPECT_TRUE(body.endsWith("<br/><br/>Email: tech@lab.com<br/><br/>Sorrelvaunt 2.2.4<br/>"));
}

// Up to three files of at most 10485760 bytes each; the fourth is refused
// before the file dialog opens; "-" removes the chosen one.
ONLINE_CHILD_TEST(FeedbackDlg, Attachments)
{
    MailCfgFile cfg(25);
    QTemporaryDir dir;
    // 10 * 1024 * 1024 = 10485760 is the largest size allowed; the next file is one byte larger
    // and must be refused.
    const QString exact = makeFile(dir.filePath("exact.bin"), 10485760);
    const QString over = makeFile(dir.filePath("over.bin"), 10485761);
    const QString small = makeFile(dir.filePath("small.txt"), 3);
    FeedbackDlg dlg(nullptr);
    FileAnswers files;
    // Five answers are queued but four are used. The last one would be taken only if a click on
    // the full list opened a dialog, which the request count below rules out.
    for (const QString& answer : {exact, over, small, exact, QString()})
        files.open({answer});
    MsgAnswers answers;
    // Three of the four clicks attach a file and the one answered with over.bin ends in a warning,
    // hence three entries and one box.
    for (int i = 0; i < 4; ++i)
        dlg.addButton()->click();
    const QString caption = "Choose attached files";
    ASSERT_EQ(files.openRequests().size(), 4);
    for (const FileDlg::Request& request : files.openRequests())
        EXPECT_EQ(request.caption, caption);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, "Size of attached file can not exceed 10M.");
    ComboBox* list = dlg.attachmentList();
    ASSERT_EQ(list->count(), 3);
    // The entry shows the bare file name and carries the full path as its data, so equal names
    // from different folders stay distinct.
    EXPECT_EQ(list->itemText(0), "exact.bin");
    EXPECT_EQ(list->itemData(0).toString(), exact);
    EXPECT_EQ(list->itemText(1), "small.txt");
    EXPECT_EQ(list->itemData(2).toString(), exact); // the same file twice
    // A file just added becomes the current entry, and that is the one "-" would remove.
    EXPECT_EQ(list->currentIndex(), 2);
    dlg.addButton()->click();
    EXPECT_EQ(files.openRequests().size(), 4); // no dialog for a fourth
    ASSERT_EQ(answers.boxes().size(), 2);
    EXPECT_EQ(answers.boxes()[1].text, "Cannot attach additional files.");
    // Removing entry 1, small.txt, moves the second exact.bin from index 2 to index 1.
    list->setCurrentIndex(1);
    dlg.deleteButton()->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), "exact.bin");
    // With no current entry the button must leave the list alone.
    list->setCurrentIndex(-1);
    dlg.deleteButton()->click();
    EXPECT_EQ(list->count(), 2);
}

// "Problem" ticks "Send log files", "Suggestion" unticks it.
ONLINE_CHILD_TEST(FeedbackDlg, TypeTicksLogs)
{
    MailCfgFile cfg(25);
    FeedbackDlg dlg(nullptr);
    EXPECT_TRUE(dlg.suggestionButton()->isChecked());
    EXPECT_FALSE(dlg.sendLogBox()->isChecked());
    dlg.problemButton()->click();
    EXPECT_TRUE(dlg.sendLogBox()->isChecked());
    // A tick changed by hand lasts until the type is clicked again: the last Problem click below
    // ticks the box although the user had cleared it.
    dlg.sendLogBox()->setChecked(false); // the user may change it
    dlg.suggestionButton()->click();
    EXPECT_FALSE(dlg.sendLogBox()->isChecked());
    dlg.problemButton()->click();
    EXPECT_TRUE(dlg.sendLogBox()->isChecked());
}

// The logs: "ui.log", then the newest protocol log whole up to 4194304
// bytes, or its last 4194304 bytes under the tail file's name.
ONLINE_CHILD_TEST(FeedbackDlg, LogFiles)
{
    MailCfgFile cfg(25);
    FeedbackDlg dlg(nullptr);
    const QString temp = tempDir();
    ASSERT_FALSE(temp.isEmpty());
    // The logs are written into this folder and looked up through the data provider. Were the two
    // different, the first check below would pass without proving anything.
    ASSERT_EQ(ComDataProvider::current()->tempDir(), temp);
    // Runs one log collection on a list that already holds an entry, which shows that logs are
    // appended and the user's files keep their place. The tail file is deleted when the lambda
    // returns, so its bytes are read inside.
    auto logs = [&] {
        QStringList paths{"user.txt"};
        QTemporaryFile tail;
        dlg.getLogFiles(paths, tail);
        QByteArray tailData;
        // A QTemporaryFile has no name until it is opened, so this is false as long as no tail was
        // cut.
        if (paths.contains(tail.fileName())) {
            QFile t(tail.fileName());
            if (t.open(QIODevice::ReadOnly))
                tailData = t.readAll();
        }
        return std::make_pair(paths, tailData);
    };
    EXPECT_EQ(logs().first, QStringList{"user.txt"});

    const QString ui = makeFile(temp + "/ui.log", 10);
    EXPECT_EQ(logs().first, QStringList({"user.txt", ui}));

    // All file times derive from this one moment, so equal ages give exactly equal times and a
    // larger age means an older file.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    auto log = [&](const QString& name, qint64 size, int age, char fill) {
        const QString path = makeFile(temp + "/" + name, size, fill);
        QFile f(path);
        // setFileTime() needs an open file. makeFile has closed its own handle by now, so no late
        // write can change the time again, and ReadWrite doesn't truncate the content.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t0.addSecs(-age), QFileDevice::FileModificationTime);
        return path;
    };
    log("libcom-2024-01-01_10-00-00.log", 100, 50, 'a');
    const QString newest = log("libcom-2024-01-01_11-00-00.log", 4194304, 10, 'b');
    // This file and the folder made next are newer than both logs, so they would win if the name
    // filter or the check for plain files let them through.
    log("LIBCOM-other.txt", 5, 0, 'c');
    QDir(temp).mkdir("libcom-dir.log");
    EXPECT_EQ(logs().first, QStringList({"user.txt", ui, newest}));

    // Larger: its last 4194304 bytes, under the tail file's name.
    {
        QFile f(newest);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("0123456789");
        f.close();
        // The appended text is flushed by the close above before the time is set; a write still
        // pending would give the file the current time.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t0, QFileDevice::FileModificationTime);
    }
    const auto [paths, tail] = logs();
    ASSERT_EQ(paths.size(), 3);
    EXPECT_NE(paths[2], newest);
    // The log now has 4194314 bytes, so the tail begins at byte 10. That is still within the first
    // MiB of 'b', and the ten appended digits are its end.
    EXPECT_EQ(tail.size(), 4194304);
    EXPECT_TRUE(tail.endsWith("0123456789"));
    EXPECT_TRUE(tail.startsWith(QByteArray(100, 'b')));

    // Equal times: the first in name order.
    log("libcom-2024-01-01_09-00-00.log", 7, 0, 'd');
    // Three logs now share the time t0, the long one included, and "09-00-00" sorts first. With 7
    // bytes it is passed under its own path.
    log("libcom-2024-01-01_12-00-00.log", 8, 0, 'e');
    QFile::remove(ui);
    EXPECT_EQ(logs().first, QStringList({"user.txt", temp + "/libcom-2024-01-01_09-00-00.log"}));
}

// The connection check: the greeting opens the dialog; anything else says
// why and the dialog stays closed.
ONLINE_CHILD_TEST(FeedbackDlg, ConnectionCheck)
{
    SmtpPeer greeting;
    SmtpPeer::Script refusing = SmtpPeer::accepting();
    // Replaces the greeting alone, so the peer accepts the connection and then turns the client
    // away.
    refusing.replies["greeting"] = "554 5.3.2 busy\r\n";
    SmtpPeer busy(refusing);
    quint16 closed;
    {
        QTcpServer s;
        // Port 0 lets the system choose a free port. The socket closes at the end of the block,
        // which leaves a port number that refuses connections.
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closed = s.serverPort();
    }
    struct Case {
        quint16 port;
        QString host;
        QString error; // empty: the check passes
    };
    const Case cases[] = {
        {greeting.port(), "127.0.0.1", ""},
        {busy.port(), "127.0.0.1", "An error occurred while accessing the server. 554"},
        {closed, "127.0.0.1", "An error occurred while accessing the server. Connection refused"},
        {closed, "", "An error occurred while accessing the server. No mail server is set up."},
    };
    for (const Case& c : cases) {
        MailCfgFile cfg(c.port, c.host);
        FeedbackDlg dlg(nullptr);
        MsgAnswers answers;
        int opened = 0;
        // Must be in place before exec(), which blocks while the dialog is open; the reject()
        // inside is what ends it.
        OnModal<FeedbackDlg> open([&](FeedbackDlg& d) {
            ++opened;
            d.reject();
        });
        // Both outcomes return Rejected, so the counter is what tells an opened dialog from one
        // that never appeared.
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_EQ(opened, c.error.isEmpty() ? 1 : 0) << c.error.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(answers.boxes().isEmpty());
            continue;
        }
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, "Error");
        EXPECT_EQ(answers.boxes()[0].text, c.error);
    }
    // Without the program's mail file nothing is configured.
    FeedbackMailCfg::setFile(QDir::temp().filePath("no-such-feedback-mail.ini"));
    // A missing file isn't an error: the host is empty, which leads to the "No mail server"
    // message, and the port falls back to 25.
    EXPECT_EQ(FeedbackMailCfg::load().host, QString());
    EXPECT_EQ(FeedbackMailCfg::load().port, 25);
}

// A whole submission to aiosmtpd: the mail as a reader sees it, the thanks,
// and the fields as they were.
ONLINE_CHILD_TEST(FeedbackDlg, SubmitThroughAiosmtpd)
{
    AiosmtpdPeer server(kAccount, kPassword);
    ASSERT_NE(server.port(), 0) << server.output().toStdString();
    MailCfgFile cfg(server.port());
    QTemporaryDir dir;
    const QString a = makeFile(dir.filePath("scan.stl"), 300, 's');
    const QString b = makeFile(dir.filePath("photo.jpg"), 20000, 'p');
    // Both logs must exist before the submission. The Problem click below ticks "Send log files",
    // so they join the attachments without further action.
    const QString ui = makeFile(tempDir() + "/ui.log", 40, 'u');
    const QString protocol = makeFile(tempDir() + "/libcom-2024-05-05_08-00-00.log", 50, 'l');

    FeedbackDlg dlg(nullptr);
    dlg.titleEdit()->setText(" Support tips break ");
    dlg.problemButton()->click();
    // Long enough for one HTML line beyond any server's line limit, with
    // a line that would end the data if it went plain.
    const QString words = QString("w").repeated(2900);
    dlg.contentEdit()->setHtml("<p>They <b>break</b> at the base. " + words + "</p><p>.</p>");
    dlg.emailEdit()->setText("tech@lab.com");
    {
        FileAnswers files;
        files.open({a});
        files.open({b});
        dlg.addButton()->click();
        dlg.addButton()->click();
    }
    MsgAnswers answers;
    QList<int> progress;
    // Connected before the click, since progress is reported while the mail is being sent.
    QObject::connect(dlg.client(), &SmtpClient::progressUpdated, [&](int p) { progress << p; });
    // The click returns once the sending has ended, so the box and the result can be checked
    // without waiting.
    dlg.submitButton()->click();
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, "Information");
    EXPECT_EQ(answers.boxes()[0].text,
              "Thank you for your feedback! We'll review your comments and make any necessary improvements.");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.progressDlg()->isVisible());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_FALSE(progress.contains(0));

    const QJsonObject mail = server.awaitMessage();
    ASSERT_FALSE(mail.isEmpty()) << server.output().toStdString();
    EXPECT_EQ(mail["subject"].toString(), "Problem: Support tips break");
    EXPECT_EQ(mail["to"].toString(), kRecipient);
    EXPECT_EQ(mail["from"].toString(), kAccount);
    const QString html = mail["html"].toString();
    // The editor writes bold text as a styled span, hence "</span>" where "</b>" was put in.
    EXPECT_TRUE(html.contains("break</span> at the base. " + words)) << html.toStdString();
    EXPECT_TRUE(html.contains(">.</p>"));
    EXPECT_EQ(mail["htmlEncoding"].toString(), "base64");
    EXPECT_TRUE(html.endsWith("<br/><br/>Email: tech@lab.com<br/><br/>Sorrelvaunt 2.2.4<br/>"));
    QStringList names;
    for (const QJsonValue& v : mail["attachments"].toArray())
        names << v["filename"].toString();
    // The mail lists the attachments in reverse: the user's files were chosen as scan, photo and
    // the logs collected as ui.log, protocol log.
    EXPECT_EQ(names, QStringList({"libcom-2024-05-05_08-00-00.log", "ui.log", "photo.jpg", "scan.stl"}));
    // Index 2 is photo.jpg; decoding it and comparing all 20000 bytes shows that the content
    // survived the transfer.
    EXPECT_EQ(QByteArray::fromBase64(mail["attachments"].toArray().at(2)["data"].toString().toLatin1()),
              QByteArray(20000, 'p'));

    // The fields keep what they held.
    EXPECT_EQ(dlg.titleEdit()->text(), " Support tips break ");
    EXPECT_EQ(dlg.attachmentList()->count(), 2);
    EXPECT_EQ(dlg.emailEdit()->text(), "tech@lab.com");
    EXPECT_TRUE(dlg.problemButton()->isChecked());
}

// A refused mail says so and leaves the dialog open with its contents.
ONLINE_CHILD_TEST(FeedbackDlg, SubmitRefused)
{
    SmtpPeer::Script script = SmtpPeer::accepting();
    // Refuses the recipient after the session was accepted, so the failure comes during the mail;
    // its code 550 ends the message shown.
    script.replies["RCPT"] = "550 5.1.1 mailbox unavailable\r\n";
    SmtpPeer server(script);
    MailCfgFile cfg(server.port());
    FeedbackDlg dlg(nullptr);
    dlg.titleEdit()->setText("t");
    dlg.contentEdit()->setPlainText("c");
    MsgAnswers answers;
    dlg.submitButton()->click();
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, "Error");
    EXPECT_EQ(answers.boxes()[0].text, "Error occurred while sending feedback, please try again. 550");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.titleEdit()->text(), "t");
}

// Closing the progress asks first: "No" lets the mail go on to its end,
// "Yes" stops it without a word more.
ONLINE_CHILD_TEST(FeedbackDlg, CancelQuestion)
{
    // The numbers are button positions: 1 is "No", 0 is "Yes".
    for (int answer : {1, 0}) {
        SmtpPeer::Script script = SmtpPeer::accepting();
        // The peer holds back its reply to the end of the mail until releaseEnd(), which keeps the
        // progress dialog open for the question.
        script.holdEnd = true;
        SmtpPeer server(script);
        MailCfgFile cfg(server.port());
        FeedbackDlg dlg(nullptr);
        dlg.titleEdit()->setText("t");
        dlg.contentEdit()->setPlainText("c");
        MsgAnswers answers({answer});
        bool openAfterAnswer = false;
        OnModal<FeedbackProgDlg> cancel([&](FeedbackProgDlg& p) {
            // Waiting for the mail's end fixes the moment of the cancel: everything was sent, but
            // no reply has arrived.
            ASSERT_TRUE(waitUntil([&] { return server.ends() == 1; }));
            p.reject();
            openAfterAnswer = p.isVisible();
            // After "No" the mail needs the held reply to finish. After "Yes" the reply stays
            // held, so the click must return without it.
            if (openAfterAnswer)
                server.releaseEnd();
        });
        dlg.submitButton()->click();
        EXPECT_EQ(cancel.count(), 1);
        ASSERT_GE(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, "We value your feedback! Are you sure you want to cancel?");
        if (answer == 1) {
            EXPECT_TRUE(openAfterAnswer);
            ASSERT_EQ(answers.boxes().size(), 2);
            EXPECT_EQ(answers.boxes()[1].title, "Information");
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_FALSE(openAfterAnswer);
            EXPECT_EQ(answers.boxes().size(), 1);
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            // The client still takes leave with QUIT after a cancel. The peer may read it after
            // the click has returned, hence the wait.
            EXPECT_TRUE(waitUntil([&] { return server.received().endsWith("\r\n\r\nQUIT\r\n"); }));
        }
    }
}

// Neither the feedback account's password nor its base64 form reaches the
// program's output, however the mail goes.
CHILD_TEST(FeedbackDlgChild, PasswordNeverPrinted)
{
    AiosmtpdPeer server(kAccount, kPassword);
    ASSERT_NE(server.port(), 0);
    MailCfgFile cfg(server.port());
    FeedbackDlg dlg(nullptr);
    // Submits from inside exec(), so the connection check and the mail both run and write what
    // they log to the child's output.
    OnModal<FeedbackDlg> open([](FeedbackDlg& d) {
        d.titleEdit()->setText("t");
        d.contentEdit()->setPlainText("c");
        MsgAnswers answers;
        d.submitButton()->click();
        EXPECT_EQ(answers.boxes().size(), 1);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_FALSE(server.awaitMessage().isEmpty());
}

// Runs the child case by its full name, which has to match the CHILD_TEST above.
TEST(FeedbackDlg, PasswordNeverPrinted)
{
    StartupChild child;
    ASSERT_TRUE(child.run("FeedbackDlgChild.PasswordNeverPrinted"));
    const QByteArray out = child.output();
    // Proves that the mail conversation was printed at all; without this the two absence checks
    // would pass on empty output.
    EXPECT_TRUE(out.contains("235 2.7.0 Authentication successful"));
    EXPECT_FALSE(out.contains(kPassword.toUtf8()));
    // AUTH LOGIN carries the password in base64, so a printed protocol line could reveal it in
    // this form too.
    EXPECT_FALSE(out.contains(kPassword.toUtf8().toBase64()));
}
