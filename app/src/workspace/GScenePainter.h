#pragma once

#include "graph/ModelManipulation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QVector>

class QFontMetrics;
class QPainter;

// The 2D overlays of the 3D view, drawn over the OpenGL frame and the
// overlay menu: the read-outs of a running model drag, the cut line drawn
// with the mouse and the pick rectangle drawn with Control held. Keeps the
// state of the line and the rectangle for the scene. Points are GL positions
// (origin at the bottom left); a point (x, y) is drawn at (x, H - y), H the
// height of the rectangle given to draw. The painter's state is changed and
// not restored.
class GScenePainter {
public:
    GScenePainter() = default;

    // The read-outs, then the cut line, then the pick rectangle.
    void draw(QPainter* painter, const QRectF& rect);
    // The read-outs of the running drag, from the scene front.
    void drawText(QPainter* painter, const QRectF& rect);
    // These read-outs, pushed apart when two or more.
    static void drawTexts(QPainter* painter, const QRectF& rect, QVector<graph::TextInfo> texts);
    void drawCutLine(QPainter* painter, const QRectF& rect);
    void drawPickRect(QPainter* painter, const QRectF& rect);

    void beginDrawCutLine(const QPointF& p);
    void moveCutLine(const QPointF& p);
    // Leaves the drawing state; true when the line has length.
    bool endDrawCutLine();
    bool isDrawingCutLine() const { return drawingCutLine; }
    const QPointF& cutLineStartPos() const { return cutLineStart; }
    const QPointF& cutLineEndPos() const { return cutLineEnd; }

    void beginDrawPickRect(const QPointF& p);
    void movePickRect(const QPointF& p);
    // Leaves the drawing state; true when the corners differ.
    bool endDrawPickRect();
    bool isDrawingPickRect() const { return drawingPickRect; }
    const QPointF& pickRectStartPos() const { return pickRectStart; }
    const QPointF& pickRectEndPos() const { return pickRectEnd; }
    // The rectangle as handed to the painter for a view of that height: its
    // size is negative where the cursor is left of or above the start.
    QRectF pickRectOnScreen(qreal height) const;

    // Moves overlapping read-outs apart vertically (y only); sorts by y.
    static void adjustText(QVector<graph::TextInfo>& texts, const QFontMetrics& metrics);
    // The read-out's colour, each component truncated (0.999 gives 254).
    static QColor textColor(const graph::TextInfo& info);

private:
    QPointF cutLineStart;
    QPointF cutLineEnd;
    bool drawingCutLine = false;
    QPointF pickRectStart;
    QPointF pickRectEnd;
    bool drawingPickRect = false;
};
