#pragma once

#include "back/ComRet.h"

#include <limits>
#include <string>

namespace com {
class Com;
}

// A printer command: one call of the protocol object, run by the thread that
// owns the printer's queue (ComConnection). The caller creates it with new
// and hands it to a connection, which owns it from then on and deletes it
// after it ran or when it is dropped. No command throws or reports by
// itself: every failure is the code of its result record.
class ComCmd {
public:
    ComCmd() = default;
    ComCmd(const ComCmd&) = delete;
    ComCmd& operator=(const ComCmd&) = delete;
    virtual ~ComCmd();

    // Runs the call on the printer (blocking; never on the GUI thread),
    // stores its result in the command's own record and returns that record,
    // valid while the command lives.
    virtual ComRet* exec(com::Com* com) = 0;
    // The other command is of the same concrete class; arguments are not
    // compared.
    virtual bool isSame(const ComCmd& other) const;

    // The time limit (ms) of every command without its own. A constant: the
    // value is the same for every caller, so nobody writes it.
    static constexpr int defTimeout = 3000;
    // Marks a float without a value (the largest finite float).
    static constexpr float invalidFlt = std::numeric_limits<float>::max();
};

// A command with its result record held by value.
template <class Ret>
class ComCmdWith : public ComCmd {
public:
    const Ret& result() const { return ret; }

protected:
    // Stores the call's result number and returns the record.
    ComRet* done(int code)
    {
        ret.code = code;
        return &ret;
    }
    Ret ret;
};

class ComAbortPrint : public ComCmdWith<ComRet> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComContinuePrint : public ComCmdWith<ComRet> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComPausePrint : public ComCmdWith<ComRet> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComStopJog : public ComCmdWith<ComRet> {
public:
    ComRet* exec(com::Com* com) override;
};

// The identity; a machine type of no built-in model (by the installed
// ComDataProvider) gives code 1 and machineId -1 with the texts filled.
class ComGetInfo : public ComCmdWith<ComInfo> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComGetPos : public ComCmdWith<ComPos> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComGetPrintInfo : public ComCmdWith<ComPrintInfo> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComGetStatus : public ComCmdWith<ComStatus> {
public:
    ComRet* exec(com::Com* com) override;
};

class ComGetPopup : public ComCmdWith<ComPopup> {
public:
    ComRet* exec(com::Com* com) override;
};

// Renames the printer; name in UTF-8. The printer rows use 1000 ms.
class ComRename : public ComCmdWith<ComRet> {
public:
    ComRename(const std::string& name, int timeout);
    ComRet* exec(com::Com* com) override;

private:
    std::string m_name;
    int m_timeout;
};

// Closes the printer's popup; the resin tank notice sends "TankRemainLife"
// with "none" (acknowledge) or "reset" and 3000 ms.
class ComClosePopup : public ComCmdWith<ComRet> {
public:
    ComClosePopup(const std::string& key, const std::string& value, int timeout);
    ComRet* exec(com::Com* com) override;

private:
    std::string m_key;
    std::string m_value;
    int m_timeout;
};
