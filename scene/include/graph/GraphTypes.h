#pragma once

#include "graph/ProcessCB.h"

#include <limits>

namespace graph {

// "No limit" for clip heights, distances and boxes: the largest finite float
// and its negative (not the smallest positive float).
constexpr float FLOAT_MAX = std::numeric_limits<float>::max();
constexpr float FLOAT_MIN = std::numeric_limits<float>::lowest();

// Status bits of a scene object.
enum RenderStatus : int {
    RENDER_STATUS_NONE = 0,
    RENDER_STATUS_HOVERED = 1,
    RENDER_STATUS_PICKED = 2
};

// The pass in which a model or one of its parts draws itself.
enum ModelRenderMode : int {
    MODEL_RENDER_NORMAL = 0,
    MODEL_RENDER_PREVIEW = 1,
    MODEL_RENDER_TRANSLUCENT = 2
};

// Material slot of a model.
enum ExtruderType : int {
    EXTRUDER_NONE = 0,
    EXTRUDER_FIRST = 1,
    EXTRUDER_SECOND = 2
};

// Centre of a model rotation: 0 the model's centre, anything else a given point.
enum RotatePolicy : int {
    ROTATE_MODEL_CENTER = 0,
    ROTATE_GIVEN_POINT = 1
};

// Centre of a model scale: 1 the model's centre, 2 (and anything else) a given point.
enum ScalePolicy : int {
    SCALE_NONE = 0,
    SCALE_MODEL_CENTER = 1,
    SCALE_GIVEN_POINT = 2
};

// Axis whose coordinate a mirror negates.
enum AxisType : int {
    AXIS_X = 0,
    AXIS_Y = 1,
    AXIS_Z = 2
};

// How a mesh model is drawn in the normal pass.
enum DisplayMode : int {
    DISPLAY_NORMAL = 0,
    DISPLAY_OUTLINE = 1,
    DISPLAY_SHADER_OUTLINE = 2
};

// The scene's editing mode.
enum RenderMode : int {
    RENDER_MODE_MODEL = 0,
    RENDER_MODE_PREVIEW = 1,
    RENDER_MODE_SUPPORT = 2,
    RENDER_MODE_HOLE = 3,
    RENDER_MODE_LABEL = 4
};

// The standard views.
enum ViewMode : int {
    VIEW_HOME = 0,
    VIEW_TOP = 1,
    VIEW_BOTTOM = 2,
    VIEW_FRONT = 3,
    VIEW_BACK = 4,
    VIEW_LEFT = 5,
    VIEW_RIGHT = 6
};

enum ProjectionMode : int {
    PROJECTION_PERSPECTIVE = 0,
    PROJECTION_ORTHOGRAPHIC = 1
};

// Frame of a view rotation: 0 the scene's axes, 1 the view's axes.
enum RotateSpace : int {
    ROTATE_SPACE_SCENE = 0,
    ROTATE_SPACE_VIEW = 1
};

// What the caller must refresh after an operation.
enum UpdateType : int {
    UPDATE_NONE = 0,
    UPDATE_MODEL = 1,
    UPDATE_SUPPORT = 3,
    UPDATE_HOLE = 4,
    UPDATE_ROTATE_CIRCLE = 6,
    UPDATE_CUT_PLANE = 7,
    UPDATE_FRAME = 8,
    UPDATE_ERASER = 9,
    UPDATE_DRAWING_PIN = 10,
    UPDATE_VIEW_BOX = 11,
    UPDATE_SCENE = 12
};

// Which kinds of object show hover and pick colours.
enum HighlightType : int {
    HIGHLIGHT_NONE = 0,
    HIGHLIGHT_ALL = 1,
    HIGHLIGHT_MODEL = 2,
    HIGHLIGHT_SUPPORT = 3,
    HIGHLIGHT_HOLE = 4
};

// How the selection treats a pick: 0 replace, 1 toggle, 2 add.
enum PickMode : int {
    PICK_SINGLE = 0,
    PICK_MULTI = 1,
    PICK_ADD = 2
};

} // namespace graph

namespace graph {

} // namespace graph
