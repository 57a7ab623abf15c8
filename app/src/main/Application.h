#pragma once

#include <QApplication>
#include <QString>

// The program's application object: the style sheet of the current font
// size (restyling every open window when the size changes) and the desktop's
// requests to open a document, which become loads. Lives on the stack of
// the start-up function for the whole run.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // The base sheet with every control height set to height pixels.
    static QString styleSheet(int height);
    // The font family list and the pixel size of the current font size.
    static QString fontStyleSheet();
    // Control height of a font size: 28, 36, 47.
    static int controlHeight(int fontSize);

    void onFontSizeChanged();

protected:
    bool event(QEvent* e) override;
};
