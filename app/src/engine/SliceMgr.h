#pragma once

#include <memory>

#include <QImage>
#include <QObject>
#include <QString>

#include "back/Singleton.h"
#include "engine/EngineFactory.h"
#include "engine/SliceProfile.h"
#include "graph/Model.h"
#include "graph/ProcessCB.h"

// The application's one entry to the engine driver: the slice task runs
// slices through it on the task thread, the GUI thread aborts them.
//
// Result codes of slice: 0 the output exists; 1 aborted; 2 packing or
// copying the output failed; 3 a temporary model, support, hole or contour
// file was not written; 4 the engine did not start; -1 the engine failed or
// anything else went wrong.
class SliceMgr : public QObject, public Singleton<SliceMgr> {
public:
    // The factory makes the slicer kept for the life of the manager.
    explicit SliceMgr(std::unique_ptr<engine::EngineFactory> factory = std::make_unique<engine::EngineFactory>());
    ~SliceMgr() override;

    int slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage& smallThumb,
              const QImage& normalThumb, const QString& outputPath, graph::ProcessCB callback, void* user);
    // With thumbnails the GUI thread is still drawing: the engine starts at
    // once and the slice waits for them only where it needs them.
    int slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile,
              const engine::ThumbnailSource& thumbnails, const QString& outputPath, graph::ProcessCB callback,
              void* user);
    // The thumbnail as the small one and no normal one.
    int slice(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage* thumb,
              const QString& outputPath, graph::ProcessCB callback, void* user);
    // From the GUI thread while a slice runs; always 0.
    int abortSlice();
    // The text of the last slice's failure; empty after a success or an abort.
    QString errorString() const { return m_error; }

private:
    int run(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QImage* smallThumb,
            const QImage* normalThumb, const QString& outputPath, graph::ProcessCB callback, void* user);

    std::unique_ptr<engine::EngineFactory> m_factory;
    std::unique_ptr<engine::Slicer> m_slicer;
    QString m_error;
};
