#pragma once

#include "back/ComRet.h"

#include <QObject>

// The last record of each kind that the single connection (ComMgr)
// announced, for windows that read the printer's state at any time; each
// change is told again by a signal without arguments. Used through
// Singleton<ComDatMgr>; it belongs to the GUI thread whichever thread makes
// it, so the records change only there.
class ComDatMgr : public QObject {
    Q_OBJECT
public:
    // Makes ComMgr if needed and follows its records.
    ComDatMgr();

    ComInfo info;
    ComPos pos;
    ComPrintInfo printInfo;
    ComStatus status;
    ComPopup popup;

    // The priority of the position request after homing.
    static constexpr int posPriority = 3;

signals:
    void infoUpdated();
    void posUpdated();
    void printInfoUpdated();
    void statusUpdated();
    void popupUpdated();

public slots:
    // Also makes the printer's model the current one, when it is a model of
    // the built-in table.
    void onInfoUpdated(const ComInfo& rec);
    void onPosUpdated(const ComPos& rec);
    void onPrintInfoUpdated(const ComPrintInfo& rec);
    // Leaving homing asks for the position again.
    void onStatusUpdated(const ComStatus& rec);
    void onPopupUpdated(const ComPopup& rec);
};
