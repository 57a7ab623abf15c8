#pragma once

#include <QBoxLayout>
#include <QString>
#include <QStringList>
#include <QVector>

enum DMachineId : int;
namespace graph {
enum PrinterType : int;
}

class QButtonGroup;
class QFontMetrics;
class QLabel;
class QObject;
class QWidget;

// Static helpers shared by the whole program; no state.
class Utils {
public:
    // File-dialog filters: groups of "*.ext" patterns joined by ";;".
    static QString toQtFilter(const QStringList& exts);
    // The lists until a null pointer, one group each.
    static QString toQtFilter(const QStringList* exts, ...);
    // One group in parentheses: "(*.stl *.obj)".
    static QString toQtFilter2(const QStringList& exts);
    // The inverse: one list per group, with "(", ")" and "*." removed; words
    // of a description stay in the list.
    static void fromQtFilter(const QString& filter, QVector<QStringList>& groups);

    static bool isPathSeparator(char c);
    // a + b when a ends with "/", else a + "/" + b (so an empty a gives "/b").
    static QString joinPath(const QString& a, const QString& b);
    // Only a is tested: a b that ends with "/" gives a doubled separator.
    static QString joinPath(const QString& a, const QString& b, const QString& c);
    // Further parts as UTF-8 strings until a null pointer.
    static QString joinPath(const QString* first, ...);

    // The absolute path of the file of the folder that suits the language
    // best (its own, then the language's main country, then any country of
    // the language, then en_US), or "" when none does.
    static QString matchLanFile(const QString& dir, QString prefix, const QString& lang, const QString& suffix);
    // The same rules over a list of names; returns the matching entry.
    static QString matchLanStr(const QStringList& names, QString prefix, const QString& lang,
                               const QString& suffix);

    // Layouts are new and parentless; the caller takes ownership.
    static QBoxLayout* newWgtsLayout(QWidget* a, QWidget* b, QBoxLayout::Direction dir);
    static QBoxLayout* newWgtsLayout(QWidget* a, int spacing, QWidget* b, QBoxLayout::Direction dir);
    static QBoxLayout* newLblWgtsLayout(const QString& label, QWidget* w, QBoxLayout::Direction dir);
    static QBoxLayout* newCenterWgtsLayout(QWidget* w, QBoxLayout::Direction dir);
    // Puts a boxed frame on the widget and returns the frame's own layout.
    static QBoxLayout* makeFrame(QWidget* w, QBoxLayout::Direction dir);
    // Gives the labels (until a null pointer) the width of the widest text, in
    // the font each draws with (a style sheet's included).
    static void alignWgts(QLabel* first, ...);
    static void alignWgts(const QVector<QLabel*>& labels);
    // Leaves an exclusive group with no button checked.
    static void unselectButtonGroup(QButtonGroup* group);
    // Takes the focus from the widget and all its children.
    static void clearFocus(QWidget* w);
    // Queues the object's adjustSize slot, after the pending layout changes.
    static void needAdjustSize(QObject* o);
    static QString elidedText(const QString& text, int width, const QFontMetrics& metrics);

    // Fixed notation without trailing zeros: 1.50 gives "1.5", 2.00 gives "2".
    static QString toString(float value, int decimals);
    // Font-size setting 1 gives 1.3, 2 gives 1.7, anything else 1.0.
    static float fontScaleFactor(int fontSize);

    // The picture of a printer model by its USB product id; ":/mac-brisko"
    // for a number no model has.
    static QString machineIcon(int pid);
    // The same by model id; ":/mac-brisko" for an id the table lacks.
    static QString machineIcon(DMachineId id);
    // The printer kind of the scene's print-time estimate for a model id.
    static graph::PrinterType graphPrinterType(DMachineId id);
};
