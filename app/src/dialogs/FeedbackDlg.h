#pragma once

#include "dialogs/EmailValidator.h"
#include "dialogs/FeedbackMailCfg.h"
#include "dialogs/FeedbackProgDlg.h"
#include "dialogs/SmtpClient.h"
#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTextEdit>

// The feedback mail: a title, a suggestion or a problem, a (formatted)
// text, up to three files of 10 MiB at most, a reply address and, on
// request, the program's logs. exec() first checks that the mail server
// greets; the fields keep their contents between openings.
class FeedbackDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit FeedbackDlg(QWidget* parent);

    int exec() override;
    bool checkConnection();
    void updateFontSize();

    // Checks the fields and builds the subject and the HTML body; false
    // (after a warning) when they cannot be sent.
    bool getMailText(QString& subject, QString& body);
    // Appends the log files: "ui.log", then the newest protocol log, or its
    // last 4 MiB copied into the tail file.
    void getLogFiles(QStringList& paths, QTemporaryFile& tail);

    void onTypeChanged(bool suggestion);
    void onAddFile();
    void onDeleteFile();
    void onSubmit();

    // The controls, for tests.
    QLineEdit* titleEdit() { return &m_title; }
    QRadioButton* suggestionButton() { return &m_suggestion; }
    QRadioButton* problemButton() { return &m_problem; }
    QTextEdit* contentEdit() { return &m_content; }
    ComboBox* attachmentList() { return &m_files; }
    QPushButton* addButton() { return &m_add; }
    QPushButton* deleteButton() { return &m_delete; }
    QCheckBox* sendLogBox() { return &m_sendLog; }
    QLineEdit* emailEdit() { return &m_email; }
    QPushButton* submitButton() { return &m_submit; }
    FeedbackProgDlg* progressDlg() { return &m_prog; }
    SmtpClient* client() { return &m_client; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    QLineEdit m_title;
    QRadioButton m_suggestion;
    QRadioButton m_problem;
    QTextEdit m_content;
    QLabel m_filesLabel;
    ComboBox m_files;
    QPushButton m_add;
    QPushButton m_delete;
    QCheckBox m_sendLog;
    QLabel m_emailLabel;
    QLineEdit m_email;
    EmailValidator m_validator;
    QPushButton m_submit;
    FeedbackProgDlg m_prog;
    FeedbackMailCfg m_mailCfg;
    SmtpClient m_client;
};
