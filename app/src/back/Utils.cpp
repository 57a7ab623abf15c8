/*
 * Implements the shared static helpers for file-dialog filters, paths, language-dependent names,
 * small widget layouts and number text. Both language lookups first turn their input into
 * candidates and then call one matcher, so a folder and a plain list follow the same order of
 * preference. The variadic functions walk their arguments up to a null pointer and build on the
 * non-variadic overloads. A call must therefore end with a null of pointer type, or the walk reads
 * past its arguments.
 */
#include "back/Utils.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cstdarg>

namespace {

// One name seen by the language rules: what is compared, and what is given back.
struct LanCandidate {
    QString fileName;
    QString completeBaseName;
    QString result;
};

// Each rule goes through the whole list before a weaker one is tried, so the order of the
// candidates only decides between matches of the same rule. With prefix "Help-", language "de_AT"
// and suffix ".txt" it looks for "Help-de_AT.txt", "Help-de_DE.txt", the first base name starting
// with "Help-de_", and last "Help-en_US.txt".
QString matchLan(const QVector<LanCandidate>& candidates, const QString& prefix, const QString& lang,
                 const QString& suffix)
{
    const QString shortCode = lang.left(2);
    const QString own = prefix + lang + suffix;
    const QString mainCountry = prefix + shortCode + "_" + shortCode.toUpper() + suffix;
    const QString anyCountry = prefix + shortCode + "_";
    const QString english = prefix + "en_US" + suffix;
    for (const LanCandidate& c : candidates)
        if (c.fileName == own)
            return c.result;
    for (const LanCandidate& c : candidates)
        if (c.fileName == mainCountry)
            return c.result;
    for (const LanCandidate& c : candidates)
        if (c.completeBaseName.startsWith(anyCountry))
            return c.result;
    for (const LanCandidate& c : candidates)
        if (c.fileName == english)
            return c.result;
    return QString();
}

} // namespace

QString Utils::toQtFilter(const QStringList& exts)
{
    QStringList patterns;
    patterns.reserve(exts.size());
    for (const QString& e : exts)
        patterns << "*." + e;
    return patterns.join(' ');
}

// A null first pointer gives an empty string, as the loop then never runs.
QString Utils::toQtFilter(const QStringList* exts, ...)
{
    QStringList groups;
    va_list args;
    va_start(args, exts);
    for (const QStringList* l = exts; l; l = va_arg(args, const QStringList*))
        groups << toQtFilter(*l);
    va_end(args);
    return groups.join(";;");
}

QString Utils::toQtFilter2(const QStringList& exts) { return "(" + toQtFilter(exts) + ")"; }

void Utils::fromQtFilter(const QString& filter, QVector<QStringList>& groups)
{
    groups.clear();
    // The part is a copy because it is edited. "Models (*.stl *.obj)" becomes "Models *.stl *.obj"
    // and then the list "Models", "stl", "obj". An empty filter still gives one group, holding one
    // empty string.
    for (QString part : filter.split(";;")) {
        part.remove('(').remove(')');
        QStringList pieces = part.split(' ');
        for (QString& p : pieces)
            p.remove("*.");
        groups.append(pieces);
    }
}

bool Utils::isPathSeparator(char c) { return c == '/'; }

QString Utils::joinPath(const QString& a, const QString& b)
{
    if (a.endsWith('/'))
        return a + b;
    return a + QDir::separator() + b;
}

QString Utils::joinPath(const QString& a, const QString& b, const QString& c)
{
    return joinPath(a, b) + QDir::separator() + c;
}

// The first pointer is read without a test and must not be null; the parts after it must be plain
// char pointers, since va_arg converts nothing.
QString Utils::joinPath(const QString* first, ...)
{
    QString path = *first;
    va_list args;
    va_start(args, first);
    bool firstPart = true;
    for (const char* p = va_arg(args, const char*); p; p = va_arg(args, const char*)) {
        const QString part = QString::fromUtf8(p);
        // Only the first join looks for a separator at the end of the path; later parts get one in
        // front regardless.
        path = firstPart ? joinPath(path, part) : path + QDir::separator() + part;
        firstPart = false;
    }
    va_end(args);
    return path;
}

