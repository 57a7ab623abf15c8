/*
 * Makes sure one Qt application exists, then asks Qt which font it really resolves for the glyph
 * settings.
 */
#include "FontApp.h"

#include <cstdlib>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include "GlContext.h"
#include "graph/MakeFontMesh.h"

bool ensureFontApp()
{
    if (!QGuiApplication::instance()) {
        const char* display = std::getenv("DISPLAY");
        if (display && *display) {
            makeGlContextCurrent();
        }
        if (!QGuiApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Static, because Qt keeps referring to argc and argv for the application's lifetime.
            static int argc = 1;
            static char name[] = "graph_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    QFont font(QString::fromLatin1(graph::MakeFontMesh::kFamily));
    font.setPixelSize(graph::MakeFontMesh::kPixelSize);
    font.setWeight(75);
    // QFontInfo describes the matched font, so a substituted family shows up here.
    const QFontInfo info(font);
    return info.family() == QLatin1String(graph::MakeFontMesh::kFamily) && info.bold();
}
