#pragma once

#include <QElapsedTimer>

#include "engine/Caller.h"
#include "engine/ZRModel.h"

namespace engine {

// Runs the slicing engine: writes the configuration and the parameter file
// (the whole command line) and starts the engine with the parameter file's
// path as its only argument.
class ZRCaller : public Caller {
public:
    using Caller::start;

    // 0 once the engine runs; -1 when a file could not be written, a path
    // cannot be carried by the parameter file, or the engine did not start.
    // Throws what the configuration writer throws.
    int start(const QString& outputPath, const QString& paramPath, const ZRModels& models,
              const SliceProfile& profile, const QString& smallThumb, const QString& normalThumb);

    // Writes the profile's configuration to its configPath, then appends
    // the engine's command line to out. Every option is one token
    // --name="value"; the first token is the program's file name.
    void getDlpCommandParameter(QByteArray& out, const ZRModels& models, const QString& outputPath,
                                const QString& smallThumb, const QString& normalThumb);

    void beginParseProgress() override;
    void parseProgress(const QByteArray& line) override;

    // A path the parameter file cannot carry: it holds a double quote, a
    // '*' or a control character.
    static bool isUnsafePath(const QString& path);
    // The text as the engine can carry it between quotes: '"' becomes '\''
    // and control characters a blank.
    static QString quotable(const QString& text);

private:
    QElapsedTimer m_stageTimer;
};

} // namespace engine
