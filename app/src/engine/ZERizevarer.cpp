#include "engine/ZERizevarer.h"

#include <unistd.h>

#include <cstring>

#include <QFileInfo>

#include "engine/Engine.h"
#include "engine/EngineLog.h"
#include "engine/Utils.h"

namespace engine {

namespace {

constexpr char kMagic[] = "DLP-II 1.1\n";
constexpr quint32 kHeaderSize = 28;
constexpr qint64 kPiece = 4096;

void putUInt32(char* at, quint32 v)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
    }
}

// The bytes of a whole file; false when it cannot be read (a folder, a
// missing file).
bool readWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(path).isDir()) {
        return false;
    }
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError && bytes.size() == file.size();
}

} // namespace

ZERizevarer::ZERizevarer(Engine* engine, graph::ProcessCB callback, void* user, int from, int to)
    : m_engine(engine), m_callback(callback), m_user(user), m_from(from), m_to(to)
{
}

bool ZERizevarer::writeDlpHeader(QFile& file, quint32 smallSize, quint32 normalSize)
{
    char header[kHeaderSize];
    std::memset(header, 0, sizeof header);
    std::memcpy(header, kMagic, sizeof kMagic - 1);
    putUInt32(header + 16, kHeaderSize);
    putUInt32(header + 20, kHeaderSize + smallSize);
    putUInt32(header + 24, kHeaderSize + smallSize + normalSize);
    return file.write(header, kHeaderSize) == kHeaderSize;
}

qint64 ZERizevarer::writeThumb(QFile& file, const QString& path)
{
    if (path.isEmpty()) {
        return 0;
    }
    QByteArray bytes;
    if (!readWhole(path, bytes) || file.write(bytes) != bytes.size()) {
        return -1;
    }
    return bytes.size();
}

qint64 ZERizevarer::writeFile(QFile& file, const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || QFileInfo(path).isDir()) {
        return -1;
    }
    char piece[kPiece];
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(piece, kPiece);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        if (file.write(piece, n) != n) {
            return -1;
        }
        total += n;
    }
    return total;
}

bool ZERizevarer::pack(QFile& out, const QString& outputPath, const QString& engineOutput, const QString& smallThumb,
                       const QString& normalThumb)
{
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    if (outputPath.endsWith(QLatin1String(".svgx"), Qt::CaseInsensitive)) {
        // The header holds the sizes of what follows: the thumbnails are read
        // before it is written, so the two always agree.
        QByteArray small;
        QByteArray normal;
        if ((!smallThumb.isEmpty() && !readWhole(smallThumb, small)) ||
            (!normalThumb.isEmpty() && !readWhole(normalThumb, normal))) {
            return false;
        }
        if (quint64(small.size()) + quint64(normal.size()) + kHeaderSize > 0xffffffffu) {
            return false;
        }
        if (!writeDlpHeader(out, quint32(small.size()), quint32(normal.size())) ||
            out.write(small) != small.size() || out.write(normal) != normal.size()) {
            return false;
        }
    }
    if (writeFile(out, engineOutput) < 0 || !out.flush()) {
        return false;
    }
    // On disk before it takes the output's name.
    if (m_sync && ::fsync(out.handle()) != 0) {
        return false;
    }
    out.close();
    return out.error() == QFileDevice::NoError;
}

int ZERizevarer::convertGcode(const QString& outputPath, const QString& engineOutput, const QString& smallThumb,
                              const QString& normalThumb)
{
    Utils::calcPercent(0, m_callback, m_user, m_from, m_to);
    const QString tempPath = outputPath + QStringLiteral(".tmp");
    int result = 2;
    try {
        // A file left by an earlier, broken run must never become the output.
        QFile::remove(tempPath);
        QFile out(tempPath);
        if (!QFileInfo::exists(tempPath) && pack(out, outputPath, engineOutput, smallThumb, normalThumb)) {
            // A slice stopped while it was packed leaves no output.
            if (m_engine && m_engine->isTerminal()) {
                result = 1;
            } else if (QFile::rename(tempPath, outputPath)) {
                result = 0;
            }
        }
    } catch (...) {
        ENGINE_LOG("Unknown Exception!");
    }
    if (result != 0) {
        // Only what this run wrote goes; an existing output stays as it was.
        if (!QFileInfo(tempPath).isDir()) {
            QFile::remove(tempPath);
        }
    }
    Utils::calcPercent(100, m_callback, m_user, m_from, m_to);
    return result;
}

} // namespace engine
