/*
 * Paints three overlays in a fixed order and tracks the two that the mouse draws. A begin call
 * sets both points and a flag, move calls shift the end point, and the end call clears the flag
 * and reports whether the points differ. The draw methods read that state, skip a shape whose flag
 * is off, and flip y from bottom-up to top-down. Drag texts aren't kept here but fetched from
 * GraphMgr at each paint.
 */
#include "workspace/GScenePainter.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) <= 1e-12 && std::abs(a.y() - b.y()) <= 1e-12;
}

// The text's box at the entry's height: the metrics' box moved by y along
// the vertical axis only.
QRect textBox(const graph::TextInfo& info, const QFontMetrics& metrics)
{
    return metrics.boundingRect(info.text).translated(0, info.y);
}

} // namespace

void GScenePainter::draw(QPainter* painter, const QRectF& rect)
{
    drawText(painter, rect);
    drawCutLine(painter, rect);
    drawPickRect(painter, rect);
}

void GScenePainter::drawText(QPainter* painter, const QRectF& rect)
{
    QVector<graph::TextInfo> texts;
    Singleton<GraphMgr>::instance()->getDragText(texts);
    drawTexts(painter, rect, texts);
}

// Takes the list by value because adjustText reorders and moves the entries; the caller's list
// keeps its positions. Boxes are measured with the painter's own font, the one the text is drawn
// in.
void GScenePainter::drawTexts(QPainter* painter, const QRectF& rect, QVector<graph::TextInfo> texts)
{
    if (texts.size() >= 2)
        adjustText(texts, painter->fontMetrics());
    const double height = rect.height();
    for (const graph::TextInfo& info : qAsConst(texts)) {
        painter->setPen(textColor(info));
        // The baseline is cut to a whole pixel: height 600.5 and y 20 give 580.
        painter->drawText(QPointF(info.x, double(int(height - info.y))), info.text);
    }
}

// Components are expected in 0 to 1, as QColor accepts only 0 to 255; the result is opaque.
QColor GScenePainter::textColor(const graph::TextInfo& info)
{
    return QColor(int(info.color[0] * 255), int(info.color[1] * 255), int(info.color[2] * 255), 255);
}

// Works on the three lowest entries; any further ones are sorted but not moved.
void GScenePainter::adjustText(QVector<graph::TextInfo>& texts, const QFontMetrics& metrics)
{
    std::sort(texts.begin(), texts.end(),
              [](const graph::TextInfo& a, const graph::TextInfo& b) { return a.y < b.y; });
    if (texts.size() < 2)
        return;
    // Every box from the positions before anything moves.
    const QRect r0 = textBox(texts[0], metrics);
    const QRect r1 = textBox(texts[1], metrics);
    if (texts.size() == 2) {
        if (r0.intersects(r1)) {
            // Each entry takes half the overlap. With boxes 15 high starting 12 above y, entries
            // at 10 and 16 have r0 bottom 12 and r1 top 4, so d is 4 and they move to 6 and 20.
            const int d = (r0.bottom() - r1.top()) / 2;
            texts[0].y -= d;
            texts[1].y += d;
        }
        return;
    }
    const QRect r2 = textBox(texts[2], metrics);
    // The middle entry stays put and its neighbours move by the full overlap: the lower one by a
    // negative amount, the upper one by a positive amount.
    if (r0.intersects(r1))
        texts[0].y += r1.top() - r0.bottom();
    if (r2.intersects(r1))
        texts[2].y += r1.bottom() - r2.top();
}

void GScenePainter::drawCutLine(QPainter* painter, const QRectF& rect)
{
    if (!drawingCutLine)
        return;
    const qreal h = rect.height();
    QPen pen(QColor(0, 128, 255, 192));
    pen.setWidth(2);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QLineF line(cutLineStart.x(), h - cutLineStart.y(), cutLineEnd.x(), h - cutLineEnd.y());
    painter->drawLines(&line, 1);
}

// For height 600, start (100, 500) and end (300, 200), top is 100 and the result is 200 wide and
// 300 high. Swapping the points gives top 400, width -200 and height -300.
QRectF GScenePainter::pickRectOnScreen(qreal height) const
{
    const qreal top = height - pickRectStart.y();
    return QRectF(pickRectStart.x(), top, pickRectEnd.x() - pickRectStart.x(), (height - pickRectEnd.y()) - top);
}

void GScenePainter::drawPickRect(QPainter* painter, const QRectF& rect)
{
    if (!drawingPickRect)
        return;
    // Setting a pen from a colour resets its width to 1, so the cut line's width of 2 doesn't
    // carry over.
    painter->setPen(QColor(30, 144, 255, 128));
    painter->setBrush(QBrush(QColor(30, 144, 255, 64), Qt::SolidPattern));
    const QRectF r = pickRectOnScreen(rect.height());
    painter->drawRects(&r, 1);
}

void GScenePainter::beginDrawCutLine(const QPointF& p)
{
    // Both ends start at the press, so a release without a move counts as no line.
    cutLineStart = cutLineEnd = p;
    drawingCutLine = true;
}

void GScenePainter::moveCutLine(const QPointF& p) { cutLineEnd = p; }

bool GScenePainter::endDrawCutLine()
{
    drawingCutLine = false;
    // The points outlive the flag, so the caller can still read them after this returns.
    return !samePoint(cutLineStart, cutLineEnd);
}

void GScenePainter::beginDrawPickRect(const QPointF& p)
{
    pickRectStart = pickRectEnd = p;
    drawingPickRect = true;
}

void GScenePainter::movePickRect(const QPointF& p) { pickRectEnd = p; }

// Only identical corners give false; a rectangle with width but no height still counts.
bool GScenePainter::endDrawPickRect()
{
    drawingPickRect = false;
    return !samePoint(pickRectStart, pickRectEnd);
}
