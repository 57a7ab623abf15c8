#pragma once

#include "dialogs/MailMessage.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include <memory>

class QEventLoop;

// Sends one e-mail at a time to an SMTP server, logging in with AUTH LOGIN,
// and tests whether the server greets at all. Runs on its owner's thread
// (the GUI thread): the dialogue is driven by the socket's signals, and the
// message is written piece by piece, each awaited in a local event loop, so
// the caller's modal loop keeps running.
//
// When the server's EHLO reply offers STARTTLS the client switches to TLS
// before it logs in, checking the server's certificate against the system's
// authorities and the authority file given with setCaFile; a failed
// handshake or check ends the send with code 1 and the TLS error text, and
// nothing more is sent. A server that does not offer STARTTLS gets the
// plain dialogue. The password is never printed.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    enum Errno {
        NoError = 0,     // the test found the greeting, or the mail was accepted
        SocketError = 1, // a socket or TLS error, an unexpected reply, or a time-out writing
        FileError = 2,   // an attachment cannot be opened or read
    };
    Q_ENUM(Errno)

    SmtpClient(const QString& account, const QString& password, const QString& host, int port, int timeoutMs,
               QObject* parent = nullptr);
    ~SmtpClient() override;

    // An extra authority (PEM) trusted for STARTTLS; "" for the system's only.
    void setCaFile(const QString& path) { m_caFile = path; }

    // Starts a send; true when the connection stands within the time limit
    // (a blocking wait), after which the dialogue goes on by itself and ends
    // with done.
    bool sendMail(const QString& recipient, const QString& subject, const QString& body,
                  const QStringList& attachments);
    // Connects; when true, the server's first reply ends the test with done.
    bool testHost();
    // Ends a send without a report: "QUIT", then the socket closes.
    void stopSend();

signals:
    void done(SmtpClient::Errno code, const QString& msg = QString());
    void progressUpdated(int percent);

private slots:
    void onReadyRead();
    void onSocketError();
    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);

private:
    enum State {
        Test = 0,
        Greeting = 1,
        Ehlo = 2,
        AuthLogin = 3,
        Account = 4,
        Password = 5,
        MailFrom = 6,
        RcptTo = 7,
        Data = 8,
        Message = 9,
        Quit = 10,
        StartTls = 11, // after STARTTLS, awaiting its 220
        Handshake = 12,
    };

    bool connectToServer();
    // One complete reply (its code, and its lines in `lines`), or "" while
    // its final line has not arrived.
    QString getResponse(QStringList* lines);
    void step(const QString& code, const QStringList& lines);
    void write(const QByteArray& bytes);
    bool sendData();
    bool writePieces();
    void onFileError();
    void finish(Errno code, const QString& msg);
    void quitWait();

    QString m_account;
    QString m_password;
    QString m_host;
    int m_port;
    int m_timeoutMs;
    QString m_caFile;
    QString m_recipient;
    QString m_subject;
    QString m_body;
    QStringList m_attachments;
    int m_state = Greeting;
    std::unique_ptr<MailMessage> m_message;
    QSslSocket m_socket;
    QStringList m_replyLines;  // of the reply being read
    QString m_sslError;        // of the last handshake
    bool m_finished = true;    // done was emitted (or the send stopped)
    QEventLoop* m_wait = nullptr; // of the piece being written
    bool m_writing = false;       // inside sendData
};
