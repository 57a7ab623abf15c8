#pragma once

#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/PlatHole.h"

namespace graph {

class Scene;

// The build volume: a box on the platform centred on the origin in x and y,
// from z = 0 to the build height. It records which sides the models cross
// and which side a mouse ray points at.
class BaseFrame {
public:
    // The side of the box a pick hit.
    enum FramePicked : int {
        FRAME_NONE = 0,
        FRAME_FRONT = 1,
        FRAME_BACK = 2,
        FRAME_LEFT = 3,
        FRAME_RIGHT = 4,
        FRAME_TOP = 5,
        FRAME_BOTTOM = 6
    };

    // size: width, depth, build height; the second size is kept for callers.
    BaseFrame(const zrmesh::Vector3& size, const zrmesh::Vector2& secondSize, Scene* scene);
    BaseFrame(const BaseFrame&) = delete;
    BaseFrame& operator=(const BaseFrame&) = delete;
    virtual ~BaseFrame() = default;

    // Takes effect on the shown height at the next update.
    void setFrameSize(const zrmesh::Vector3& size, const zrmesh::Vector2& secondSize);
    // Width, depth and the height currently shown.
    zrmesh::Vector3 getFrameSize() const { return m_frameSize; }
    const zrmesh::Vector2& secondSize() const { return m_secondSize; }
    // The region the view keeps in sight: 1.75 x the size's length around the
    // centre in x and y, the full build height in z.
    const zrmesh::AABB& getBoundingBox() const { return m_boundingBox; }

    void setPlatHoles(const std::vector<PlatHole>& holes);
    const std::vector<PlatHole>& platHoles() const { return m_platHoles; }
    void setScene(Scene* scene) { m_scene = scene; }

    void enableBoundaryCheck() { m_boundaryCheck = true; }
    void disableBoundaryCheck() { m_boundaryCheck = false; }
    bool isBoundaryCheckEnabled() const { return m_boundaryCheck; }
    // z at which the plate, the bottom edges and the holes are drawn.
    float floorHeight() const { return m_floorHeight; }

    // Shown height and crossed sides for the box of the models.
    void update(const zrmesh::AABB& modelsBox);
    // Any side crossed as of the last update.
    bool isOutofFrame() const;
    bool isLeftCrossed() const { return m_left; }
    bool isRightCrossed() const { return m_right; }
    bool isTopCrossed() const { return m_top; }
    bool isBottomCrossed() const { return m_bottom; }
    bool isFrontCrossed() const { return m_front; }
    bool isBackCrossed() const { return m_back; }

    // Edges, the plate (hidden in support editing unless seen from about
    // straight above or below), fences on crossed and picked sides and the
    // platform holes. Runs update first; needs the context current.
    void render();

    // The nearest side in front of the ray; a change asks the scene to redraw.
    bool pointPick(FramePicked& side, const zrmesh::Ray& ray);
    FramePicked pickedFrame() const { return m_picked; }
    // True when a side was picked.
    bool resetPickedFrame();

private:
    // In a system with the platform at [0, w] x [0, d].
    void renderFrame(bool hidePlate) const;
    void renderPlatform() const;
    void renderFences() const;
    // In scene coordinates, clipped to the platform.
    void renderPlatHoles() const;

    bool m_left = false;
    bool m_right = false;
    bool m_top = false;
    bool m_bottom = false;
    bool m_front = false;
    bool m_back = false;
    bool m_boundaryCheck = true;
    // Just under the models' z = 0.
    float m_floorHeight = -0.05f;
    zrmesh::Vector3 m_frameSize;
    Scene* m_scene;
    zrmesh::AABB m_boundingBox;
    FramePicked m_picked = FRAME_NONE;
    std::vector<PlatHole> m_platHoles;
    zrmesh::Vector2 m_secondSize;
};

} // namespace graph
