#pragma once

#include "back/TaskBase.h"

#include "engine/SliceProfile.h"
#include "graph/Model.h"

#include <QImage>
#include <QString>

#include <atomic>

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
    graph::ModelPtrs m_models;
    engine::SliceProfile m_profile;
    QString m_outputPath;
    QImage m_smallThumb;
    QImage m_normalThumb;
    std::atomic<bool> m_abortAsked{false};
};
