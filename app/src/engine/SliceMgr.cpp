/*
 * Funnels the three forms of slice into run, which calls the one slicer made at construction,
 * turns anything that call throws into -1 and keeps the failure text that belongs to the result.
 * The slicer outlives each call, so whatever a call sets on it has to be taken off again. An abort
 * bypasses run and goes straight to the slicer, touching no field here.
 */
#include "engine/SliceMgr.h"

#include "engine/EngineLog.h"
#include "engine/SlicerImpl.h"

SliceMgr::SliceMgr(std::unique_ptr<engine::EngineFactory> factory) : m_factory(std::move(factory))
{
    if (m_factory) {
        m_slicer.reset(m_factory->createSlicer());
    }
}

SliceMgr::~SliceMgr() = default;

int SliceMgr::slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage& smallThumb,
                    const QImage& normalThumb, const QString& outputPath, graph::ProcessCB callback, void* user)
{
    return run(models, profile, &smallThumb, &normalThumb, outputPath, callback, user);
}

int SliceMgr::slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile,
                    const engine::ThumbnailSource& thumbnails, const QString& outputPath, graph::ProcessCB callback,
                    void* user)
{
    if (m_slicer) {
        m_slicer->setThumbnailSource(thumbnails);
    }
    // Two null thumbnails go along because the source set above stands in for them. run turns a
    // throwing slice into -1, so the reset below is reached then too, and a later slice with plain
    // images does not ask a stale source.
    const int result = run(models, profile, nullptr, nullptr, outputPath, callback, user);
    if (m_slicer) {
        m_slicer->setThumbnailSource(nullptr);
    }
    return result;
}

int SliceMgr::slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage* thumb,
                    const QString& outputPath, graph::ProcessCB callback, void* user)
{
    return run(models, profile, thumb, nullptr, outputPath, callback, user);
}

int SliceMgr::run(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage* smallThumb,
                  const QImage* normalThumb, const QString& outputPath, graph::ProcessCB callback, void* user)
{
    int result = -1;
    if (!m_slicer) {
        ENGINE_LOG("No Slicer Instance!");
    } else {
        try {
            result = m_slicer->slice(outputPath, models, profile, smallThumb, normalThumb, callback, user);
        } catch (...) {
            ENGINE_LOG("Unknown Exception While Slicing!");
            result = -1;
        }
    }
    // Every code but success and abort, negative ones included, has a text.
    if (static_cast<unsigned>(result) > 1u) {
        // As unsigned, -1 becomes 4294967295 and passes the test along with 2, 3 and 4. Without a
        // slicer the result is still -1, and the static lookup gives "Unknown Fail".
        m_error = m_slicer ? m_slicer->getErrorString(result) : engine::SlicerImpl::errorText(result);
    } else {
        m_error.clear();
    }
    return result;
}

int SliceMgr::abortSlice()
{
    return m_slicer ? m_slicer->stopSlice() : 0;
}
