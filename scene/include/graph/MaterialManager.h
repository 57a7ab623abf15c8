#pragma once

#include <vector>

#include "graph/Color.h"
#include "graph/GraphTypes.h"

namespace graph {

// The application's way into the colour table. Colours are four floats,
// red, green, blue, alpha. A setter stores first and then tells whether the
// change shows, so that the caller redraws.
class MaterialManager {
public:
    virtual ~MaterialManager() = default;

    // True when the scene holds a model.
    virtual bool setModelColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    // True when the selection holds a model.
    virtual bool setPickedModelColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getPickedModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    // True when an object is hovered.
    virtual bool setModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    virtual bool setPickedModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getPickedModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    // True when the scene holds a model and shows outlines.
    virtual bool setModelOutlineColor(float r, float g, float b, float a) = 0;
    virtual void getModelOutlineColor(float& r, float& g, float& b, float& a) = 0;
    // True when the scene holds a model and shows steep facets.
    virtual bool setSteepSurfaceColor(float r, float g, float b, float a) = 0;
    virtual void getSteepSurfaceColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setTouchFloorSurfaceColor(float r, float g, float b, float a) = 0;
    virtual void getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a) = 0;
    // True when the scene has a preview model.
    virtual bool setGcodeModelColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getGcodeModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    virtual bool setGcodeSupportColor(const ExtruderType& slot, float r, float g, float b, float a) = 0;
    virtual void getGcodeSupportColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) = 0;
    virtual bool setModelErrorColor(float r, float g, float b, float a) = 0;
    virtual void getModelErrorColor(float& r, float& g, float& b, float& a) = 0;
    // The support colours always ask for a redraw.
    virtual bool setSupportColor(float r, float g, float b, float a) = 0;
    virtual void getSupportColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setSupportBackAlpha(float alpha) = 0;
    virtual float getSupportBackAlpha() = 0;
    virtual bool setPickedSupportColor(float r, float g, float b, float a) = 0;
    virtual void getPickedSupportColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setSupportHoverColor(float r, float g, float b, float a) = 0;
    virtual void getSupportHoverColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setPickedSupportHoverColor(float r, float g, float b, float a) = 0;
    virtual void getPickedSupportHoverColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setSupportPreviewColor(float r, float g, float b, float a) = 0;
    virtual void getSupportPreviewColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setSupportPreviewErrorColor(float r, float g, float b, float a) = 0;
    virtual void getSupportPreviewErrorColor(float& r, float& g, float& b, float& a) = 0;
    // True while the gizmo rotates.
    virtual bool setRotationBallRadius(float radius) = 0;
    // True when a cut plane is registered with the scene.
    virtual bool setCutPlaneColor(float r, float g, float b, float a) = 0;
    virtual void getCutPlaneColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setCutPlanePickedColor(float r, float g, float b, float a) = 0;
    virtual void getCutPlanePickedColor(float& r, float& g, float& b, float& a) = 0;
    // Needs the view's OpenGL context current.
    virtual void setModelGraudalLayerColors(const std::vector<GradualLayer>& layers) = 0;
    // The marker line takes it at the next height its writers set.
    virtual void setModelCurrentColor(float r, float g, float b, float a) = 0;
    virtual void getModelCurrentColor(float& r, float& g, float& b, float& a) = 0;

    static void getColorComponent(float& r, float& g, float& b, float& a, const Color& color)
    {
        r = color.r;
        g = color.g;
        b = color.b;
        a = color.a;
    }
};

} // namespace graph
