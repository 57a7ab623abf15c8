#pragma once

#include "back/IniScan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QSettings;
class QTemporaryFile;

// A settings-format (INI) file, or a reply in that format, read through
// IniScan: the toolkit's settings reader gets a private copy of the checked
// text, without the values it must not decode, so that no value can make
// it allocate without bound. For every such text the program reads.
class CheckedSettings {
public:
    // More than any settings file, profile, exchange file or reply holds;
    // a larger file is not read at all.
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // Reads the file; a missing or unreadable one reads as empty, as the
    // toolkit's reader takes it.
    explicit CheckedSettings(const QString& path, qint64 limit = maxBytes);
    // The text of a reply; name tells it in the log.
    CheckedSettings(const QByteArray& text, const QString& name);
    ~CheckedSettings();
    CheckedSettings(const CheckedSettings&) = delete;
    CheckedSettings& operator=(const CheckedSettings&) = delete;

    // The file was there and could be read (a text from memory always).
    bool readable() const { return m_readable; }
    // The file was larger than its limit (nothing of it is read).
    bool tooLarge() const { return m_tooLarge; }
    // Values taken out, in the order of the text.
    const QVector<IniScan::Damage>& damages() const { return m_damages; }
    // Neither too large nor damaged: the text is whole.
    bool whole() const { return !m_tooLarge && m_damages.isEmpty(); }
    // Why the text is not whole, naming its first damaged key:
    // 'the value of "history/recentFile" (line 3) cannot be read: a list
    // of 2147483647 items in 4 bytes'; empty when whole.
    QString problem() const;
    // One line per damaged value, or for a file too large:
    // "<what> <name>: <problem>; <outcome>".
    QStringList logLines(const char* what, const char* outcome) const;
    // Those lines on standard output.
    void log(const char* what, const char* outcome) const;

    // The checked text.
    const QByteArray& text() const { return m_text; }
    // The toolkit's settings on a private copy of the checked text (empty
    // for a file too large); writes go to that copy, whose path
    // QSettings::fileName tells. Made on first use.
    QSettings& settings();

private:
    void check(const QByteArray& raw);

    QString m_name;
    QByteArray m_text;
    QVector<IniScan::Damage> m_damages;
    bool m_readable = true;
    bool m_tooLarge = false;
    qint64 m_limit = maxBytes;
    std::unique_ptr<QTemporaryFile> m_copy;
    std::unique_ptr<QSettings> m_settings;
};
