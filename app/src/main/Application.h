#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <exception>

// The program's application object: the style sheet of the current font
// size (restyling every open window when the size changes) and the desktop's
// requests to open a document, which become loads. Lives on the stack of
// the start-up function for the whole run.
//
// An exception escaping an event handler of the GUI thread while an event
// loop runs must not unwind through Qt: a modal dialog whose loop it left
// would crash when deleted. It is kept instead; every popup and modal
// window is closed as its close button closes it, the topmost first, so
// that each modal loop returns in its turn; then every event loop ends,
// and the start-up throws it on with rethrowEscaped().
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* e) override;
    // QApplication::exec(): the program's main event loop.
    int runEventLoop();
    // Throws the kept exception, if any, and forgets it; the closing of the
    // windows stops.
    void rethrowEscaped();

    // The base sheet with every control height set to height pixels.
    static QString styleSheet(int height);
    // The font family list and the pixel size of the current font size.
    static QString fontStyleSheet();
    // Control height of a font size: 28, 36, 47.
    static int controlHeight(int fontSize);

    void onFontSizeChanged();

protected:
    bool event(QEvent* e) override;

private:
    // One step of the end after an escaped exception.
    void windDown();

    std::exception_ptr m_escaped;
    QTimer m_windDown;
    int m_windDownSteps = 0;
    bool m_inMainLoop = false;
};
