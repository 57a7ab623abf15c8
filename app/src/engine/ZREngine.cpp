/*
 * Slices a scene through a separate engine process and packs the result into the requested file.
 * slice drives the run: beginSlice writes the temporary files and starts the engine, monitorSlice
 * polls it until it ends, and endSlice converts its output and deletes the temporary files. The
 * member paths set by processTempFile and the list m_models tie the steps together, so the paths
 * must be set before anything is saved. Helpers report failure by throwing Exception, whose code
 * slice returns.
 */
#include "engine/ZREngine.h"

#include <cmath>
#include <cstring>
#include <exception>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QSaveFile>
#include <QThread>

#include <zrmesh/SaveFile.h>

#include "engine/EngineLog.h"
#include "engine/Exception.h"
#include "engine/Singleton.h"
#include "engine/TempFileMgr.h"
#include "engine/ZERizevarer.h"

namespace engine {

namespace {

TempFileMgr* tempFiles()
{
    return Singleton<TempFileMgr>::getInstance();
}

QString tempFile(const QString& base, const char* suffix)
{
    return tempFiles()->getTempFile(base) + QLatin1String(suffix);
}

// The code ends up as the return value of slice, which catches the exception.
[[noreturn]] void fail(int code, const char* message)
{
    throw Exception{code, message};
}

bool isWts(const QString& outputPath)
{
    return outputPath.endsWith(QLatin1String(".wts"), Qt::CaseInsensitive);
}

// The engine's fraction as a number from 0 to 1, whatever a line said.
float boundedFraction(float p)
{
    // 1.7 becomes 1, -0.2 becomes 0 and NaN becomes 0, so the percentage computed in monitorSlice
    // stays within from..to and can be cast to int.
    return std::isnan(p) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, p));
}

// Lowest byte first, whatever the machine's own order: 258 is written as 02 01 00 00. The shifts
// work on the unsigned copy, so negative values keep their two's complement bits.
void appendInt32(QByteArray& out, qint32 value)
{
    const quint32 v = static_cast<quint32>(value);
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xffu);
    }
}

// Writes the bit pattern, not a rounded number: 1.0f goes out as 00 00 80 3F. memcpy is the way to
// read those bits without breaking the aliasing rules.
void appendFloat(QByteArray& out, float value)
{
    qint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendInt32(out, bits);
}

} // namespace

ZREngine::ZREngine(ModelManagerSource source) : Engine(std::move(source)), m_caller(std::make_unique<ZRCaller>()) {}

ZREngine::~ZREngine() = default;

// Returns 0 when the output is packed, 1 when the slice was stopped, and otherwise the code of the
// exception or -1. No exception leaves this method.
int ZREngine::slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                    const QImage* smallThumb, const QImage* normalThumb)
{
    // Must come before beginSlice, which tests the stop flag itself: a flag left from an earlier
    // stopped slice would end this one there.
    clearTerminal();
    try {
        beginSlice(outputPath, models, profile, smallThumb, normalThumb);
        // A stop that came as the engine ended still stops: its output is
        // not packed.
        if (!monitorSlice(1, 99) || isTerminal()) {
            removePendingOutput();
            ENGINE_LOG("monitorslice fail");
            return 1;
        }
        // Asked only after monitorSlice has seen the process end; the end of polling alone does
        // not tell success from a crash.
        if (!m_caller->isNormalExit()) {
            removePendingOutput();
            ENGINE_LOG("unnormal exit");
            return -1;
        }
        // The last poll may have seen a fraction below 1, so the engine's share of the progress is
        // completed here.
        report(99);
        // Drawn while the engine ran; packed with its output.
        if (m_thumbnails && !isWts(outputPath) && (!takeThumbnails() || isTerminal())) {
            ENGINE_LOG("monitorslice fail");
            return 1;
        }
        // Only 0 and 1 can come back, as endSlice throws for other results.
        if (endSlice(outputPath, profile, 99, 100) == 1) {
            ENGINE_LOG("monitorslice fail");
            return 1;
        }
        report(100);
        return 0;
    } catch (const Exception& e) {
        // Codes from the helpers pass through unchanged, for example 3 for a temporary file that
        // could not be written and 4 for an engine that did not start.
        ENGINE_LOG("%s", e.message.c_str());
        return e.code;
    } catch (const std::exception& e) {
        ENGINE_LOG("%s", e.what());
    } catch (...) {
        ENGINE_LOG("Unknown Exception While Slicing!");
    }
    return -1;
}

