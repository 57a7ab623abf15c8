/*
 * Turns a slice's settings into one command line, stores that line in a parameter file and starts
 * the engine with the file's path as its argument. start runs the steps in order: keep the
 * profile, refuse unusable paths, write the file, launch. getDlpCommandParameter reads the kept
 * profile and also writes the configuration file the line refers to, so it relies on start having
 * set the profile. While the engine runs, parseProgress takes its output line by line.
 */
#include "engine/ZRCaller.h"

#include <memory>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zrslicer/config_parser.h>
#include <zrslicer/disk_file.h>

#include "engine/EngineLog.h"
#include "engine/Utils.h"

namespace engine {

namespace {

const char* typeWord(ZRModelType type)
{
    switch (type) {
    case ZR_MODEL_GENERAL: return "general";
    case ZR_MODEL_SUPPORT: return "post-support";
    case ZR_MODEL_SUPPORT_TIP: return "post-support-tip";
    case ZR_MODEL_SUPPORT_BOTTOM: return "post-support-bottom";
    case ZR_MODEL_HOLE: return "make-hole";
    default: return "general";
    }
}

const char* formatWord(ZRModelType type)
{
    // Depends on the order of the enum: any type numbered after ZR_MODEL_HOLE is announced as slc.
    return static_cast<int>(type) > ZR_MODEL_HOLE ? "slc" : "zrm";
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QByteArray pathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

// " --name=\"value\"": one token for the engine's splitter, whatever blanks
// the value holds.
void appendOption(QByteArray& out, const char* name, const QByteArray& value)
{
    out += " --";
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

} // namespace

// A quote would close the value that appendOption opens, and a star separates the fields of a
// model option. Blanks are allowed, as the quotes hold them together.
bool ZRCaller::isUnsafePath(const QString& path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('*') || isControl(c)) {
            return true;
        }
    }
    return false;
}

// For text that is shown or carried along, not opened as a path, so characters can be replaced
// instead of refused: Resin "A" becomes Resin 'A'.
QString ZRCaller::quotable(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('"')) {
            c = QLatin1Char('\'');
        } else if (isControl(c)) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

int ZRCaller::start(const QString& outputPath, const QString& paramPath, const ZRModels& models,
                    const SliceProfile& profile, const QString& smallThumb, const QString& normalThumb)
{
    // Kept before anything else, because getDlpCommandParameter takes the configuration, material
    // and holes from the member.
    m_profile = profile;
    qDebug().noquote() << "exe path:" << m_profile.exePath;
    qDebug().noquote() << "profile path:" << paramPath;

    // Every path on the command line lies in the temporary folder; one the
    // engine would split or cut is refused before anything is started.
    QStringList paths{m_profile.configPath, outputPath, smallThumb, normalThumb, paramPath};
    for (const ZRModel& model : models) {
        paths << model.file << model.name;
    }
    // Empty entries, such as a thumbnail that was not made, hold no characters and pass.
    for (const QString& path : paths) {
        if (isUnsafePath(path)) {
            ENGINE_LOG("temporary folder (%s) holds a '\"', '*' or control character the engine cannot be given",
                       QFileInfo(path).absolutePath().toUtf8().constData());
            return -1;
        }
    }

    // QSaveFile puts the data under the real name only at commit. A failed write makes commit fail
    // too, so the one check there covers both.
    QSaveFile file(paramPath);
    if (!file.open(QIODevice::WriteOnly)) {
        ENGINE_LOG("open file (%s) fail\n", paramPath.toUtf8().constData());
        return -1;
    }
    QByteArray line;
    getDlpCommandParameter(line, models, outputPath, smallThumb, normalThumb);
    file.write(line);
    if (!file.commit()) {
        ENGINE_LOG("write file (%s) fail\n", paramPath.toUtf8().constData());
        return -1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder goes in front so that it is searched first: "/opt/app" and "/usr/bin" give
    // "/opt/app:/usr/bin". Only the copy for the engine's process changes, not this program's
    // environment.
    environment.insert(QStringLiteral("PATH"), m_profile.appDir + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    return launch({paramPath}, environment);
}

void ZRCaller::getDlpCommandParameter(QByteArray& out, const ZRModels& models, const QString& outputPath,
                                      const QString& smallThumb, const QString& normalThumb)
{
    zrslicer::ConfigParser parser;
    // Saves to the same path the config option below names, so the settings are written before the
    // engine is launched.
    parser.save(std::make_shared<zrslicer::DiskFile>(Utils::toNativeStdFilePath(m_profile.configPath)),
                m_profile.config);

    // The engine skips the first token; its own path could hold anything.
    out += '"';
    out += quotable(QFileInfo(m_profile.exePath).fileName()).toUtf8();
    out += '"';
    appendOption(out, "config", pathBytes(m_profile.configPath));
    const QString material = quotable(m_profile.materialName);
    if (!material.isEmpty()) {
        appendOption(out, "material-name", material.toUtf8());
    }
    // Only a wts line names the thumbnails. For svg they are left out here; ZERizevarer puts them
    // in when it packs an svgx file.
    if (outputPath.endsWith(QLatin1String(".wts"), Qt::CaseInsensitive)) {
        if (!smallThumb.isEmpty()) {
            appendOption(out, "small-thumb", pathBytes(smallThumb));
        }
        if (!normalThumb.isEmpty()) {
            appendOption(out, "normal-thumb", pathBytes(normalThumb));
        }
        appendOption(out, "wts", pathBytes(outputPath));
    } else {
        appendOption(out, "svg", pathBytes(outputPath));
    }
    if (!m_profile.platHoles.empty()) {
        QString holes;
        for (const graph::PlatHole& hole : m_profile.platHoles) {
            // A hole at 10, -5.5 with radius 2 adds "10,-5.5,2;". Each hole ends in a semicolon,
            // the last one included.
            holes += QStringLiteral("%1,%2,%3;").arg(double(hole.x)).arg(double(hole.y)).arg(double(hole.radius));
        }
        appendOption(out, "plat-holes", holes.toUtf8());
    }
    for (const ZRModel& model : models) {
        if (model.file.isEmpty()) {
            continue;
        }
        // A hole model without a name gives file:/t/a.zrm*type:make-hole*format:zrm as its value,
        // which is why isUnsafePath refuses a star in a path.
        QByteArray value = "file:" + pathBytes(model.file);
        value += "*type:";
        value += typeWord(model.type);
        value += "*format:";
        value += formatWord(model.type);
        if (!model.name.isEmpty()) {
            value += "*name:" + pathBytes(model.name);
        }
        appendOption(out, "model", value);
    }
}

void ZRCaller::beginParseProgress()
{
    Caller::beginParseProgress();
    // Started with the parsing, so the first "finished" line has a starting point to measure from.
    m_stageTimer.start();
}

void ZRCaller::parseProgress(const QByteArray& raw)
{
    QByteArray line = raw;
    // Strips "\r\n" as well as a lone "\n", so a bare line end counts as empty and is skipped.
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        return;
    }
    if (line.startsWith("progress:")) {
        bool ok = false;
        // "progress: 0.42" stores 0.42. The text after the last colon counts, and anything that is
        // not a number sets the progress back to 0.
        const float value = line.split(':').last().trimmed().toFloat(&ok);
        m_progress = ok ? value : 0.0f;
    }
    // Tested on progress lines as well. The text before the word is logged with the milliseconds
    // since the previous such line; the restart keeps each stage's time separate instead of adding
    // them up.
    const int finished = line.indexOf("finished");
    if (finished >= 0) {
        qDebug().noquote() << QString::fromUtf8(line.left(finished)) + QLatin1Char(':') +
                                  QString::number(m_stageTimer.elapsed());
        m_stageTimer.restart();
    }
}

} // namespace engine
