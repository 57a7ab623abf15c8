#pragma once

#include "back/Singleton.h"

#include <QObject>

class TaskCut;
class TaskEraseModel;

// Starts the two cuts of the models mode, the plane cut (across an axis,
// or along a plane the user drew in the view) and the eraser, with their
// checks, and keeps whether a cut plane has been drawn. The cut panel's OK
// calls processStartCut; the view's double click with the eraser calls
// processStartErase. The picked models, and the cut plane as it is at that
// moment, are copied into the task when it is handed over.
//
// Used through Singleton<CutDlgMgr>, on the GUI thread.
class CutDlgMgr : public QObject, public Singleton<CutDlgMgr> {
    Q_OBJECT
public:
    // The one plane-cut and the one eraser task, made on first use and
    // reused for every start.
    static TaskCut& cutTask();
    static TaskEraseModel& eraseTask();

    void setReadyDrawPlane(bool ready) { readyDrawPlane = ready; }
    bool isReadyDrawPlane() const { return readyDrawPlane; }
    // Removes the cut plane from the scene and clears the flag.
    void resetCutPlane();

public slots:
    // Refused, with a message, while the direction is "drawn" and no plane
    // is, and while the task thread is busy (the plane then stays). Once
    // the cut is handed over the plane leaves the scene.
    void processStartCut();
    void processStartErase();

private:
    bool readyDrawPlane = false;
};
