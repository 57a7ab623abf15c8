/*
 * Turns the fault counts kept on a mesh model into translated sentences, both for the state of the
 * mesh and for the outcome of a repair. Each count goes through add, which drops zeros and picks
 * the singular or plural text, into a list that sentence joins with commas and closes with a full
 * stop. checkParts words the full check's faults for problem and for the leftovers in summary, so
 * both read alike. repairedMessage sets one summary per repaired model under a heading.
 */
#include "back/RepairTexts.h"

#include "back/TextMgr.h"

#include "graph/MeshModel.h"

#include <QCoreApplication>
#include <QStringList>

namespace RepairTexts {

namespace {

// Every source below is marked for the translation files where it stands.
QString words(const char* source) { return QCoreApplication::translate("repair", source); }

// "1 hole" or "3 holes", each form its own text for the translation.
QString counted(int n, const char* one, const char* many) { return (n == 1 ? words(one) : words(many)).arg(n); }

// Skips a count of zero or less, so a list that is still empty afterwards means there was nothing
// to name; the callers test for that and put a general sentence in its place.
void add(QStringList& parts, int n, const char* one, const char* many)
{
    if (n > 0)
        parts << counted(n, one, many);
}

// The difference, held at zero: 3 found and 1 left give 2, while 1 found and 4 left give 0 rather
// than -3, and add then leaves that fault out.
int mended(int found, int left) { return found > left ? found - left : 0; }

// The full check's faults, as a list of counts.
QStringList checkParts(const graph::MeshFaults& f)
{
    QStringList parts;
    add(parts, f.holes, QT_TRANSLATE_NOOP("repair", "%1 hole"), QT_TRANSLATE_NOOP("repair", "%1 holes"));
    add(parts, f.gaps, QT_TRANSLATE_NOOP("repair", "%1 gap"), QT_TRANSLATE_NOOP("repair", "%1 gaps"));
    add(parts, f.openBorders, QT_TRANSLATE_NOOP("repair", "%1 open border"),
        QT_TRANSLATE_NOOP("repair", "%1 open borders"));
    add(parts, f.flippedFaces, QT_TRANSLATE_NOOP("repair", "%1 face facing the wrong way"),
        QT_TRANSLATE_NOOP("repair", "%1 faces facing the wrong way"));
    add(parts, f.strayShells, QT_TRANSLATE_NOOP("repair", "%1 stray shell"),
        QT_TRANSLATE_NOOP("repair", "%1 stray shells"));
    add(parts, f.intersectingFaces, QT_TRANSLATE_NOOP("repair", "%1 intersecting face"),
        QT_TRANSLATE_NOOP("repair", "%1 intersecting faces"));
    return parts;
}

// Degenerate faces count here although checkParts has no words for them: without them, summary
// would report "No problem found." for a mesh whose only fault was degenerate faces.
bool checkFound(const graph::MeshFaults& f)
{
    return f.holes || f.gaps || f.openBorders || f.flippedFaces || f.strayShells || f.intersectingFaces ||
           f.degenerateFaces;
}

QString sentence(const QStringList& parts) { return parts.join(QStringLiteral(", ")) + QLatin1Char('.'); }

} // namespace

QString problem(const graph::ModelPtr& model)
{
    const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(model);
    // A null model fails the cast too and gets the empty string, like a model of another kind. Of
    // the check states only 1 leads to a text.
    if (!mesh || mesh->meshCheckState() != 1)
        return QString();
    const graph::MeshFaults* f = mesh->meshFaults();
    QStringList parts;
    // The full check's counts are used when there are any; otherwise only the two edge counts are
    // named. Without any record of faults the list stays empty and a general sentence below
    // serves.
    if (f && f->fromCheck) {
        parts = checkParts(*f);
    } else if (f) {
        add(parts, f->openEdges, QT_TRANSLATE_NOOP("repair", "%1 open edge (a hole in the surface)"),
            QT_TRANSLATE_NOOP("repair", "%1 open edges (holes in the surface)"));
        add(parts, f->wrongEdges,
            QT_TRANSLATE_NOOP("repair", "%1 edge where faces face against each other or more than two faces meet"),
            QT_TRANSLATE_NOOP("repair", "%1 edges where faces face against each other or more than two faces meet"));
    }
    // A mesh that has been through a repair gets wording without the advice to repair it.
    const bool repaired = mesh->getModelMesh() && mesh->getModelMesh()->m_fixed;
    if (parts.isEmpty())
        return repaired ? words(QT_TRANSLATE_NOOP(
                              "repair",
                              "The mesh still has faults after the repair: it is not closed or its faces do not all "
                              "face outward."))
                        : words(QT_TRANSLATE_NOOP(
                              "repair", "The mesh is not closed or its faces do not all face outward. Repair the model "
                                        "(Edit > Repair Model)."));
    if (repaired)
        return words(QT_TRANSLATE_NOOP("repair", "The mesh still has faults after the repair: %1"))
            .arg(sentence(parts));
    return words(QT_TRANSLATE_NOOP(
                     "repair",
                     "The mesh is not closed or not consistently oriented: %1 Repair the model (Edit > Repair Model)."))
        .arg(sentence(parts));
}

QString summary(const graph::RepairReport& report)
{
    const graph::MeshFaults& found = report.found;
    const graph::MeshFaults& left = report.left;
    // faultsRemain is asked as well, because it can be set while each found count is zero; such a
    // report must go on to the sentences about what remains.
    if (!checkFound(found) && !report.faultsRemain)
        return words(QT_TRANSLATE_NOOP("repair", "No problem found."));
    QStringList done;
    add(done, mended(found.holes, left.holes), QT_TRANSLATE_NOOP("repair", "%1 hole filled"),
        QT_TRANSLATE_NOOP("repair", "%1 holes filled"));
    add(done, mended(found.gaps, left.gaps), QT_TRANSLATE_NOOP("repair", "%1 gap closed"),
        QT_TRANSLATE_NOOP("repair", "%1 gaps closed"));
    add(done, mended(found.flippedFaces, left.flippedFaces), QT_TRANSLATE_NOOP("repair", "%1 face flipped"),
        QT_TRANSLATE_NOOP("repair", "%1 faces flipped"));
    add(done, mended(found.strayShells, left.strayShells), QT_TRANSLATE_NOOP("repair", "%1 stray shell removed"),
        QT_TRANSLATE_NOOP("repair", "%1 stray shells removed"));
    add(done, mended(found.intersectingFaces, left.intersectingFaces),
        QT_TRANSLATE_NOOP("repair", "%1 intersecting face removed"),
        QT_TRANSLATE_NOOP("repair", "%1 intersecting faces removed"));
    add(done, found.degenerateFaces, QT_TRANSLATE_NOOP("repair", "%1 degenerate face removed"),
        QT_TRANSLATE_NOOP("repair", "%1 degenerate faces removed"));
    QString text = done.isEmpty() ? words(QT_TRANSLATE_NOOP("repair", "Nothing could be mended.")) : sentence(done);
    // With 3 holes found, 1 left and faultsRemain set, the text becomes "2 holes filled. Still
    // found: 1 hole." When checkParts has no words for what is left, the general sentence stands
    // in.
    if (report.faultsRemain) {
        const QStringList still = checkParts(left);
        text += QLatin1Char(' ') +
                (still.isEmpty() ? words(QT_TRANSLATE_NOOP("repair", "Faults remain that the repair cannot mend."))
                                 : words(QT_TRANSLATE_NOOP("repair", "Still found: %1")).arg(sentence(still)));
    }
    return text;
}

QString repairedMessage(const graph::ModelPtrs& models)
{
    QStringList lines{ts(341)};
    for (const graph::ModelPtr& model : models) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(model);
        // Models without a mesh or without a report add no line, so the heading can stand alone.
        if (!mesh || !mesh->repairReport())
            continue;
        lines << QString::fromStdString(mesh->name()) + QStringLiteral(": ") + summary(*mesh->repairReport());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace RepairTexts
