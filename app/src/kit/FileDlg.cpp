#include "kit/FileDlg.h"

#include <QFileDialog>

#include <utility>

namespace {

FileDlg::OpenHook& openHook()
{
    static FileDlg::OpenHook h;
    return h;
}

FileDlg::SaveHook& saveHookRef()
{
    static FileDlg::SaveHook h;
    return h;
}

} // namespace

FileDlg::OpenHook FileDlg::setOpenHook(OpenHook hook)
{
    OpenHook previous = std::move(openHook());
    openHook() = std::move(hook);
    return previous;
}

FileDlg::SaveHook FileDlg::setSaveHook(SaveHook hook)
{
    SaveHook previous = std::move(saveHookRef());
    saveHookRef() = std::move(hook);
    return previous;
}

const FileDlg::SaveHook& FileDlg::saveHook() { return saveHookRef(); }

QStringList FileDlg::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter)
{
    if (openHook())
        return openHook()(Request{parent, caption, directory, filter.split(QStringLiteral(";;"))});
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter, nullptr, QFileDialog::Options());
}

QString FileDlg::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter)
{
    if (openHook()) {
        const QStringList files = openHook()(Request{parent, caption, directory, filter.split(QStringLiteral(";;"))});
        return files.isEmpty() ? QString() : files.first();
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter, nullptr, QFileDialog::Options());
}
