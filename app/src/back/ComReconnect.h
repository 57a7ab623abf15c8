#pragma once

#include "back/ComCmd.h"

// Opens the single connection's printer again: lets it go, then connects
// with control taken and no address check. Its result's code is that of
// the connect.
class ComReconnect : public ComCmdWith<ComRet> {
public:
    explicit ComReconnect(int timeout);
    ComRet* exec(com::Com* com) override;

private:
    int m_timeout;
};