// isRunning both answers whether the engine lives and updates p. With from 1 and to 99, a fraction
// of 0.5 gives 0.5 * 98 + 1 = 50 percent.
bool ZREngine::monitorSlice(int from, int to)
{
    float p = 0.0f;
    int last = 0;
    while (m_caller->isRunning(p)) {
        if (isTerminal()) {
            // The engine is ended before its partial files are removed, since a live one could go
            // on writing them.
            m_caller->terminal();
            removePendingOutput();
            return false;
        }
        if (callBack()) {
            // Never lower than what was reported; a fraction just past the
            // last whole percent reports that percent again.
            const float x = boundedFraction(p) * static_cast<float>(to - from) + static_cast<float>(from);
            if (x > static_cast<float>(last)) {
                last = static_cast<int>(x);
                report(last);
            }
        }
        // Gives up the processor between polls; without it the loop would keep a core busy for the
        // whole slice.
        QThread::msleep(1);
    }
    return true;
}

// Returns only when the engine runs; each failure or stop leaves by an exception. The temporary
// folder has to be set first because the file names made in processTempFile come from it.
void ZREngine::beginSlice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                          const QImage* smallThumb, const QImage* normalThumb)
{
    // The saving methods below use the manager without testing it again.
    if (!m_modelManager) {
        fail(-1, "Fail To Create Model Manager!");
    }
    if (profile.tempDir.isEmpty() || !tempFiles()->setPath(profile.tempDir)) {
        ENGINE_LOG("Fail To Create Temporary Folder (%s)!", profile.tempDir.toUtf8().constData());
        fail(3, "Fail To Create Temporary Folder!");
    }
    processTempFile(outputPath);
    saveTempModel(models, profile);
    // Writing the models of a big scene takes a while: a stop asked for
    // meanwhile starts no engine.
    if (isTerminal()) {
        throw Exception{1, "monitorslice fail"};
    }

    // The caller writes the configuration to configPath, so a copy of the constant profile is
    // pointed at this slice's temporary file.
    SliceProfile copy = profile;
    copy.configPath = m_configFile;
    // A wts output embeds the thumbnails while the engine runs: they are on
    // disk before it starts. Any other output takes them when it is packed.
    if (!m_thumbnails) {
        saveThumb(smallThumb, m_smallThumb);
        saveThumb(normalThumb, m_normalThumb);
    } else if (isWts(outputPath) && !takeThumbnails()) {
        // False means the slice is to stop, hence code 1, the same value slice returns for a stop
        // seen while polling.
        throw Exception{1, "monitorslice fail"};
    }
    // endSlice, which normally deletes the temporary files, is not reached after a failed start,
    // so they are deleted here.
    if (m_caller->start(m_engineOutput, m_paramFile, m_models, copy, m_smallThumb, m_normalThumb) != 0) {
        removeTempFile();
        fail(4, "zrslicer Caller Start Fail!");
    }
}

// Both folders are made absolute and cleaned before they are compared, so different spellings
// match: an output in /t/b/../a and a tempDir of /t/a/ both become /t/a, and the sync is turned
// off.
int ZREngine::endSlice(const QString& outputPath, const SliceProfile& profile, int from, int to)
{
    ZERizevarer converter(this, callBack(), userData(), from, to);
    // A slice file in the program's temporary folder is previewed and sent
    // by this run only, and a new slice writes it anew: a sync to disk would
    // only make it outlive a crash of the system.
    converter.setSyncToDisk(profile.tempDir.isEmpty() ||
                            QDir::cleanPath(QFileInfo(outputPath).absolutePath()) !=
                                QDir::cleanPath(QDir(profile.tempDir).absolutePath()));
    const int result = converter.convertGcode(outputPath, m_engineOutput, m_smallThumb, m_normalThumb);
    // Done before the result is judged, so a stopped or failed conversion clears the temporary
    // files as well.
    removeTempFile();
    if (result != 0 && result != 1) {
        fail(2, "ZERizevarer Fail!");
    }
    return result;
}

