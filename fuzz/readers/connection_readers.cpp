// The printer's replies as a connection thread takes them: the queries of a
// connection's start, then its polls and the commands a window queues, each
// through its command object into the record that reaches the windows
// (texts decoded, the machine type looked up among the built-in models, the
// status and the progress worked out).
#include <memory>
#include <vector>

#include <QVariant>

#include "back/ComCmd.h"
#include "back/ComDataTable.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"

#include "readers/groups.h"
#include "readers/replay_com.h"

namespace svfuzz {

namespace {

// The built-in printer models, as the program installs them.
void installModels()
{
    static const bool installed = [] {
        registerComRecords();
        auto table = std::make_shared<ComDataTable>();
        for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
            table->addModel(m.id, QString::fromStdString(m.fullName), m.pid);
        ComDataProvider::install(table);
        return true;
    }();
    (void)installed;
}

// A record as a queued signal carries it.
template <class Ret>
void deliver(const ComRet* ret)
{
    if (const Ret* r = dynamic_cast<const Ret*>(ret))
        QVariant::fromValue(*r).template value<Ret>();
}

void printerConnection(const uint8_t* data, size_t size)
{
    installModels();
    ReplayCom printer(data, size);
    std::vector<std::unique_ptr<ComCmd>> cmds;
    cmds.emplace_back(new ComGetInfo);
    cmds.emplace_back(new ComGetPos);
    for (int poll = 0; poll < 2; ++poll) {
        cmds.emplace_back(new ComGetPrintInfo);
        cmds.emplace_back(new ComGetStatus);
        cmds.emplace_back(new ComGetPopup);
    }
    cmds.emplace_back(new ComPausePrint);
    cmds.emplace_back(new ComRename("Lab 2", 1000));
    cmds.emplace_back(new ComClosePopup("TankRemainLife", "none", 3000));
    cmds.emplace_back(new ComGetStatus);
    for (const std::unique_ptr<ComCmd>& cmd : cmds) {
        const ComRet* ret = cmd->exec(&printer);
        deliver<ComInfo>(ret);
        deliver<ComPos>(ret);
        deliver<ComPrintInfo>(ret);
        deliver<ComStatus>(ret);
        deliver<ComPopup>(ret);
    }
}

} // namespace

void addConnectionReaders(std::vector<reader_t>& out)
{
    out.push_back({"printer-connection", printerConnection});
}

} // namespace svfuzz
