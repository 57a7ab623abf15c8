#pragma once

#include "back/GraphMgr.h"
#include "back/TaskBase.h"
#include "back/TextMgr.h"

#include "graph/Model.h"

// The text of a failed scene operation: the task's own text, and when the
// scene answered 2 (out of memory) a line break and the hint to clear the
// undo stack.
QString taskErrorText(const QString& text, int result);

// The common run of the scene editing tasks: report 0 (unless the task says
// otherwise), call the one scene operation, turn a result other than 0 into
// errored with the task's code and text, and let go of the models however
// the run ends. Those made cancellable stop at their next progress report.
class TaskEdit : public TaskBase {
    Q_OBJECT
public:
    QString description() const override;
    void run() override;

    // What the task holds, for its owner and tests.
    const graph::ModelPtrs& models() const { return m_models; }

protected:
    TaskEdit(TextId title, int code, TextId errorText, bool reportsStart = true, bool cancellable = false);
    // The scene operation, with the task's updateCall and the task.
    virtual int edit() = 0;
    // The scene as it is at the hand-over (GUI thread), for the operations
    // that read it.
    void takeSnapshot();

    graph::ModelPtrs m_models;
    SceneSnapshot m_scene;

private:
    TextId m_title;
    int m_code;
    TextId m_errorText;
    bool m_reportsStart;
};
