#pragma once

#include <QFile>
#include <QString>

#include "graph/ProcessCB.h"

namespace engine {

class Engine;

// Packs the engine's SVG layer file and the two thumbnails into the svgx
// slice file, or copies the engine's output unchanged for any other output
// kind. The output appears only complete: everything goes to
// "<output>.tmp" first, which is renamed to the output when whole.
//
// svgx: "DLP-II 1.1\n" and five NULs; three little-endian 32-bit offsets
// (small thumbnail, always 28; normal thumbnail; SVG); the small thumbnail,
// the normal thumbnail and the SVG, each byte for byte.
class ZERizevarer {
public:
    ZERizevarer(Engine* engine, graph::ProcessCB callback, void* user, int from, int to);

    // 0 on success; 1 when the engine was stopped before the output took
    // its name (nothing is left); 2 when anything could not be read or
    // written, or the output already exists (which is left as it was).
    int convertGcode(const QString& outputPath, const QString& engineOutput, const QString& smallThumb,
                     const QString& normalThumb);
    // Whether the output is synced to disk before it takes its name (so it
    // survives a crash of the system); on unless told.
    void setSyncToDisk(bool sync) { m_sync = sync; }

    // The 28-byte header for thumbnails of the given sizes; false when
    // not all of it was written.
    static bool writeDlpHeader(QFile& file, quint32 smallSize, quint32 normalSize);
    // The whole file at the path (nothing for an empty path); the bytes
    // written, -1 when it could not be read or written whole.
    static qint64 writeThumb(QFile& file, const QString& path);
    // Copies the file at the path in 4096-byte pieces; the bytes written,
    // -1 on a failed read or write.
    static qint64 writeFile(QFile& file, const QString& path);

private:
    bool pack(QFile& out, const QString& outputPath, const QString& engineOutput, const QString& smallThumb,
              const QString& normalThumb);

    Engine* m_engine;
    graph::ProcessCB m_callback;
    void* m_user;
    int m_from;
    int m_to;
    bool m_sync = true;
};

} // namespace engine
