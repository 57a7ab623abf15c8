/*
 * Both constructors reduce their input to a kept text and a list of damages through check(), and
 * the reports are built from those. An input over the limit returns before check(), so its text
 * and damages stay empty and only m_tooLarge tells it from an empty file. settings() writes the
 * kept text to a temporary file the first time it is called and opens the toolkit's reader on that
 * path.
 */
#include "back/CheckedSettings.h"

#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>

CheckedSettings::CheckedSettings(const QString& path, qint64 limit) : m_name(path), m_limit(limit)
{
    QFile file(path);
    QByteArray raw;
    // Read by count, not by the size the file claims: a device or a file
    // growing meanwhile says nothing true about it.
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than allowed is asked for, which tells a full file from a larger one: with
        // the default limit 16777216 bytes pass and 16777217 are refused.
        raw = file.read(limit + 1);
        if (raw.size() > limit) {
            m_tooLarge = true;
            return;
        }
        if (file.error() != QFileDevice::NoError) {
            m_readable = false;
            // A read that broke off may have left the front part of the file; it is dropped so
            // that a cut text is not taken for the whole.
            raw.clear();
        }
    } else {
        m_readable = false;
    }
    check(raw);
}

CheckedSettings::CheckedSettings(const QByteArray& text, const QString& name) : m_name(name)
{
    if (text.size() > m_limit) {
        m_tooLarge = true;
        return;
    }
    check(text);
}

// Defined here because the unique_ptr members need the complete types. m_settings is declared
// after m_copy and so goes first, while the file it writes to still exists.
CheckedSettings::~CheckedSettings() = default;

void CheckedSettings::check(const QByteArray& raw)
{
    IniScan::Result r = IniScan::scan(raw);
    m_text = std::move(r.text);
    m_damages = std::move(r.damages);
}

QString CheckedSettings::problem() const
{
    if (m_tooLarge)
        return QStringLiteral("larger than %1 bytes, more than any such file holds").arg(m_limit);
    if (m_damages.isEmpty())
        return QString();
    const IniScan::Damage& d = m_damages.first();
    return QStringLiteral("the value of \"%1\" (line %2) cannot be read: %3").arg(d.key).arg(d.line).arg(d.why);
}

QStringList CheckedSettings::logLines(const char* what, const char* outcome) const
{
    QStringList lines;
    const QString head = QString::fromLocal8Bit(what) + ' ' + m_name + ": ";
    const QString tail = "; " + QString::fromLocal8Bit(outcome);
    if (m_tooLarge)
        lines << head + problem() + tail;
    for (const IniScan::Damage& d : m_damages)
        lines << head + QStringLiteral("the value of \"%1\" (line %2) cannot be read: %3").arg(d.key).arg(d.line).arg(d.why) +
                     tail;
    return lines;
}

void CheckedSettings::log(const char* what, const char* outcome) const
{
    const QStringList lines = logLines(what, outcome);
    for (const QString& line : lines)
        std::printf("%s\n", line.toLocal8Bit().constData());
    if (!lines.isEmpty())
        std::fflush(stdout);
}

QSettings& CheckedSettings::settings()
{
    if (m_settings)
        return *m_settings;
    const QString dir = Singleton<PathMgr>::instance()->tempDir();
    m_copy = std::make_unique<QTemporaryFile>(Utils::joinPath(dir.isEmpty() ? QDir::tempPath() : dir, "settings-XXXXXX"));
    QString path;
    // The flush matters: QSettings opens the file by its name and would miss bytes still in this
    // object's buffer.
    if (m_copy->open() && m_copy->write(m_text) == m_text.size() && m_copy->flush())
        path = m_copy->fileName();
    // Without its copy (an empty path) the reader reads nothing and every
    // value keeps its default.
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return *m_settings;
}
