/*
 * Produces a MIME mail piece by piece, so that attachments need not be held in memory whole. The
 * caller repeats next() until it returns an empty array, which means either the end or a failed
 * file. The first piece carries the headers and the body, and the open file and the remaining
 * attachments carry the state from call to call. Text passes through stuffed() before it leaves,
 * except for the closing lines.
 */
#include "dialogs/MailMessage.h"

#include <QFileInfo>

// Base64 text contains neither # nor -, so no encoded line can be mistaken for a boundary line.
const char* const MailMessage::boundary = "#EA540C9998614F799F2D086C8B937BF9";

namespace {

QByteArray encodedWord(const QString& text)
{
    // The encoded-word form keeps non-ASCII text intact in a header: "Hi" becomes
    // =?utf-8?B?SGk=?=.
    return "=?utf-8?B?" + text.toUtf8().toBase64() + "?=";
}

} // namespace

MailMessage::MailMessage(const QString& account, const QString& recipient, const QString& subject,
                         const QString& body, const QStringList& attachments)
    : m_account(account), m_recipient(recipient), m_subject(subject), m_body(body), m_attachments(attachments)
{
    const qint64 bodyBytes = body.toUtf8().size();
    // The body's base64 lines: 76 characters and CR LF per 57 bytes.
    const qint64 encodedBody = (bodyBytes + blockBytes - 1) / blockBytes * 78;
    m_total = account.size() + recipient.size() + subject.size() + encodedBody + 571;
    for (const QString& path : attachments) {
        const QFileInfo info(path);
        // File lines end in two CR LF pairs, so 57 bytes take 80 characters and a file of 5700
        // bytes counts as 8000.
        m_total += info.size() * 80 / 57 + info.fileName().size() + 171;
    }
}

QByteArray MailMessage::base64Lines(const QByteArray& data)
{
    QByteArray out;
    out.reserve((data.size() + blockBytes - 1) / blockBytes * 78);
    for (int at = 0; at < data.size(); at += blockBytes)
        out += data.mid(at, blockBytes).toBase64() + "\r\n";
    return out;
}

QByteArray MailMessage::next()
{
    if (m_ended || m_fileFailed)
        return QByteArray();
    QByteArray piece;
    const QByteArray bound(boundary);
    if (!m_started) {
        m_started = true;
        piece += "To: " + m_recipient.toUtf8() + "\r\n";
        piece += "From: " + m_account.toUtf8() + "\r\n";
        piece += "Subject: " + encodedWord(m_subject) + "\r\n";
        piece += "MIME-Version: 1.0\r\n";
        piece += "Content-Type: multipart/mixed; boundary=" + bound + "\r\n\r\n";
        piece += "--" + bound + "\r\n";
        piece += "Content-Type: text/html; charset=\"utf-8\"\r\n";
        piece += "Content-Transfer-Encoding: base64\r\n\r\n";
        piece += base64Lines(m_body.toUtf8()) + "\r\n";
    } else if (m_attachments.isEmpty() && !m_file.isOpen()) {
        m_ended = true;
        return QByteArray();
    }

    if (!m_attachments.isEmpty() && !m_file.isOpen()) {
        // Attachments are taken from the back, so the last one in the list is sent first.
        m_path = m_attachments.takeLast();
        m_file.setFileName(m_path);
        // Only a plain file has an end to read to.
        if (!QFileInfo(m_path).isFile()) {
            fail(QFileInfo::exists(m_path) ? QStringLiteral("Not a regular file") : QStringLiteral("No such file"));
            return QByteArray();
        }
        if (!m_file.open(QIODevice::ReadOnly)) {
            fail(m_file.errorString());
            return QByteArray();
        }
        piece += "--" + bound + "\r\n";
        piece += "Content-Type: application/octet-stream\r\n";
        // Quoted: unquoted, the encoded word is no valid parameter value, and
        // mail readers that parse strictly lose the name.
        piece += "Content-Disposition: attachment; filename=\"" + encodedWord(QFileInfo(m_path).fileName()) +
                 "\";\r\n";
        piece += "Content-Transfer-Encoding: base64\r\n\r\n";
    }
    // After a read error the piece built so far is dropped, and the empty result stands for the
    // failure.
    if (m_file.isOpen() && !readFileBlocks(piece))
        return QByteArray();

    // Stuffing comes before the closing lines are added, because the lone dot that ends the mail
    // must not be doubled.
    QByteArray out = stuffed(piece);
    if (m_attachments.isEmpty() && !m_file.isOpen()) {
        out += "--" + bound + "--\r\n";
        out += "\r\n.\r\n";
        m_lineStart = true;
    }
    m_sent += out.size();
    return out;
}

bool MailMessage::readFileBlocks(QByteArray& piece)
{
    char block[blockBytes];
    for (int i = 0; i < blocksPerPiece; ++i) {
        const qint64 n = m_file.read(block, blockBytes);
        if (n < 0) {
            fail(m_file.errorString());
            return false;
        }
        // fromRawData only refers to the buffer, but toBase64 makes its own copy before the next
        // read overwrites it. An empty file reads 0 bytes, adds blank lines and is closed at once.
        piece += QByteArray::fromRawData(block, int(n)).toBase64() + "\r\n\r\n";
        if (m_file.atEnd()) {
            // The closed file is the sign for next() to open another attachment or to finish.
            m_file.close();
            break;
        }
    }
    return true;
}

void MailMessage::stop()
{
    m_file.close();
    m_attachments.clear();
    // Later calls of next() return an empty array without marking a file failure.
    m_ended = true;
}

void MailMessage::fail(const QString& error)
{
    m_fileFailed = true;
    m_fileError = error;
    m_failedPath = m_path;
    m_file.close();
}

QByteArray MailMessage::stuffed(const QByteArray& piece)
{
    QByteArray out;
    out.reserve(piece.size());
    for (char c : piece) {
        // Doubles a dot at the start of a line, as SMTP requires, so ".x" is sent as "..x".
        // m_lineStart outlives the call because a line may end in one piece and the dot open the
        // next.
        if (m_lineStart && c == '.')
            out += '.';
        out += c;
        m_lineStart = c == '\n';
    }
    return out;
}
