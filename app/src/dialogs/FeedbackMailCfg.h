#pragma once

#include <QString>

// Where the feedback mail goes: the SMTP server, the account that logs in
// and sends, and the feedback mailbox. These belong to the program, not to
// the user: they are read from the program's own file (group "smtp" of
// data/feedback-mail.ini beside the program: "host", "port", "account",
// "password", "recipient", "caFile"), never from the user's settings, and
// nothing of them is compiled in. Without the file everything is empty and
// no mail can be sent. The password is held in memory only.
struct FeedbackMailCfg {
    QString host;
    int port = 25;
    QString account;
    QString password;
    QString recipient;
    // An extra authority (PEM) for the server's certificate; "" for none.
    QString caFile;

    // The file in force: the program's own unless a test set another.
    static QString file();
    static void setFile(const QString& path);
    // Reads the file in force; missing keys keep their defaults.
    static FeedbackMailCfg load();
};
