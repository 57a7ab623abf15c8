/*
 * Stateless helpers for paths, text, streams, progress values and the print figures of tool-path
 * files. The figures are written by patching the file's header in place, but read back through the
 * shared model manager, so only reading depends on the scene factory.
 */
#include "engine/Utils.h"

#include <cstdint>

#include <QDir>
#include <QFile>

#include "engine/ModelManagerSource.h"

namespace engine {

namespace {

constexpr qint64 kGxHeaderSize = 58;

// Stores the lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
void putInt32(char* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
    }
}

} // namespace

std::string Utils::toNativeStdFilePath(const QString& path)
{
    // Linux file systems keep names as given: a decomposed name would be
    // another file than the one the scene and the engine open.
    const QByteArray bytes = QFile::encodeName(QDir::toNativeSeparators(path));
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes.toStdString() : std::string(bytes.constData(), static_cast<size_t>(nul));
}

void Utils::calcPercent(int percent, graph::ProcessCB callback, void* user, int from, int to)
{
    if (!callback || from == to) {
        return;
    }
    // With 10 to 30 as the range, 50 percent gives 10 + 20 * 0.5 = 20. The percentage is not
    // clamped, so one above 100 reports beyond the range.
    const float value = static_cast<float>(from) + static_cast<float>(to - from) * (static_cast<float>(percent) * 0.01f);
    callback(static_cast<int>(value), user);
}

int Utils::updatePrintTimeAndMaterial(const QString& path, float time, float firstMaterial, float secondMaterial)
{
    QFile file(path);
    // ExistingOnly keeps a wrong path from creating an empty file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return -1;
    }
    QByteArray header = file.read(kGxHeaderSize);
    if (header.size() != kGxHeaderSize) {
        return -1;
    }
    // 1.5 minutes are stored as 90 and an amount of 2.25 as 2250; the casts drop any fraction
    // left.
    putInt32(header.data() + 28, static_cast<int32_t>(time * 60.0f));
    putInt32(header.data() + 32, static_cast<int32_t>(firstMaterial * 1000.0f));
    putInt32(header.data() + 36, static_cast<int32_t>(secondMaterial * 1000.0f));
    // Reading moved the position to 58, so it goes back to the start before the whole header is
    // written over itself. The flush brings out a write error that buffering would otherwise hide
    // until the file closes.
    if (!file.seek(0) || file.write(header) != kGxHeaderSize || !file.flush()) {
        return -1;
    }
    return 0;
}

int Utils::getPrintTimeAndMaterial(const QString& path, float& time, float& firstMaterial, float& secondMaterial)
{
    time = firstMaterial = secondMaterial = 0.0f;
    graph::ModelManager* manager = nullptr;
    try {
        manager = defaultModelManager();
    } catch (...) {
        return -1;
    }
    return manager->getPrintTimeAndMaterial(path, time, firstMaterial, secondMaterial);
}

bool Utils::openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write)
{
    if (stream.is_open()) {
        stream.close();
    }
    std::ios_base::openmode mode = write ? std::ios_base::out : std::ios_base::in;
    if (binary) {
        mode |= std::ios_base::binary;
    }
    // Opened with out alone, an existing file is emptied and a missing one created; with in alone,
    // a missing file fails.
    stream.open(path, mode);
    return stream.is_open();
}

std::wstring Utils::utf8ToWStr(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdWString();
}

} // namespace engine
