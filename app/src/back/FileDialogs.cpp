/*
 * Sends each file question to one shared hook while that is set, otherwise to Qt's own dialog.
 */
#include "back/FileDialogs.h"

#include <QFileDialog>

namespace {

FileDialogs::OpenHook& openHook()
{
    static FileDialogs::OpenHook hook;
    return hook;
}

} // namespace

FileDialogs::OpenHook FileDialogs::setOpenHook(OpenHook hook)
{
    OpenHook previous = std::move(openHook());
    // The move above leaves the stored hook in an unspecified state, so this assignment is needed
    // even when the new hook is empty.
    openHook() = std::move(hook);
    return previous;
}

QString FileDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    if (openHook())
        return openHook()(parent, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}