// Chooses the paths for the whole run. The thumbnail suffix matters beyond the name: saveThumb
// picks the image format from it.
void ZREngine::processTempFile(const QString& outputPath)
{
    tempFiles()->removeTempFiles(QStringLiteral("ZRTemp"));
    const bool wts = isWts(outputPath);
    m_engineOutput = tempFile(QStringLiteral("ZRTemp"), wts ? ".wts" : ".svg");
    m_smallThumb = tempFile(QStringLiteral("ZRTempThumb0"), wts ? ".png" : ".bmp");
    m_normalThumb = tempFile(QStringLiteral("ZRTempThumb1"), wts ? ".png" : ".bmp");
    m_configFile = tempFile(QStringLiteral("ZRTempConf"), ".cfg");
    m_paramFile = tempFile(QStringLiteral("ZRTempParam"), ".cfg");
    // The output of an earlier, stopped slice must never pass for this one's.
    QFile::remove(m_engineOutput);
}

// Fills m_models in a fixed order: contour models as they are met, meshes of extruder 0, meshes of
// extruder 1, supports, then holes. Null models are skipped in the loop.
void ZREngine::saveTempModel(const graph::ModelPtrs& models, const SliceProfile& profile)
{
    // Only the engine reads these, and every slice writes them anew: a crash
    // loses nothing worth a sync to disk.
    const zrmesh::SaveFile::NoSync noSync;
    // The list still holds the previous slice's records, whose files must not be handed to this
    // engine run.
    m_models.clear();
    const zrslicer::config_raft_name_t& raftName = profile.config.raftName;
    graph::ModelPtrs meshes[2];
    int contours[2] = {0, 0};
    for (const graph::ModelPtr& model : models) {
        if (!model) {
            continue;
        }
        // Only 1 selects extruder 1; any other value falls back to 0, which keeps the index within
        // the two-element arrays.
        const int extruder = m_modelManager->getMeshExtruder(model) == 1 ? 1 : 0;
        if (m_modelManager->getModelType(model) == 1) {
            // Contour models are numbered per extruder, so two on extruder 0 and one on extruder 1
            // get 0, 1 and 0.
            saveContourModel(model, extruder, contours[extruder]++, raftName);
        } else {
            meshes[extruder].push_back(model);
        }
    }
    saveTempModel(meshes[0], 0, ZR_MODEL_GENERAL, raftName);
    saveTempModel(meshes[1], 1, ZR_MODEL_GENERAL, raftName);
    // 0 writes no supports at all, 3 puts them on extruder 1 and any other value on extruder 0.
    if (profile.supportExtruder != 0) {
        saveSupports(models, profile.supportExtruder == 3 ? 1 : 0);
    }
    saveHoles(models);
}

// Each model gets a file of its own, numbered by its place in the list: the first one on extruder
// 1 uses the base ZRTemp0_1. The return value is always 0, as failures throw.
int ZREngine::saveTempModel(const graph::ModelPtrs& models, int extruder, ZRModelType type,
                            const zrslicer::config_raft_name_t& raftName)
{
    for (size_t n = 0; n < models.size(); ++n) {
        ZRModel record;
        record.file = tempFile(QStringLiteral("ZRTemp%1_%2").arg(n).arg(extruder), ".zrm");
        if (m_modelManager->saveMesh(record.file, {models[n]}, false, true, nullptr, nullptr) != 0) {
            fail(3, "Fail To Save Right Extruder Mesh!\n");
        }
        record.name = labelOutline(models[n], QStringLiteral("ZRTempNamePoly%1_%2").arg(n).arg(extruder), raftName);
        record.type = type;
        record.extruder = extruder;
        m_models.push_back(record);
    }
    return 0;
}

