#pragma once

class QWidget;

// What the workflows share.
namespace flows {

// The parent of every box and dialog of the workflows: the main window,
// or none while there is none.
QWidget* mainWnd();

// True, after telling the user ("Working on previous task, please
// wait..."), when the task thread is busy: the caller starts nothing.
bool refusedWhileBusy();

} // namespace flows
