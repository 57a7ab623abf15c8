/*
 * Turns the protocol object's failure record into one translated sentence. exchangeText tries the
 * most telling fact first: another program in control, then an unexpected reply, then the system's
 * error number, then the bare code. uploadText settles the cases peculiar to sending a file and
 * leaves the others to exchangeText. The sentences are only marked for translation where they are
 * defined and are looked up at each call, so they follow the language then in use.
 */
#include "back/ComCause.h"

#include "back/TextMgr.h"

#include <QCoreApplication>

#include <cerrno>

namespace {

// The causes' texts; lupdate finds them here for the translation files.
const char* const kRefused = QT_TRANSLATE_NOOP("com", "Nothing listens at that address and port.");
const char* const kUnreachable = QT_TRANSLATE_NOOP("com", "That address cannot be reached from this computer.");
const char* const kNoAnswer = QT_TRANSLATE_NOOP("com", "No answer from that address within the time limit.");
const char* const kNoReply = QT_TRANSLATE_NOOP("com", "The printer did not answer %1 within the time limit.");
const char* const kOccupied = QT_TRANSLATE_NOOP("com", "The printer is controlled by another program (%1).");
const char* const kUnexpected = QT_TRANSLATE_NOOP("com", "The printer answered %1 unexpectedly: \"%2\".");
const char* const kEmptyLine = QT_TRANSLATE_NOOP("com", "The printer answered %1 with an empty line.");
const char* const kClosed = QT_TRANSLATE_NOOP("com", "The printer closed the connection during %1.");
const char* const kLost = QT_TRANSLATE_NOOP("com", "The connection to the printer was lost.");
const char* const kTooLong = QT_TRANSLATE_NOOP("com", "The printer's answer to %1 is too long.");
const char* const kUnknownModel =
    QT_TRANSLATE_NOOP("com", "The printer reports the model \"%1\", which this program does not know.");
const char* const kDataStalled =
    QT_TRANSLATE_NOOP("com", "The printer stopped taking the file's data within the time limit.");
const char* const kDataLost = QT_TRANSLATE_NOOP("com", "The connection was lost while the file was sent.");
const char* const kFileUnreadable = QT_TRANSLATE_NOOP("com", "The print file cannot be read.");
const char* const kOther = QT_TRANSLATE_NOOP("com", "The printer connection failed (%1).");

QString tr(const char* text) { return QCoreApplication::translate("com", text); }

// What the printer sent, as it can be shown: control bytes as "?".
QString shown(const std::string& reply)
{
    QString text = QString::fromUtf8(reply.data(), int(reply.size()));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

QString codeText(int code)
{
    // error_str may give null for a code; the number itself is shown then, so the message still
    // names something.
    const char* text = com::Com::error_str(code);
    return text ? QString::fromLatin1(text) : QString::number(code);
}

} // namespace

namespace ComCause {

QString exchangeText(const com::failure_info& f)
{
    const QString command = QString::fromStdString(f.command);
    if (f.code == com::COM_OCCUPIED)
        return tr(kOccupied).arg(tryTs(146, "Occupied"));
    // Command and reply go into the text in one arg() call: chained calls would take a "%1" or
    // "%2" inside the printer's reply for a placeholder.
    if (f.unexpected && !command.isEmpty())
        return f.reply.empty() ? tr(kEmptyLine).arg(command) : tr(kUnexpected).arg(command, shown(f.reply));
    // With no command to name, the system's error number says the most about the cause. A number
    // not listed, zero included, falls through to the protocol code below.
    if (command.isEmpty()) {
        switch (f.os_error) {
        case ECONNREFUSED:
            return tr(kRefused);
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EADDRNOTAVAIL:
        case EINVAL:
            return tr(kUnreachable);
        case ETIMEDOUT:
            return tr(kNoAnswer);
        default:
            break;
        }
    }
    switch (f.code) {
    case com::COM_TIMEOUT:
        return command.isEmpty() ? tr(kNoAnswer) : tr(kNoReply).arg(command);
    case com::COM_DISCONNECTED:
        return command.isEmpty() ? tr(kLost) : tr(kClosed).arg(command);
    case com::COM_OVERFLOW:
        // Without a command the sentence would have a gap, so an overflow then ends in the general
        // text with its code.
        if (!command.isEmpty())
            return tr(kTooLong).arg(command);
        break;
    default:
        break;
    }
    return tr(kOther).arg(codeText(f.code));
}

QString connectText(const com::failure_info& f) { return exchangeText(f); }

QString unknownModelText(const QString& machineType) { return tr(kUnknownModel).arg(machineType); }

QString uploadText(const com::failure_info& f)
{
    // These two codes name their cause by themselves, so they are settled before asking whether a
    // command was under way.
    switch (f.code) {
    case com::COM_NO_SPACE:
        return tryTs(357, "Printer's TF card is out of space.");
    case com::COM_FILE:
        return tr(kFileUnreadable);
    default:
        break;
    }
    // The data of the file travel outside any command.
    if (f.command.empty() && !f.unexpected) {
        if (f.code == com::COM_TIMEOUT)
            return tr(kDataStalled);
        // Any remaining code counts as a lost connection here, whatever the system's error number
        // says.
        return tr(kDataLost);
    }
    return exchangeText(f);
}

} // namespace ComCause
