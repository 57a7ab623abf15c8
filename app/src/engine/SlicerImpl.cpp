/*
 * Runs each slice on an engine of its own and looks up result texts in one table shared by the
 * process. A slice makes the engine, hands it the callback, user pointer and thumbnail source, and
 * only then publishes it under the mutex, so a stop from another thread finds it fully set up. The
 * engine stays there after its run, until the next slice replaces it.
 */
#include "engine/SlicerImpl.h"

#include <exception>

#include "engine/EngineLog.h"
#include "engine/ZREngine.h"

namespace engine {

SlicerImpl::SlicerImpl(ModelManagerSource source) : m_source(std::move(source))
{
    initErrorMap();
}

SlicerImpl::~SlicerImpl() = default;

std::map<int, QString>& SlicerImpl::errorMap()
{
    static std::map<int, QString> map;
    return map;
}

void SlicerImpl::initErrorMap()
{
    static std::once_flag once;
    // Shared by every slicer; filled once, so no slicer made later writes
    // it while another thread reads it.
    std::call_once(once, [] {
        std::map<int, QString>& map = errorMap();
        map[0] = QString();
        map[-1] = QStringLiteral("Unknown Fail");
        map[2] = QStringLiteral("Gcode Converter Fail");
        map[3] = QStringLiteral("File Operation Fail");
        map[4] = QStringLiteral("Process Operation Fail");
        map[5] = QStringLiteral("Parse Config File Fail");
    });
}

QString SlicerImpl::errorText(int code)
{
    // The static lookup can come before any slicer exists, so the table is filled from here as
    // well.
    initErrorMap();
    const std::map<int, QString>& map = errorMap();
    // find, unlike operator[], adds no entry for an unknown code, so concurrent lookups only read
    // the shared map.
    const auto it = map.find(code);
    return it == map.end() ? QString() : it->second;
}

QString SlicerImpl::getErrorString(int code)
{
    return errorText(code);
}

int SlicerImpl::slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                      const QImage* smallThumb, const QImage* normalThumb, graph::ProcessCB callback, void* user)
{
    std::unique_ptr<Engine> engine;
    try {
        engine = std::make_unique<ZREngine>(m_source);
    } catch (const std::exception& e) {
        ENGINE_LOG("%s", e.what());
        return -1;
    } catch (...) {
        ENGINE_LOG("Unknown Exception While Slicing!");
        return -1;
    }
    engine->setUserData(user);
    engine->setCallBack(callback);
    engine->setThumbnailSource(m_thumbnails);
    // Taken before the move below empties the local pointer. The run uses it outside the lock;
    // holding the lock for the whole slice would block stopSlice until there was nothing left to
    // stop.
    Engine* running = engine.get();
    std::unique_ptr<Engine> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::move(m_engine);
        m_engine = std::move(engine);
    }
    // Made and destroyed on this thread: an engine owns its process object.
    previous.reset();
    return running->slice(outputPath, models, profile, smallThumb, normalThumb);
}

int SlicerImpl::stopSlice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first slice there is nothing to stop. Between slices the request reaches the
    // finished engine, not the one the next slice makes.
    if (m_engine) {
        m_engine->terminal();
    }
    return 0;
}

} // namespace engine
