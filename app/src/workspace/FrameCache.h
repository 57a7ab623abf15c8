#pragma once

#include <QObject>

#include <functional>

// The last OpenGL frame of the 3D scene, kept in a texture of the view's
// context so that a repaint that changes nothing in the scene (a hovered
// button, a moved slider box, a dialog closed over the view, a progress
// report) puts the same picture back at the cost of one textured square
// instead of drawing every model again. Whoever changes the scene marks the
// frame out of date; a new viewport size does so by itself.
//
// GUI thread only, with the view's context current.
class FrameCache {
public:
    FrameCache() = default;
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    void invalidate() { m_stale = true; }
    bool isStale() const { return m_stale; }

    // Draws the frame into the viewport in which render() draws it: from
    // the texture when it is current, else through render(), after which it
    // is kept. When the texture cannot be had every frame is rendered.
    void draw(const std::function<void()>& render);

    // The frames rendered and the frames put back, for the tests.
    int renders() const { return m_renders; }
    int reuses() const { return m_reuses; }

    // Frees the texture; the context must be current.
    void release();

private:
    bool keep(int x, int y, int width, int height);
    void putBack() const;

    unsigned m_texture = 0;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    // The viewport of the last frame rendered.
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_stale = true;
    int m_renders = 0;
    int m_reuses = 0;
};

// Marks a frame out of date at every signal of the objects it watches (the
// scene front and the UI state tell each change of what the scene shows
// through one of theirs). Signals of a name beginning with an underscore
// are left out: they come from the task thread, ahead of the public ones.
class FrameCacheWatch : public QObject {
    Q_OBJECT
public:
    explicit FrameCacheWatch(FrameCache* frame, QObject* parent = nullptr) : QObject(parent), m_frame(frame) {}
    void watch(QObject* sender);

public slots:
    void changed() { m_frame->invalidate(); }

private:
    FrameCache* m_frame;
};