// The second contour model of extruder 1 uses the bases ZRTempSlcL1 and ZRTempNamePolyL1. The
// letter keeps its label apart from those of ordinary meshes, which have an underscore, as in
// ZRTempNamePoly1_1.
void ZREngine::saveContourModel(const graph::ModelPtr& model, int extruder, int index,
                                const zrslicer::config_raft_name_t& raftName)
{
    const QChar side = extruder == 1 ? QLatin1Char('L') : QLatin1Char('R');
    ZRModel record;
    record.file = tempFile(QStringLiteral("ZRTempSlc%1%2").arg(side).arg(index), ".slc");
    if (m_modelManager->saveSlc(record.file, model, nullptr, nullptr) != 0) {
        fail(3, "Fail to save slc support\n");
    }
    record.name = labelOutline(model, QStringLiteral("ZRTempNamePoly%1%2").arg(side).arg(index), raftName);
    record.type = ZR_MODEL_SLC;
    record.extruder = extruder;
    m_models.push_back(record);
}

// Returns an empty path when raft names are off; removeTempFile skips such paths.
QString ZREngine::labelOutline(const graph::ModelPtr& model, const QString& name,
                               const zrslicer::config_raft_name_t& raftName)
{
    if (!raftName.enable) {
        return QString();
    }
    QString text;
    bool picked = false;
    // Only the text is used; picked is there because the call fills it too.
    m_modelManager->getModelInfo(model, text, picked);
    const QString path = tempFile(name, ".name");
    // An outline that could not be written is named all the same: the engine
    // then refuses the slice instead of printing it without its label.
    saveNamePoly(text, path);
    return path;
}

// Writes up to three files for the supports of all models together. index serves both as the
// number in the file names and as the extruder of the records.
void ZREngine::saveSupports(const graph::ModelPtrs& models, int index)
{
    bool anyPart = false;
    for (const graph::ModelPtr& model : models) {
        int tips = 0;
        int bottomTips = 0;
        int others = 0;
        m_modelManager->getSupportPartCount(tips, bottomTips, others, model);
        if (tips + bottomTips + others > 0) {
            anyPart = true;
            break;
        }
    }
    if (!anyPart) {
        return;
    }
    // The order must match the first three arguments of saveSupport, since a path and its type are
    // paired by position.
    const struct {
        const char* base;
        ZRModelType type;
    } kinds[] = {{"ZRTempSup%1", ZR_MODEL_SUPPORT},
                 {"ZRTempSupTip%1", ZR_MODEL_SUPPORT_TIP},
                 {"ZRTempSupBTip%1", ZR_MODEL_SUPPORT_BOTTOM}};
    QString paths[3];
    for (int k = 0; k < 3; ++k) {
        paths[k] = tempFile(QString::fromLatin1(kinds[k].base).arg(index), ".zrm");
        // Only what this slice writes may be handed on.
        QFile::remove(paths[k]);
    }
    // Every kind gets a path: the writer sorts pieces by its own rule and
    // writes no file for a kind without pieces (a raft without a mesh).
    if (m_modelManager->saveSupport(paths[0], paths[1], paths[2], models, true, nullptr, nullptr) != 0) {
        fail(3, "Fail To Save Right Extruder Support Mesh!\n");
    }
    for (int k = 0; k < 3; ++k) {
        // Because old files were removed above, a file found here was written by this slice.
        // Supports carry no label, so the name stays empty.
        if (QFileInfo::exists(paths[k])) {
            m_models.push_back({paths[k], QString(), kinds[k].type, index});
        }
    }
}

// The holes of all models share one file, recorded under extruder 0. Without any hole, no file and
// no record are made.
void ZREngine::saveHoles(const graph::ModelPtrs& models)
{
    bool anyHole = false;
    for (const graph::ModelPtr& model : models) {
        if (m_modelManager->getHoleCount(model) > 0) {
            anyHole = true;
            break;
        }
    }
    if (!anyHole) {
        return;
    }
    const QString path = tempFile(QStringLiteral("ZRTempHole"), ".zrm");
    if (m_modelManager->saveHole(path, models, true, nullptr, nullptr) != 0) {
        fail(3, "Fail to save hole mesh!\n");
    }
    m_models.push_back({path, QString(), ZR_MODEL_HOLE, 0});
}

// Both callers test that m_thumbnails is set before they come here. Null images are no error:
// saveThumb then empties the path.
bool ZREngine::takeThumbnails()
{
    QImage small;
    QImage normal;
    if (!m_thumbnails(small, normal)) {
        return false;
    }
    saveThumb(&small, m_smallThumb);
    saveThumb(&normal, m_normalThumb);
    return true;
}

