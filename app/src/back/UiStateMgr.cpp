#include "back/UiStateMgr.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"

#include "res/UiResources.h"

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
    // The lookup throws for an unknown id while the state is still whole.
    const DatMachine& row = DataMgr::machine(id);
    const DMachineId lastId = m_machineId;
    m_machineId = id;
    m_machine = &row;
    emit machineIdChanged(id, lastId, source);
}

void UiStateMgr::setModelEditMode(ModelEditMode mode, QObject* source)
{
    if (change(m_modelEditMode, mode))
        emit modelEditModeChanged(mode, source);
}

void UiStateMgr::setModelRotateMode(ModelRotateMode mode, QObject* source)
{
    if (change(m_modelRotateMode, mode))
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
    const UiMode lastMode = m_uiMode;
    if (change(m_uiMode, mode))
        emit uiModeChanged(mode, lastMode, source);
}

void UiStateMgr::setMakeHoleMode(MakeHoleMode mode, QObject* source)
{
    if (change(m_makeHoleMode, mode))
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
