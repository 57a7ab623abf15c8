#pragma once

#include "QtPrinters.h"

#include <QApplication>
#include <QByteArray>

// The one application object of a test program, made on its first use and
// kept for the run. Qt's offscreen platform unless QT_QPA_PLATFORM names
// another (a case that needs the X server asks for "xcb").
inline QApplication* testApp()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return qobject_cast<QApplication*>(existing);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sorrelvaunt_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
