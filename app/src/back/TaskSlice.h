#pragma once

#include "back/TaskBase.h"

#include "engine/SliceProfile.h"
#include "graph/Model.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Slices the models through the slice manager into the slice file. Can be
// aborted: abort() is called on the GUI thread while run() waits in the
// slicer on the task thread.
class TaskSlice : public TaskBase {
    Q_OBJECT
public:
    // Copies the models, the profile and the path; swaps the two pictures
    // in, so the caller's images hold the task's previous ones afterwards
    // (null the first time). Clears an abort asked for an earlier run.
    void setArgs(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QString& outputPath,
                 QImage& smallThumb, QImage& normalThumb);
    // The same with the thumbnails to follow: the engine runs meanwhile, and
    // the slice waits for setThumbnails (or an abort) before it packs the
    // output, so that the GUI thread may draw them after the hand-over, with
    // the window answering between.
    void setArgs(const graph::ModelPtrs& models, const engine::SliceProfile& profile, const QString& outputPath);
    // GUI thread: swaps the pictures in, as setArgs does, and lets the run go on.
    void setThumbnails(QImage& smallThumb, QImage& normalThumb);

    void abort() override;
    bool canAbort() const override;
    QString description() const override;
    void run() override;

    // The progress bridge. It also hands a pending abort on to the engine
    // that reports: an abort asked before the slicer had made this slice's
    // engine reached the previous engine, or none.
    static void updateCall(int progress, void* user);

    // What the task holds, for its owner and tests.
    const graph::ModelPtrs& models() const { return m_models; }
    const QImage& smallThumb() const { return m_smallThumb; }
    const QImage& normalThumb() const { return m_normalThumb; }

private:
    // False when the run was aborted while it waited.
    bool awaitThumbnails();

    graph::ModelPtrs m_models;
    engine::SliceProfile m_profile;
    QString m_outputPath;
    QImage m_smallThumb;
    QImage m_normalThumb;
    std::atomic<bool> m_abortAsked{false};
    std::mutex m_thumbLock;
    std::condition_variable m_thumbsCame;
    bool m_thumbsPending = false;
};
