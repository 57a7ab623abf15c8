/*
 * Passes colour settings between callers and one shared ColorManager, and tells callers whether
 * the present scene has something a change applies to. A setter writes to the table first, so the
 * value is kept even when the result is false. That result comes from the scene, the selection or
 * the hovered object, depending on the colour; the support setters don't look and return true.
 * Getters read the table and split the colour into four output references.
 */
#include "MaterialManagerImpl.h"

#include <cstdio>
#include <exception>
#include <new>

#include "graph/ColorManager.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

// Looked up again on each call, so this class holds no pointer to the table. The same goes for the
// scene below.
ColorManager* table()
{
    return Singleton<ColorManager>::instance();
}

Scene* scene()
{
    return Singleton<Scene>::instance();
}

// Asks only whether the scene's model list has an entry, not whether that model uses the slot
// whose colour changed.
bool sceneHasModel()
{
    return !scene()->getModel().empty();
}

// The hover setters share this test, for picked and unpicked models alike. It doesn't tell which
// of the two kinds the hovered object is.
bool hasHoverObject()
{
    return Singleton<PickContainer>::instance()->hoverObject() != nullptr;
}

// Puts the colour last to match getColorComponent, which takes the four outputs first. The getters
// go through here, so the order of components is settled in one place.
void split(const Color& c, float& r, float& g, float& b, float& a)
{
    MaterialManager::getColorComponent(r, g, b, a, c);
}

} // namespace

// The components go to Color as given, with no clamping here. In an empty scene the colour is
// stored and the result is false; models added later can still use it, as it stays in the table.
bool MaterialManagerImpl::setModelColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setModelColor(slot, Color(r, g, b, a));
    return sceneHasModel();
}

void MaterialManagerImpl::getModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a)
{
    split(table()->getModelColor(slot), r, g, b, a);
}

// Depends on the selection instead of the scene: with three models loaded and none picked, the
// colour is stored and the result is false.
bool MaterialManagerImpl::setPickedModelColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setPickedModelColor(slot, Color(r, g, b, a));
    return !Singleton<PickContainer>::instance()->getModel().empty();
}

void MaterialManagerImpl::getPickedModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a)
{
    split(table()->getPickedModelColor(slot), r, g, b, a);
}

// Depends on an object being under the pointer at this moment, so the same call can give true now
// and false after the hover ends.
bool MaterialManagerImpl::setModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setModelHoverColor(slot, Color(r, g, b, a));
    return hasHoverObject();
}

void MaterialManagerImpl::getModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b, float& a)
{
    split(table()->getModelHoverColor(slot), r, g, b, a);
}

bool MaterialManagerImpl::setPickedModelHoverColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setPickedModelHoverColor(slot, Color(r, g, b, a));
    return hasHoverObject();
}

void MaterialManagerImpl::getPickedModelHoverColor(const ExtruderType& slot, float& r, float& g, float& b,
                                                   float& a)
{
    split(table()->getPickedModelHoverColor(slot), r, g, b, a);
}

bool MaterialManagerImpl::setModelOutlineColor(float r, float g, float b, float a)
{
    table()->setModelOutlineColor(Color(r, g, b, a));
    // Two conditions must hold: a model exists and outlines are switched on. A colour set while
    // they are off is stored and gives false.
    return sceneHasModel() && scene()->isOutlineShown();
}

void MaterialManagerImpl::getModelOutlineColor(float& r, float& g, float& b, float& a)
{
    split(table()->getModelOutlineColor(), r, g, b, a);
}

bool MaterialManagerImpl::setSteepSurfaceColor(float r, float g, float b, float a)
{
    table()->setSteepSurfaceColor(Color(r, g, b, a));
    // Like the outline colour, this one counts only while its display is switched on.
    return sceneHasModel() && scene()->isSteepShown();
}

void MaterialManagerImpl::getSteepSurfaceColor(float& r, float& g, float& b, float& a)
{
    split(table()->getSteepSurfaceColor(), r, g, b, a);
}

bool MaterialManagerImpl::setTouchFloorSurfaceColor(float r, float g, float b, float a)
{
    table()->setTouchFloorSurfaceColor(Color(r, g, b, a));
    // No display switch is asked here, unlike for the steep surfaces; a model in the scene is
    // enough.
    return sceneHasModel();
}

void MaterialManagerImpl::getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a)
{
    split(table()->getTouchFloorSurfaceColor(), r, g, b, a);
}

bool MaterialManagerImpl::setGcodeModelColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setGcodeModelColor(slot, Color(r, g, b, a));
    // G-code has its own object in the scene, so the list of ordinary models plays no part. The
    // support colour below uses the same test.
    return scene()->gcodeModel() != nullptr;
}

void MaterialManagerImpl::getGcodeModelColor(const ExtruderType& slot, float& r, float& g, float& b, float& a)
{
    split(table()->getGcodeModelColor(slot), r, g, b, a);
}

bool MaterialManagerImpl::setGcodeSupportColor(const ExtruderType& slot, float r, float g, float b, float a)
{
    table()->setGcodeSupportColor(slot, Color(r, g, b, a));
    return scene()->gcodeModel() != nullptr;
}

