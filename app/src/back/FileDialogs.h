#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file dialogs the windows ask through. A process-wide hook answers in
// place of the modal dialog (tests set it; "" is no choice):
//
//   FileDialogs::setOpenHook([](QWidget*, const QString&, const QString&, const QString&) {
//       return QString("/tmp/x.txt");
//   });
class FileDialogs {
public:
    using OpenHook = std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter)>;

    // Sets the hook (an empty one: the real dialog); returns the previous
    // one. GUI thread only.
    static OpenHook setOpenHook(OpenHook hook);

    // One existing file, or "" when none was chosen.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
};
