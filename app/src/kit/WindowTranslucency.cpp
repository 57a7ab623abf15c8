#include "kit/WindowTranslucency.h"

#include <QWidget>
#include <QX11Info>

bool canShowTranslucentWindows()
{
    // Qt follows the selection's owner as it changes, so this is current.
    return !QX11Info::isPlatformX11() || QX11Info::isCompositingManagerRunning();
}

bool setTranslucentWindow(QWidget* window)
{
    const bool translucent = canShowTranslucentWindows();
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    return translucent;
}