void MaterialManagerImpl::getGcodeSupportColor(const ExtruderType& slot, float& r, float& g, float& b, float& a)
{
    split(table()->getGcodeSupportColor(slot), r, g, b, a);
}

bool MaterialManagerImpl::setModelErrorColor(float r, float g, float b, float a)
{
    table()->setModelErrorColor(Color(r, g, b, a));
    // Gives true for a scene with models even if none of them has an error, as that isn't
    // examined.
    return sceneHasModel();
}

void MaterialManagerImpl::getModelErrorColor(float& r, float& g, float& b, float& a)
{
    split(table()->getModelErrorColor(), r, g, b, a);
}

// The support colours are plain fields of the table and are assigned directly, without a setter.
// The result is a constant true, so it says nothing about whether supports exist.
bool MaterialManagerImpl::setSupportColor(float r, float g, float b, float a)
{
    table()->supportColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getSupportColor(float& r, float& g, float& b, float& a)
{
    split(table()->supportColor, r, g, b, a);
}

// Held apart from the alpha inside supportColor; setting one leaves the other unchanged.
bool MaterialManagerImpl::setSupportBackAlpha(float alpha)
{
    table()->supportBackAlpha = alpha;
    return true;
}

float MaterialManagerImpl::getSupportBackAlpha()
{
    return table()->supportBackAlpha;
}

bool MaterialManagerImpl::setPickedSupportColor(float r, float g, float b, float a)
{
    table()->pickedSupportColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getPickedSupportColor(float& r, float& g, float& b, float& a)
{
    split(table()->pickedSupportColor, r, g, b, a);
}

bool MaterialManagerImpl::setSupportHoverColor(float r, float g, float b, float a)
{
    table()->supportHoverColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getSupportHoverColor(float& r, float& g, float& b, float& a)
{
    split(table()->supportHoverColor, r, g, b, a);
}

bool MaterialManagerImpl::setPickedSupportHoverColor(float r, float g, float b, float a)
{
    table()->pickedSupportHoverColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getPickedSupportHoverColor(float& r, float& g, float& b, float& a)
{
    split(table()->pickedSupportHoverColor, r, g, b, a);
}

// The preview colours are separate fields from the support colours above, so changing one set
// doesn't carry over to the other.
bool MaterialManagerImpl::setSupportPreviewColor(float r, float g, float b, float a)
{
    table()->supportPreviewColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getSupportPreviewColor(float& r, float& g, float& b, float& a)
{
    split(table()->supportPreviewColor, r, g, b, a);
}

bool MaterialManagerImpl::setSupportPreviewErrorColor(float r, float g, float b, float a)
{
    table()->supportPreviewErrorColor = Color(r, g, b, a);
    return true;
}

void MaterialManagerImpl::getSupportPreviewErrorColor(float& r, float& g, float& b, float& a)
{
    split(table()->supportPreviewErrorColor, r, g, b, a);
}

// The radius sits in the colour table too. The result is true only during a rotate drag.
bool MaterialManagerImpl::setRotationBallRadius(float radius)
{
    table()->rotationBallRadius = radius;
    ModelManipulation* gizmo = scene()->modelManipulation();
    // There may be no gizmo, so the pointer is tested before its mode is read; without one the
    // result is false.
    return gizmo && gizmo->draggingMode() == DRAGGING_ROTATE;
}

// The plane's existence decides the result, for the plain and the picked colour alike; whether the
// plane is picked now isn't asked.
bool MaterialManagerImpl::setCutPlaneColor(float r, float g, float b, float a)
{
    table()->cutPlaneColor = Color(r, g, b, a);
    return scene()->cutPlane() != nullptr;
}

void MaterialManagerImpl::getCutPlaneColor(float& r, float& g, float& b, float& a)
{
    split(table()->cutPlaneColor, r, g, b, a);
}

bool MaterialManagerImpl::setCutPlanePickedColor(float r, float g, float b, float a)
{
    table()->cutPlanePickedColor = Color(r, g, b, a);
    return scene()->cutPlane() != nullptr;
}

void MaterialManagerImpl::getCutPlanePickedColor(float& r, float& g, float& b, float& a)
{
    split(table()->cutPlanePickedColor, r, g, b, a);
}

void MaterialManagerImpl::setModelGraudalLayerColors(const std::vector<GradualLayer>& layers)
{
    // The copy of the list is the only allocation; it must not leave the interface.
    try {
        table()->setModelGradualColors(layers);
    } catch (const std::bad_alloc& e) {
        // bad_alloc derives from std::exception, so its handler has to come first or it would
        // never be reached. Either way the failure is only printed, and the caller gets no sign of
        // it.
        std::printf("Bad Alloc: %s\n", e.what());
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
    }
}

// Unlike most setters here it has no result, so a caller must decide by itself whether to redraw.
void MaterialManagerImpl::setModelCurrentColor(float r, float g, float b, float a)
{
    table()->setModelCurrentColorForSupport(Color(r, g, b, a));
}

void MaterialManagerImpl::getModelCurrentColor(float& r, float& g, float& b, float& a)
{
    split(table()->modelCurrentColorForSupport(), r, g, b, a);
}

} // namespace graph
