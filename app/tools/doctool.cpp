// The build's documentation tool.
//
//   sv_doctool pdf <out.pdf> <title> <chapter.md>...
//       The user manual: the chapters' Markdown in order, each from a new
//       page, after a title page with the contents; pictures are taken
//       relative to each chapter's folder and fitted to the page's width.
//   sv_doctool picture <in.png> <out.png> [max width]
//       A screenshot made small for the manual: scaled down to the width
//       (900 pixels unless given) and saved as an 8-bit palette PNG.
//
// Runs without a display (Qt's offscreen platform unless another is set).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// The width a picture may take on the page, in the layout's 96-dpi pixels:
// an A4 page's text width between 20 mm margins.
constexpr qreal kPictureWidth = 620.0;

int fail(const QString& text)
{
    std::fprintf(stderr, "sv_doctool: %s\n", qPrintable(text));
    return 1;
}

QString readText(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(f.readAll()) : QString();
}

// Links to pictures made absolute, so that one document holds chapters of
// several folders.
QString withAbsolutePictures(const QString& markdown, const QDir& folder)
{
    static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\(([^)\\s]+)\\)"));
    QString out;
    int last = 0;
    auto it = picture.globalMatch(markdown);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += markdown.mid(last, m.capturedStart() - last);
        const QString target = m.captured(2);
        const QString path = QUrl(target).isRelative() ? QUrl::fromLocalFile(folder.absoluteFilePath(target)).toString()
                                                       : target;
        out += QStringLiteral("![%1](%2)").arg(m.captured(1), path);
        last = m.capturedEnd();
    }
    return out + markdown.mid(last);
}

QString firstHeading(const QString& markdown)
{
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = heading.match(markdown);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Every picture loaded, at most the page's width, and every chapter's
// heading on a new page; the pictures that cannot be read are named in
// missing.
void layOut(QTextDocument& doc, QString* missing)
{
    bool firstChapter = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 1) {
            if (!firstChapter) {
                QTextCursor cursor(block);
                QTextBlockFormat f = block.blockFormat();
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.setBlockFormat(f);
            }
            firstChapter = false;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QUrl url(image.name());
            QImage picture(url.isLocalFile() ? url.toLocalFile() : image.name());
            if (picture.isNull()) {
                // A picture not taken yet (scripts/manual-pictures.sh takes
                // them) leaves its place empty: the text still builds.
                missing->append(image.name() + QLatin1Char(' '));
                picture = QImage(1, 1, QImage::Format_RGB32);
                picture.fill(Qt::white);
            }
            doc.addResource(QTextDocument::ImageResource, url, picture);
            const qreal width = std::min<qreal>(picture.width(), kPictureWidth);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

int makePdf(const QStringList& args)
{
    if (args.size() < 3)
        return fail("pdf needs <out.pdf> <title> <chapter.md>...");
    const QString out = args[0];
    const QString title = args[1];
    QString body;
    QStringList contents;
    for (const QString& chapter : args.mid(2)) {
        bool ok = false;
        const QString text = readText(chapter, &ok);
        if (!ok)
            return fail("cannot read " + chapter);
        const QString heading = firstHeading(text);
        if (!heading.isEmpty())
            contents << heading;
        body += withAbsolutePictures(text, QFileInfo(chapter).absoluteDir()) + QStringLiteral("\n\n");
    }
    QString front = QStringLiteral("# %1\n\n").arg(title);
    if (!contents.isEmpty()) {
        front += QStringLiteral("## Contents\n\n");
        for (int i = 0; i < contents.size(); ++i)
            front += QStringLiteral("%1. %2\n").arg(i + 1).arg(contents[i]);
        front += QStringLiteral("\n");
    }

    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.0);
    doc.setDefaultFont(font);
    doc.setMarkdown(front + body, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    QString missing;
    layOut(doc, &missing);
    if (!missing.isEmpty())
        std::fprintf(stderr, "sv_doctool: pictures missing, left empty: %s\n", qPrintable(missing));

    QDir().mkpath(QFileInfo(out).absolutePath());
    const QString partial = out + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("sv_doctool"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(300);
        doc.print(&writer);
    }
    QFile::remove(out);
    if (!QFile::rename(partial, out))
        return fail("cannot write " + out);
    return 0;
}

// The picture in the 256 colours it uses most (a screenshot has few: flat
// panels, text, a shaded model), each pixel given the nearest of them.
// Colours are counted at 5 bits a channel.
QImage toPalette(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    auto bin = [](QRgb c) { return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3); };
    std::vector<quint32> counts(1 << 15, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[bin(line[x])];
    }
    std::vector<int> used;
    for (int b = 0; b < int(counts.size()); ++b)
        if (counts[b])
            used.push_back(b);
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    if (used.size() > 256)
        used.resize(256);
    auto colour = [](int b) { return qRgb(((b >> 10) & 31) * 255 / 31, ((b >> 5) & 31) * 255 / 31, (b & 31) * 255 / 31); };
    QVector<QRgb> table;
    for (int b : used)
        table << colour(b);
    // Each bin's nearest palette entry, worked out once.
    std::vector<uchar> nearest(counts.size(), 0);
    for (int b = 0; b < int(counts.size()); ++b) {
        if (!counts[b])
            continue;
        const QRgb c = colour(b);
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < table.size(); ++i) {
            const int dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]), db = qBlue(c) - qBlue(table[i]);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        nearest[b] = uchar(best);
    }
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = nearest[bin(line[x])];
    }
    return out;
}

int makePicture(const QStringList& args)
{
    if (args.size() < 2)
        return fail("picture needs <in.png> <out.png> [max width]");
    QImage image(args[0]);
    if (image.isNull())
        return fail("cannot read " + args[0]);
    const int width = args.size() > 2 ? args[2].toInt() : 900;
    if (width > 0 && image.width() > width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    image = toPalette(image);
    QDir().mkpath(QFileInfo(args[1]).absolutePath());
    if (!image.save(args[1], "PNG", 0))
        return fail("cannot write " + args[1]);
    return 0;
}

} // namespace

// Qt's notes on the build machine (no runtime folder set) are no concern
// of the documents.
void quietNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("QStandardPaths:")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietNotes);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return fail("usage: sv_doctool pdf <out.pdf> <title> <chapter.md>... | picture <in.png> <out.png> [width]");
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("pdf"))
        return makePdf(args);
    if (mode == QLatin1String("picture"))
        return makePicture(args);
    return fail("unknown mode " + mode);
}
