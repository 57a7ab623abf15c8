#pragma once

#include "kit/FileDlg.h"
#include "kit/MsgDlg.h"

#include <QMessageLogContext>
#include <QString>

#include <exception>
#include <functional>

class MainWindow;

// The program from entry to exit: the log, the Qt message handler, the
// application object with its style sheet, the OpenGL check, the main
// window, the documents named on the command line, the event loop and the
// orderly end. main calls only startProgram; the whole-program tests call
// it in a child process with hooks that answer every box and file dialog
// and a driver that acts once the window is on screen.
struct StartupHooks {
    MsgDlg::Hook message;
    FileDlg::OpenHook open;
    FileDlg::SaveHook save;
    // Runs from the event loop once, after the first show and the
    // command-line documents' load request; it may throw, as any slot of
    // the program might.
    std::function<void(MainWindow& window)> driver;
};

// The exit code of the event loop, or 0 when an exception ended the run
// (after its box).
int startProgram(int& argc, char** argv, const StartupHooks& hooks = {});

// The parts, for the tests.
// Writes every Qt message into the log but the shader linker's "no errors".
void onShowMsg(QtMsgType type, const QMessageLogContext& context, const QString& message);
// Standard output into "ui.log" in the private temporary folder, emptied,
// unbuffered, with the version line first; false when it cannot be opened.
bool reopenPrintf();
// The fatal error box; null for an exception that is no std::exception.
void onException(const std::exception* e);