// The path is changed in place, so a missing image also drops out of the later conversion and
// cleanup.
void ZREngine::saveThumb(const QImage* image, QString& path)
{
    if (!image || image->isNull()) {
        path.clear();
        return;
    }
    // The image is saved to a device, which has no file name Qt could take the format from, so it
    // is named here.
    const char* format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "BMP";
    QSaveFile file(path);
    // QSaveFile puts the file under its final name only on commit, so a failed save leaves no
    // half-written image there.
    if (!file.open(QIODevice::WriteOnly) || !image->save(&file, format) || !file.commit()) {
        ENGINE_LOG("Fail To Save Thumbnail (%s)!", path.toUtf8().constData());
        fail(3, "Fail To Save Thumbnail!");
    }
}

// m_models keeps its records afterwards, so tempModels still lists the names of files that are
// gone until the next slice clears it.
bool ZREngine::removeTempFile()
{
    bool removed = true;
    auto remove = [&removed](const QString& path) {
        // Empty paths are normal here: a model without a label or a thumbnail without an image.
        if (!path.isEmpty()) {
            removed = QFile::remove(path);
        }
    };
    for (const ZRModel& model : m_models) {
        remove(model.file);
        remove(model.name);
    }
    remove(m_engineOutput);
    remove(m_smallThumb);
    remove(m_normalThumb);
    remove(m_configFile);
    remove(m_paramFile);
    return removed;
}

void ZREngine::removePendingOutput()
{
    const qint64 pid = m_caller->processId();
    if (pid == 0 || m_engineOutput.isEmpty()) {
        return;
    }
    const QFileInfo output(m_engineOutput);
    const QDir folder = output.absoluteDir();
    // For process 42 and ZRTemp.svg the pattern is ZRTemp.svg.42-*.part, so partial files of other
    // processes do not match. arg works on the literal alone, so a percent sign in the file name
    // is left as it is.
    const QString pattern = output.fileName() + QStringLiteral(".%1-*.part").arg(pid);
    for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(folder.filePath(name));
    }
}

// The file holds a 24-byte header (8 bytes of name, 8 zeros, the font height, the character
// count), then for each character its advance, its polygon count and, per polygon, a point count
// with x and y pairs. An empty text gives the header alone.
bool ZREngine::saveNamePoly(const QString& text, const QString& path)
{
    // Fonts need the application's font database.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ENGINE_LOG("No font for the label outline (%s)", path.toUtf8().constData());
        return false;
    }
    QFont font = QGuiApplication::font();
    // A size in pixels, unlike one in points, does not depend on the screen's resolution.
    font.setPixelSize(256);
    const QFontMetrics metrics(font);

    QByteArray data("name1.0", 8); // with its NUL
    data.append(8, '\0');
    appendFloat(data, static_cast<float>(metrics.height()));
    // Must equal the number of passes of the loop below, as both count the UTF-16 units of the
    // text.
    appendInt32(data, text.size());
    for (int i = 0; i < text.size(); ++i) {
        QPainterPath glyph;
        // Each character is drawn from the origin, not at its place in the text, so a reader needs
        // the advances to line them up. The y axis points down: parts above the baseline have
        // negative y.
        glyph.addText(0, 0, font, QString(text.at(i)));
        const QList<QPolygonF> polygons = glyph.toSubpathPolygons(QTransform());
        // The advance of the character as shaped within the whole text, which
        // only this deprecated call gives.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        appendFloat(data, static_cast<float>(metrics.charWidth(text, i)));
        QT_WARNING_POP
        appendInt32(data, polygons.size());
        for (const QPolygonF& polygon : polygons) {
            appendInt32(data, polygon.size());
            for (const QPointF& point : polygon) {
                appendFloat(data, static_cast<float>(point.x()));
                appendFloat(data, static_cast<float>(point.y()));
            }
        }
    }

    QSaveFile file(path);
    // A short write counts as a failure too, and without the commit nothing appears under path.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        ENGINE_LOG("open file (%s) fail", path.toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace engine
