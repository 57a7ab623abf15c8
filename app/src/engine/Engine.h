#pragma once

#include <atomic>
#include <functional>

#include <QImage>
#include <QString>

#include "engine/ModelManagerSource.h"
#include "engine/SliceProfile.h"
#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace engine {

// Hands over the two thumbnails once they are drawn, waiting for them; false
// when the slice is to stop instead.
using ThumbnailSource = std::function<bool(QImage& smallThumb, QImage& normalThumb)>;

// One slice run: the stop flag, the progress callback and the model
// manager it writes the scene's parts with. terminal may be called from
// another thread while slice runs.
class Engine {
public:
    // The default source is the driver's own model manager.
    explicit Engine(ModelManagerSource source = ModelManagerSource());
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The result codes of the slice manager: 0 done, 1 stopped, 2 packing
    // failed, 3 a temporary file not written, 4 the engine did not start,
    // -1 anything else.
    virtual int slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                      const QImage* smallThumb, const QImage* normalThumb) = 0;
    virtual int terminal();
    virtual int pause();
    virtual int resume();

    void setUserData(void* user) { m_user = user; }
    void setCallBack(graph::ProcessCB callback) { m_callback = callback; }
    // Thumbnails that are still being drawn when the slice starts: asked for
    // when the slice needs them, in place of the two given to slice.
    void setThumbnailSource(ThumbnailSource source) { m_thumbnails = std::move(source); }
    graph::ProcessCB callBack() const { return m_callback; }
    void* userData() const { return m_user; }
    bool isTerminal() const { return m_stop.load(); }

protected:
    // Asks the source for the model manager; a source that throws leaves
    // none, which the slice reports as a failure.
    void initModelManager(const ModelManagerSource& source);
    void clearTerminal() { m_stop.store(false); }
    void report(int percent) const;

    graph::ModelManager* m_modelManager = nullptr;
    ThumbnailSource m_thumbnails;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    graph::ProcessCB m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace engine
