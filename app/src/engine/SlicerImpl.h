#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "engine/Engine.h"
#include "engine/ModelManagerSource.h"
#include "engine/Slicer.h"

namespace engine {

// One engine run per slice. The current engine is reached by stopSlice from
// another thread, so it is read and replaced under a lock.
class SlicerImpl : public Slicer {
public:
    // The model manager source goes to every engine (the driver's own
    // manager by default).
    explicit SlicerImpl(ModelManagerSource source = ModelManagerSource());
    ~SlicerImpl() override;

    int slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
              const QImage* smallThumb, const QImage* normalThumb, graph::ProcessCB callback, void* user) override;
    int stopSlice() override;
    QString getErrorString(int code) override;
    void setThumbnailSource(ThumbnailSource source) override { m_thumbnails = std::move(source); }

    // The text of a result code; empty for 0, 1 and unknown codes.
    static QString errorText(int code);
    static void initErrorMap();

private:
    static std::map<int, QString>& errorMap();

    ModelManagerSource m_source;
    ThumbnailSource m_thumbnails;
    std::mutex m_mutex;
    std::unique_ptr<Engine> m_engine;
};

} // namespace engine
