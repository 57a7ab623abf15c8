#pragma once

#include <QMetaType>
#include <QString>

#include <string>

// What a printer reported, one record per query. Records travel by value in
// queued signals from a connection thread to the windows and are cached per
// printer by MultiComMgr. A default record holds 0, false and empty texts;
// the data fields mean something only when code is 0.

// Base of every result: the protocol's result number of the call
// (com::com_errno: 0 success, 13 unexpected reply, 15 cancelled, 16 the
// printer's storage is full, 17 the printer is controlled by another client).
class ComRet {
public:
    ComRet() = default;
    explicit ComRet(int c) : code(c) {}
    ComRet(const ComRet&) = default;
    ComRet& operator=(const ComRet&) = default;
    virtual ~ComRet() = default;

    int code = 0;
    // A failed print start: why, in the user's words (empty when it did not
    // fail or was cancelled), and whether the whole file is on the printer
    // though its print did not start.
    QString cause;
    bool fileStored = false;
};

// The printer's identity. machineId is the built-in model whose full name is
// exactly machineType, -1 when none is (then code is 1).
class ComInfo : public ComRet {
public:
    int machineId = 0;
    QString machineType;
    QString machineName;
    QString firmware;
    QString serialNumber;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;
    int toolCount = 0;
};

// The five axis positions, in the order the query gives them.
class ComPos : public ComRet {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

class ComPrintInfo : public ComRet {
public:
    int percent = 0; // comPercent of the reported counts
};

// Status types of ComStatus::type. The windows treat paused and printing
// together as a running print. Sending never comes from the printer:
// MultiComMgr sets it when an upload starts, the next poll replaces it.
enum ComStatusType : int {
    StatusReady = 0,
    StatusBusy = 1,
    StatusError = 2,
    StatusHoming = 3,
    StatusPaused = 4,
    StatusWaiting = 5,
    StatusPrinting = 6,
    StatusSending = 7,
};

class ComStatus : public ComRet {
public:
    bool xEndstop = false; // the end-stop values are 1
    bool yEndstop = false;
    bool zEndstop = false;
    bool statusS = false;  // the S value of the status line is 1
    QString currentFile;
    int type = StatusReady;
};

// The printer's popup: the word before the number and the number before "%"
// of its subject; empty and 0 when none is shown.
class ComPopup : public ComRet {
public:
    int percent = 0;
    std::string subject;
};

Q_DECLARE_METATYPE(ComRet)
Q_DECLARE_METATYPE(ComInfo)
Q_DECLARE_METATYPE(ComPos)
Q_DECLARE_METATYPE(ComPrintInfo)
Q_DECLARE_METATYPE(ComStatus)
Q_DECLARE_METATYPE(ComPopup)

// The status type of the query's machine status and move mode (exact,
// case-sensitive texts).
int comStatusType(const std::string& machineStatus, const std::string& moveMode);

// done x 100 / total, truncated toward zero, in 64-bit integers (a float
// gives 99 for some finished prints); 0 when total is below 1.
int comPercent(int done, int total);

// Registers the records under their class names for queued signals, in the
// order "ComInfo", "ComPos", "ComPrintInfo", "ComRet", "ComStatus",
// "ComPopup". Any thread, any number of times.
void registerComRecords();
