#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The feedback mail as it is written after DATA: one multipart/mixed message
// with the HTML body and each attachment in base64, produced piece by piece
// so that it is never held whole: the first piece holds the headers, the
// body and the start of the first attachment sent; each further attachment
// starts a piece; one piece holds at most 256 blocks (14592 bytes) of a file.
// Attachments are taken from the end of the list. The body travels in base64
// lines of 76 characters, and every line that begins with "." is doubled
// (dot-stuffed), so no body ends the data early or runs over a server's line
// limit. The last piece ends with the end-of-data line.
class MailMessage {
public:
    static constexpr int blockBytes = 57;   // one base64 line of 76 characters
    static constexpr int blocksPerPiece = 256;
    static const char* const boundary;

    MailMessage() = default;
    MailMessage(const QString& account, const QString& recipient, const QString& subject, const QString& body,
                const QStringList& attachments);

    // The estimated size of the whole message, for the progress.
    qint64 total() const { return m_total; }
    // Bytes produced so far.
    qint64 sent() const { return m_sent; }

    // The next piece; empty at the end, and when an attachment cannot be
    // opened or read (then fileFailed() tells, with fileError() and
    // failedPath()).
    QByteArray next();
    bool fileFailed() const { return m_fileFailed; }
    QString fileError() const { return m_fileError; }
    QString failedPath() const { return m_failedPath; }
    void closeFile() { m_file.close(); }
    // Ends the message where it is: next() gives nothing more, not even
    // its end (a cancelled mail must not look complete).
    void stop();

    // Base64 in lines of 76 characters, each followed by CR LF.
    static QByteArray base64Lines(const QByteArray& data);

private:
    bool readFileBlocks(QByteArray& piece);
    void fail(const QString& error);
    QByteArray stuffed(const QByteArray& piece);

    QString m_account;
    QString m_recipient;
    QString m_subject;
    QString m_body;
    QStringList m_attachments; // still to be sent; the last goes first
    QString m_path;            // of the file being read
    QFile m_file;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_lineStart = true;   // the next byte begins a line
    bool m_fileFailed = false;
    QString m_fileError;
    QString m_failedPath;
};
