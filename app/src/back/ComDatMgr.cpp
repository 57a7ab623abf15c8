/*
 * Copies each record that arrives from the connection's thread into the matching field and only
 * then emits the signal without arguments, so a slot that reads the field finds the new value.
 * Nothing here clears the fields when a connection ends.
 */
#include "back/ComDatMgr.h"

#include "back/ComCmd.h"
#include "back/ComMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"

#include <QCoreApplication>

ComDatMgr::ComDatMgr()
{
    // The slots run on the thread this object belongs to, so records emitted on ComMgr's thread
    // arrive queued.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
    ComMgr* mgr = Singleton<ComMgr>::instance();
    connect(mgr, &ComMgr::infoUpdated, this, &ComDatMgr::onInfoUpdated);
    connect(mgr, &ComMgr::posUpdated, this, &ComDatMgr::onPosUpdated);
    connect(mgr, &ComMgr::printInfoUpdated, this, &ComDatMgr::onPrintInfoUpdated);
    connect(mgr, &ComMgr::statusUpdated, this, &ComDatMgr::onStatusUpdated);
    connect(mgr, &ComMgr::popupUpdated, this, &ComDatMgr::onPopupUpdated);
}

void ComDatMgr::onInfoUpdated(const ComInfo& rec)
{
    info = rec;
    // A model the table lacks changes nothing.
    Singleton<UiStateMgr>::instance()->setMachineId(static_cast<DMachineId>(rec.machineId), this);
    emit infoUpdated();
}

void ComDatMgr::onPosUpdated(const ComPos& rec)
{
    pos = rec;
    emit posUpdated();
}

void ComDatMgr::onPrintInfoUpdated(const ComPrintInfo& rec)
{
    printInfo = rec;
    emit printInfoUpdated();
}

void ComDatMgr::onStatusUpdated(const ComStatus& rec)
{
    // Compared before status is overwritten below: homing then ready asks once, homing then homing
    // not at all.
    if (status.type == StatusHoming && rec.type != StatusHoming)
        Singleton<ComMgr>::instance()->putCmd(new ComGetPos, posPriority, false);
    status = rec;
    emit statusUpdated();
}

void ComDatMgr::onPopupUpdated(const ComPopup& rec)
{
    popup = rec;
    emit popupUpdated();
}
