#pragma once

#include "back/DataRecords.h"

#include "graph/CollisionInfo.h"

#include <QObject>

// What the 3D view edits; handed unchanged to the scene as its render mode.
enum UiMode : int {
    UiModeModels = 0,
    UiModeSlicePreview = 1, // a loaded slice file
    UiModeSupports = 2,
    UiModeHoles = 3,
    UiModeLabels = 4,
};

// The edit tool of the models mode. 2 is written only for a moment while
// the support mode is entered.
enum ModelEditMode : int {
    ModelEditNone = 0,
    ModelEditCut = 1,
    ModelEditEnteringSupports = 2,
};

enum ModelRotateMode : int {
    ModelRotateFree = 0,
    ModelRotateSelectBase = 1, // lay the model on a picked face
};

enum ModelCutDir : int {
    ModelCutDraw = 0, // the user draws the plane in the view
    ModelCutX = 1,
    ModelCutY = 2,
    ModelCutZ = 3,
};

enum ModelCutMode : int {
    ModelCutPlane = 0,
    ModelCutEraser = 1,
};

enum MakeHoleMode : int {
    MakeHoleAdd = 0,
    MakeHoleDelete = 1,
};

// Scale factors 1.0, 1.3, 1.7 (Utils::fontScaleFactor).
enum FontSize : int {
    FontSizeSmall = 0,
    FontSizeMedium = 1,
    FontSizeLarge = 2,
};

// The interface state every window shares. Windows read it through the
// accessors, change it through the setters and follow its signals. A setter
// given the stored value does nothing; otherwise it stores, then emits. The
// signals carry the object that asked for the change, so that a widget that
// both sets and listens can skip its own changes. Used through
// Singleton<UiStateMgr>; lives on the GUI thread and emits there. The
// printer model, rotate mode, UI mode and hole mode setters also push the
// change into the scene (GraphMgr, made at their first use). The signals
// carry only types that travel in queued connections.
class UiStateMgr : public QObject {
    Q_OBJECT
public:
    // Font size and printer model come from the settings.
    UiStateMgr();

    bool cutKeepPartsPos() const { return m_cutKeepPartsPos; }
    FontSize fontSize() const { return m_fontSize; }
    // The interface font's pixel size for the current font size: 12, 15, 21.
    int fontPixelSize() const;
    DMachineId machineId() const { return m_machineId; }
    // The table row of machineId; valid for the run.
    const DatMachine* machine() const { return m_machine; }
    ModelEditMode modelEditMode() const { return m_modelEditMode; }
    ModelRotateMode modelRotateMode() const { return m_modelRotateMode; }
    ModelCutDir modelCutDir() const { return m_modelCutDir; }
    ModelCutMode modelCutMode() const { return m_modelCutMode; }
    UiMode uiMode() const { return m_uiMode; }
    MakeHoleMode makeHoleMode() const { return m_makeHoleMode; }
    graph::PrintableType printableType() const { return m_printableType; }

    void setCutKeepPartsPos(bool keepPos, QObject* source);
    // The caller writes the settings.
    void setFontSize(FontSize size, QObject* source);
    // Also gives the scene the printer's frame and platform holes and writes
    // the id to the settings at once. An id the printer table lacks changes
    // nothing and emits nothing; a line says so.
    void setMachineId(DMachineId id, QObject* source);
    void setModelEditMode(ModelEditMode mode, QObject* source);
    // Free rotation drags turn the models; "Select Base" picks a facet while
    // the UI mode is 0.
    void setModelRotateMode(ModelRotateMode mode, QObject* source);
    void setModelCutDir(ModelCutDir dir, QObject* source);
    void setModelCutMode(ModelCutMode mode, QObject* source);
    // Also switches the scene's render mode, facet picking and highlight and
    // ends an active tool (modelEditModeChanged with the state as source,
    // before uiModeChanged). Called off the GUI thread (the load task after a
    // slice file) it queues itself to the GUI thread and returns.
    void setUiMode(UiMode mode, QObject* source);
    // Leaving "Add" drops the scene's hole preview.
    void setMakeHoleMode(MakeHoleMode mode, QObject* source);
    void setPrintableType(graph::PrintableType type);
    // Stores nothing; emits every time.
    void emitSliceHeightChanged(float height);

    // Takes the UI mode switches queued by other threads.
    bool event(QEvent* e) override;

signals:
    void cutKeepPartsPosChanged(bool keepPos, QObject* source);
    void fontSizeChanged(int size, QObject* source);
    void machineIdChanged(int id, int lastId, QObject* source);
    void modelEditModeChanged(int mode, QObject* source);
    void modelRotateModeChanged(int mode, QObject* source);
    // Declared for the windows that connect to them; nothing emits them.
    void modelRotateSelModeChanged(int mode, QObject* source);
    void bracketEditModeChanged(int mode, QObject* source);
    void modelCutDirChanged(int dir, QObject* source);
    void modelCutModeChanged(int mode, QObject* source);
    void uiModeChanged(int mode, int lastMode, QObject* source);
    void makeHoleModeChanged(int mode, QObject* source);
    void printableTypeChanged(graph::PrintableType type);
    void sliceHeightChanged(float height);

private:
    bool m_cutKeepPartsPos = false;
    int m_fontPixelSizes[3] = {12, 15, 21};
    FontSize m_fontSize = FontSizeSmall;
    DMachineId m_machineId = MachineBrisko;
    ModelEditMode m_modelEditMode = ModelEditNone;
    ModelRotateMode m_modelRotateMode = ModelRotateFree;
    ModelCutDir m_modelCutDir = ModelCutDraw;
    ModelCutMode m_modelCutMode = ModelCutPlane;
    UiMode m_uiMode = UiModeModels;
    MakeHoleMode m_makeHoleMode = MakeHoleAdd;
    const DatMachine* m_machine = nullptr;
    graph::PrintableType m_printableType = graph::PRINTABLE;
};
