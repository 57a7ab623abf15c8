#pragma once

#include <QImage>
#include <QString>

#include "engine/Engine.h"
#include "engine/SliceProfile.h"
#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace engine {

// Runs slices and names their result codes.
class Slicer {
public:
    virtual ~Slicer() = default;

    // The result codes of SliceMgr; the thumbnails may be null.
    virtual int slice(const QString& outputPath, const graph::ModelPtrs& models, const SliceProfile& profile,
                      const QImage* smallThumb, const QImage* normalThumb, graph::ProcessCB callback,
                      void* user) = 0;
    // Asks the running slice to stop; safe from another thread. Always 0.
    virtual int stopSlice() = 0;
    virtual QString getErrorString(int code) = 0;
    // For the slices that follow: thumbnails drawn while they run (empty:
    // those given to slice).
    virtual void setThumbnailSource(ThumbnailSource source) { (void)source; }
};

} // namespace engine
