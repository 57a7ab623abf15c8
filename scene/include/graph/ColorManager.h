#pragma once

#include <cstdint>
#include <vector>

#include "graph/Color.h"
#include "graph/GraphTypes.h"

namespace graph {

// The one table of every colour the scene library draws with, held by
// Singleton<ColorManager>. Per-slot colours have two entries: slot 1 uses
// the second, every other slot the first. The support, cut plane, back alpha
// and ball radius entries are plain fields that the material interface and
// the renderers use directly.
class ColorManager {
public:
    ColorManager() = default;
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;

    void setModelColor(const ExtruderType& slot, const Color& color) { entry(m_modelColor, slot) = color; }
    const Color& getModelColor(const ExtruderType& slot) const { return entry(m_modelColor, slot); }
    void setPickedModelColor(const ExtruderType& slot, const Color& color) { entry(m_pickedModelColor, slot) = color; }
    const Color& getPickedModelColor(const ExtruderType& slot) const { return entry(m_pickedModelColor, slot); }
    void setModelHoverColor(const ExtruderType& slot, const Color& color) { entry(m_modelHoverColor, slot) = color; }
    const Color& getModelHoverColor(const ExtruderType& slot) const { return entry(m_modelHoverColor, slot); }
    void setPickedModelHoverColor(const ExtruderType& slot, const Color& color)
    {
        entry(m_pickedModelHoverColor, slot) = color;
    }
    const Color& getPickedModelHoverColor(const ExtruderType& slot) const
    {
        return entry(m_pickedModelHoverColor, slot);
    }
    void setGcodeModelColor(const ExtruderType& slot, const Color& color) { entry(m_gcodeModelColor, slot) = color; }
    const Color& getGcodeModelColor(const ExtruderType& slot) const { return entry(m_gcodeModelColor, slot); }
    void setGcodeSupportColor(const ExtruderType& slot, const Color& color)
    {
        entry(m_gcodeSupportColor, slot) = color;
    }
    const Color& getGcodeSupportColor(const ExtruderType& slot) const { return entry(m_gcodeSupportColor, slot); }

    void setModelOutlineColor(const Color& color) { m_outlineColor = color; }
    const Color& getModelOutlineColor() const { return m_outlineColor; }
    void setSteepSurfaceColor(const Color& color) { m_steepSurfaceColor = color; }
    const Color& getSteepSurfaceColor() const { return m_steepSurfaceColor; }
    void setTouchFloorSurfaceColor(const Color& color) { m_touchFloorSurfaceColor = color; }
    const Color& getTouchFloorSurfaceColor() const { return m_touchFloorSurfaceColor; }
    void setModelErrorColor(const Color& color) { m_modelErrorColor = color; }
    const Color& getModelErrorColor() const { return m_modelErrorColor; }
    void setCollideColor(const Color& color) { m_collideColor = color; }
    const Color& getCollideColor() const { return m_collideColor; }

    // The marker line the shaders draw at a height; the lowest float draws none.
    void setModelCurrentHeightColor(float height, const Color& color)
    {
        m_currentHeight = height;
        m_currentHeightColor = color;
    }
    void modelCurrentHeightColor(float& height, Color& color) const
    {
        height = m_currentHeight;
        color = m_currentHeightColor;
    }
    void setModelCurrentColorForSupport(const Color& color) { m_currentColorForSupport = color; }
    const Color& modelCurrentColorForSupport() const { return m_currentColorForSupport; }

    // The layer-height texture: a 1-D RGBA float texture, texel i holding the
    // layer value in red and the relative height in alpha. These need a
    // current OpenGL context.
    bool generateGradualTexture();
    void deleteGradualTexture();
    void setModelGradualColors(const std::vector<GradualLayer>& layers);
    uint32_t gradualTexture() const { return m_gradualTexture; }
    const std::vector<GradualLayer>& gradualLayers() const { return m_gradualLayers; }

    Color cutPlaneColor{0.4f, 0.0f, 0.0f, 0.5f};
    Color cutPlanePickedColor{0.75f, 0.0f, 0.0f, 0.5f};
    Color supportColor{0.0f, 0.7f, 0.0f, 1.0f};
    Color pickedSupportColor{0.0f, 1.0f, 1.0f, 1.0f};
    Color supportHoverColor{0.0f, 0.7f, 0.7f, 1.0f};
    Color pickedSupportHoverColor{0.0f, 1.0f, 1.0f, 1.0f};
    Color supportPreviewColor{0.0f, 0.7f, 0.0f, 1.0f};
    Color supportPreviewErrorColor{1.0f, 0.0f, 0.0f, 1.0f};
    float supportBackAlpha = 0.2f;
    float rotationBallRadius = 2.0f;

private:
    // Slot 1 picks the second entry; 0, 2 and anything out of range the first.
    static Color& entry(Color (&pair)[2], const ExtruderType& slot) { return pair[slot == EXTRUDER_FIRST ? 1 : 0]; }
    static const Color& entry(const Color (&pair)[2], const ExtruderType& slot)
    {
        return pair[slot == EXTRUDER_FIRST ? 1 : 0];
    }

    Color m_modelColor[2] = {{0.5f, 0.5f, 0.5f, 1.0f}, {0.4f, 0.4f, 0.7f, 1.0f}};
    Color m_pickedModelColor[2] = {{0.6f, 0.6f, 0.7f, 1.0f}, {0.5f, 0.5f, 0.8f, 1.0f}};
    Color m_modelHoverColor[2] = {{0.7f, 0.7f, 0.8f, 1.0f}, {0.6f, 0.6f, 0.9f, 1.0f}};
    Color m_pickedModelHoverColor[2] = {{0.7f, 0.7f, 0.8f, 1.0f}, {0.6f, 0.6f, 0.9f, 1.0f}};
    Color m_gcodeModelColor[2] = {{0.4f, 0.4f, 0.5f, 1.0f}, {0.4f, 0.4f, 0.7f, 1.0f}};
    Color m_gcodeSupportColor[2] = {{0.25f, 0.25f, 0.67f, 1.0f}, {0.25f, 0.4f, 0.05f, 1.0f}};
    Color m_outlineColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color m_steepSurfaceColor{1.0f, 0.0f, 0.0f, 1.0f};
    Color m_touchFloorSurfaceColor{0.0f, 0.0f, 1.0f, 1.0f};
    Color m_modelErrorColor{1.0f, 0.0f, 0.0f, 1.0f};
    float m_currentHeight = FLOAT_MIN;
    Color m_currentHeightColor{0.7f, 0.0f, 0.0f, 1.0f};
    Color m_currentColorForSupport{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_gradualTexture = 0;
    std::vector<GradualLayer> m_gradualLayers;
    Color m_collideColor{1.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace graph