QString Utils::matchLanFile(const QString& dir, QString prefix, const QString& lang, const QString& suffix)
{
    const QDir folder(dir);
    // The wildcard limits the entries to the wanted prefix and suffix. Sorting by name makes the
    // any-country rule pick the same file on each run, the alphabetically first.
    const QFileInfoList entries =
        folder.entryInfoList(QStringList{prefix + "*" + suffix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QVector<LanCandidate> candidates;
    candidates.reserve(entries.size());
    for (const QFileInfo& f : entries)
        candidates.append({f.fileName(), f.completeBaseName(), f.absoluteFilePath()});
    return matchLan(candidates, prefix, lang, suffix);
}

QString Utils::matchLanStr(const QStringList& names, QString prefix, const QString& lang, const QString& suffix)
{
    QVector<LanCandidate> candidates;
    candidates.reserve(names.size());
    for (const QString& n : names) {
        // QFileInfo only splits the string here, so the names need not exist on disk and may carry
        // a folder, which the comparison ignores.
        const QFileInfo f(n);
        candidates.append({f.fileName(), f.completeBaseName(), n});
    }
    return matchLan(candidates, prefix, lang, suffix);
}

QBoxLayout* Utils::newWgtsLayout(QWidget* a, QWidget* b, QBoxLayout::Direction dir)
{
    auto* layout = new QBoxLayout(dir);
    layout->addWidget(a);
    layout->addWidget(b);
    return layout;
}

QBoxLayout* Utils::newWgtsLayout(QWidget* a, int spacing, QWidget* b, QBoxLayout::Direction dir)
{
    auto* layout = new QBoxLayout(dir);
    layout->addWidget(a);
    layout->addSpacing(spacing);
    layout->addWidget(b);
    return layout;
}

QBoxLayout* Utils::newLblWgtsLayout(const QString& label, QWidget* w, QBoxLayout::Direction dir)
{
    // The label has no parent yet; it gets one when the layout is installed on a widget.
    return newWgtsLayout(new QLabel(label), w, dir);
}

QBoxLayout* Utils::newCenterWgtsLayout(QWidget* w, QBoxLayout::Direction dir)
{
    auto* layout = new QBoxLayout(dir);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(w);
    return layout;
}

// The widget must not have a layout yet, as the outer one is installed on it here. Adding the
// frame to that layout makes it a child of the widget, so both are deleted with the widget.
QBoxLayout* Utils::makeFrame(QWidget* w, QBoxLayout::Direction dir)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setFrameStyle(QFrame::StyledPanel);
    auto* outer = new QBoxLayout(dir, w);
    outer->addWidget(frame);
    return new QBoxLayout(dir, frame);
}

void Utils::alignWgts(QLabel* first, ...)
{
    QVector<QLabel*> labels;
    va_list args;
    va_start(args, first);
    for (QLabel* l = first; l; l = va_arg(args, QLabel*))
        labels.append(l);
    va_end(args);
    alignWgts(labels);
}

void Utils::alignWgts(const QVector<QLabel*>& labels)
{
    // All texts are measured before any width is set, as the widest may come last. The width is
    // fixed and does not follow later text or font changes; call this again after them.
    int width = 0;
    for (QLabel* l : labels) {
        // A style sheet's font reaches the label only when it is polished.
        l->ensurePolished();
        width = std::max(width, QFontMetrics(l->font()).boundingRect(l->text()).width() + 4);
    }
    for (QLabel* l : labels)
        l->setFixedWidth(width);
}

void Utils::unselectButtonGroup(QButtonGroup* group)
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop. The buttons still emit their toggled signals.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        if (b->isChecked())
            b->setChecked(false);
    group->setExclusive(true);
}

void Utils::clearFocus(QWidget* w)
{
    // A widget that is already disabled is left alone; otherwise the last step would enable it.
    if (!w || !w->isEnabled())
        return;
    // Disabling also reaches the children, so a focused child loses the focus too, which
    // clearFocus on the parent alone would not do.
    w->setEnabled(false);
    w->clearFocus();
    w->setEnabled(true);
}

// The slot is looked up by name at run time, so the object's class must declare adjustSize as a
// slot or invokable. The queued call is dropped if the object is deleted first.
void Utils::needAdjustSize(QObject* o) { QMetaObject::invokeMethod(o, "adjustSize", Qt::QueuedConnection); }

QString Utils::elidedText(const QString& text, int width, const QFontMetrics& metrics)
{
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString Utils::toString(float value, int decimals)
{
    QString text = QString::number(double(value), 'f', decimals);
    // Without a decimal point the zeros are part of the number: 10 with no decimals must stay
    // "10". With one, the pattern takes the closing zeros and a point directly before them, so
    // "100.00" gives "100" and "1.50" gives "1.5".
    if (text.contains('.')) {
        static const QRegularExpression trailingZeros(QStringLiteral("(\\.){0,1}0+$"));
        text.remove(trailingZeros);
    }
    return text;
}

float Utils::fontScaleFactor(int fontSize)
{
    switch (fontSize) {
    case 1:
        return 1.3f;
    case 2:
        return 1.7f;
    default:
        return 1.0f;
    }
}
