#include "back/UiStateMgr.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/GraphMgr.h"
#include "back/SanitizerSync.h"
#include "back/Singleton.h"

#include "graph/PublicFunc.h"

#include "res/UiResources.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <exception>

UiStateMgr::UiStateMgr()
{
    graph::registerPrintableType();
    // The first object the program makes: it keeps the pictures linked in.
    initUiResources();
    const ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    // The settings keep both within range: a font size of 0 to 2 and a
    // printer model of the table.
    m_fontSize = FontSize(cfg->fontSize);
    m_machineId = DMachineId(cfg->machineId);
    m_machine = &DataMgr::machine(m_machineId);
}

namespace {

// A UI mode switch asked for on another thread, on its way to the GUI thread.
class UiModeEvent : public QEvent {
public:
    UiModeEvent(UiMode mode, QObject* source) : QEvent(kind()), mode(mode), source(source) {}
    static QEvent::Type kind()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    const UiMode mode;
    QObject* const source;
};

} // namespace

bool UiStateMgr::event(QEvent* e)
{
    // Posted with an announcement: the sanitizer sees what the poster wrote.
    announceAcquire(this);
    if (e->type() == UiModeEvent::kind()) {
        const auto* queued = static_cast<UiModeEvent*>(e);
        setUiMode(queued->mode, queued->source);
        return true;
    }
    return QObject::event(e);
}

int UiStateMgr::fontPixelSize() const
{
    // Any other size is drawn small, as its scale factor is 1.0.
    return m_fontPixelSizes[m_fontSize >= FontSizeSmall && m_fontSize <= FontSizeLarge ? m_fontSize : 0];
}

namespace {

// Stores the value when it differs; true when it did.
template <class T>
bool change(T& field, T value)
{
    if (value == field)
        return false;
    field = value;
    return true;
}

} // namespace

void UiStateMgr::setCutKeepPartsPos(bool keepPos, QObject* source)
{
    if (change(m_cutKeepPartsPos, keepPos))
        emit cutKeepPartsPosChanged(keepPos, source);
}

void UiStateMgr::setFontSize(FontSize size, QObject* source)
{
    if (change(m_fontSize, size))
        emit fontSizeChanged(size, source);
}

void UiStateMgr::setMachineId(DMachineId id, QObject* source)
{
    if (id == m_machineId)
        return;
    // A printer of a type the table lacks changes nothing: a slot must not
    // end the program over it.
    const DatMachine* row = nullptr;
    try {
        row = &DataMgr::machine(id);
    } catch (const std::exception& e) {
        graph::PublicFunc::printLog("UiStateMgr.cpp", __LINE__, "printer model %d kept: %s\n", int(m_machineId),
                                    e.what());
        return;
    }
    const DMachineId lastId = m_machineId;
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    graph->setFrameSize(row->frameSize[0], row->frameSize[1], row->frameSize[2], row->platformSize[0],
                        row->platformSize[1]);
    graph->setPlatHoles(row->platHoles);
    Singleton<ConfigMgr>::instance()->machineId = id;
    ConfigMgr::syncHistory();
    m_machineId = id;
    m_machine = row;
    emit machineIdChanged(id, lastId, source);
}

void UiStateMgr::setModelEditMode(ModelEditMode mode, QObject* source)
{
    if (change(m_modelEditMode, mode))
        emit modelEditModeChanged(mode, source);
}

void UiStateMgr::setModelRotateMode(ModelRotateMode mode, QObject* source)
{
    if (mode == m_modelRotateMode)
        return;
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    graph->setDraggingMode(mode == ModelRotateFree ? graph::DRAGGING_ROTATE : graph::DRAGGING_NONE);
    graph->enableFacetPick(mode == ModelRotateSelectBase && m_uiMode == UiModeModels);
    m_modelRotateMode = mode;
    emit modelRotateModeChanged(mode, source);
}

void UiStateMgr::setModelCutDir(ModelCutDir dir, QObject* source)
{
    if (change(m_modelCutDir, dir))
        emit modelCutDirChanged(dir, source);
}

void UiStateMgr::setModelCutMode(ModelCutMode mode, QObject* source)
{
    if (change(m_modelCutMode, mode))
        emit modelCutModeChanged(mode, source);
}

void UiStateMgr::setUiMode(UiMode mode, QObject* source)
{
    // The scene belongs to the GUI thread: a task's switch (after a slice
    // file loaded) runs there, after the slots of what the task emitted
    // before.
    if (QThread::currentThread() != thread()) {
        QEvent* queued = new UiModeEvent(mode, source);
        announceRelease(this);
        QCoreApplication::postEvent(this, queued);
        return;
    }
    if (mode == m_uiMode)
        return;
    const UiMode lastMode = m_uiMode;
    m_uiMode = mode;
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    if (mode >= UiModeModels && mode <= UiModeLabels) {
        graph->setRenderMode(graph::RenderMode(int(mode)));
        if (mode == UiModeSupports)
            m_modelEditMode = ModelEditEnteringSupports;
    }
    if (m_modelEditMode != ModelEditNone) {
        m_modelEditMode = ModelEditNone;
        emit modelEditModeChanged(ModelEditNone, this);
    }
    graph->enableFacetPick(mode == UiModeModels && m_modelRotateMode == ModelRotateSelectBase);
    switch (mode) {
    case UiModeModels:
        graph->setHighlightType(graph::HIGHLIGHT_ALL);
        graph->clearPickedSupports();
        break;
    case UiModeSupports:
        graph->setHighlightType(graph::HIGHLIGHT_SUPPORT);
        break;
    default:
        graph->setHighlightType(graph::HIGHLIGHT_NONE);
        graph->clearPickedSupports();
        break;
    }
    emit uiModeChanged(mode, lastMode, source);
}

void UiStateMgr::setMakeHoleMode(MakeHoleMode mode, QObject* source)
{
    if (mode == m_makeHoleMode)
        return;
    if (m_makeHoleMode == MakeHoleAdd)
        Singleton<GraphMgr>::instance()->resetPreviewedHole();
    m_makeHoleMode = mode;
    emit makeHoleModeChanged(mode, source);
}

void UiStateMgr::setPrintableType(graph::PrintableType type)
{
    if (change(m_printableType, type))
        emit printableTypeChanged(type);
}

void UiStateMgr::emitSliceHeightChanged(float height)
{
    emit sliceHeightChanged(height);
}
