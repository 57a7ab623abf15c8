/*
 * Declares the MaterialManager implementation that stores display colours and reports whether a
 * change concerns what is in the scene. Setters with a bool result store the value first and then
 * give that answer, so false doesn't mean that the value was refused. Getters fill four references
 * and have no failure result.
 */
#pragma once

#include "graph/MaterialManager.h"

namespace graph {

// Keeps no state: every operation works on the colour table and reads the
// scene and the selection for its result.
class MaterialManagerImpl : public MaterialManager {
public:
    // The slot selects which entry of the table is written, and reading with the same slot gives
    // that entry back. The result covers the scene as a whole, not the slot.
    bool setModelColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    // True only while at least one model is picked.
    bool setPickedModelColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getPickedModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    // True only while some object is hovered.
    bool setModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    bool setPickedModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getPickedModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    // One colour for all slots; the result also needs outlines to be shown.
    bool setModelOutlineColor(float r, float g, float b, float a) override;
    void getModelOutlineColor(float& r, float& g, float& b, float& a) override;
    bool setSteepSurfaceColor(float r, float g, float b, float a) override;
    void getSteepSurfaceColor(float& r, float& g, float& b, float& a) override;
    bool setTouchFloorSurfaceColor(float r, float g, float b, float a) override;
    void getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a) override;
    // The G-code colours have their own entries per slot, so setting a model colour doesn't change
    // them.
    bool setGcodeModelColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getGcodeModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    bool setGcodeSupportColor(const ExtruderType& slot, float r, float g, float b, float a) override;
    void getGcodeSupportColor(const ExtruderType& slot, float& r, float& g, float& b, float& a) override;
    bool setModelErrorColor(float r, float g, float b, float a) override;
    void getModelErrorColor(float& r, float& g, float& b, float& a) override;
    // From here to the preview error colour the setters return true whatever the scene holds.
    bool setSupportColor(float r, float g, float b, float a) override;
    void getSupportColor(float& r, float& g, float& b, float& a) override;
    bool setSupportBackAlpha(float alpha) override;
    float getSupportBackAlpha() override;
    bool setPickedSupportColor(float r, float g, float b, float a) override;
    void getPickedSupportColor(float& r, float& g, float& b, float& a) override;
    bool setSupportHoverColor(float r, float g, float b, float a) override;
    void getSupportHoverColor(float& r, float& g, float& b, float& a) override;
    bool setPickedSupportHoverColor(float r, float g, float b, float a) override;
    void getPickedSupportHoverColor(float& r, float& g, float& b, float& a) override;
    bool setSupportPreviewColor(float r, float g, float b, float a) override;
    void getSupportPreviewColor(float& r, float& g, float& b, float& a) override;
    bool setSupportPreviewErrorColor(float r, float g, float b, float a) override;
    void getSupportPreviewErrorColor(float& r, float& g, float& b, float& a) override;
    // A length and not a colour, with no getter in this class. The result is true only while a
    // rotate drag is under way.
    bool setRotationBallRadius(float radius) override;
    // True when the scene has a cut plane, and the same holds for the picked colour.
    bool setCutPlaneColor(float r, float g, float b, float a) override;
    void getCutPlaneColor(float& r, float& g, float& b, float& a) override;
    bool setCutPlanePickedColor(float r, float g, float b, float a) override;
    void getCutPlanePickedColor(float& r, float& g, float& b, float& a) override;
    // Replaces the gradual layer colours from the list. Standard exceptions are caught and printed
    // inside, so returning normally doesn't prove that the list was stored.
    void setModelGraudalLayerColors(const std::vector<GradualLayer>& layers) override;
    // Kept in the table for supports, apart from the colours per slot, and set without a result.
    void setModelCurrentColor(float r, float g, float b, float a) override;
    void getModelCurrentColor(float& r, float& g, float& b, float& a) override;
};

} // namespace graph
