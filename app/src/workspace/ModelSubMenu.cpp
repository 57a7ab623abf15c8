#include "workspace/ModelSubMenu.h"

#include <utility>

namespace {

ModelSubMenu::RunHook& runHook()
{
    static ModelSubMenu::RunHook hook;
    return hook;
}

} // namespace

ModelSubMenu::ModelSubMenu(QWidget* parent) : QMenu(parent) {}

ModelSubMenu::RunHook ModelSubMenu::setRunHook(RunHook hook) { return std::exchange(runHook(), std::move(hook)); }

QAction* ModelSubMenu::exec()
{
    if (runHook())
        runHook()();
    return nullptr;
}
