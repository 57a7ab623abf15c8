#include "res/UiResources.h"

#include <QtGlobal>

void initUiResources()
{
    // Registering twice is harmless: the resource system keeps one entry.
    Q_INIT_RESOURCE(ui);
}

namespace {

// Registered before main, so that a program that never names the pictures
// loads them (style sheets, pixmaps) as soon as this object is linked.
const int s_registered = (initUiResources(), 1);

} // namespace
