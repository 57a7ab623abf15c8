#pragma once

// The overlay menu's tests: the menu in a view test's scene and models made
// to be picked with a drain hole or a support.

#include "ViewTest.h"

#include "workspace/OverlayMenu.h"

#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/Support.h"

#include <memory>
#include <string>

namespace menutest {

// The gizmo's rotation rings; the view's drag mode puts the gizmo in.
inline bool rotationHandles()
{
    if (!viewtest::scene()->modelManipulation())
        scenetest::gm().setDraggingMode(graph::DRAGGING_TRANSLATE);
    return viewtest::scene()->modelManipulation()->isCircleEnabled();
}

// The menu in the view's scene at the view's size, its keys on the view's
// window, as the main window keeps it; the proxy owns it.
inline OverlayMenu& addMenu(viewtest::ViewChildCase& c)
{
    auto* menu = new OverlayMenu;
    c.gscene()->addWidget(menu);
    c.view()->addActions(menu->keyActions());
    menu->resize(c.viewport()->size());
    c.frame();
    return *menu;
}

// A box, with a drain hole and a support when asked.
inline graph::ModelPtr fittedBox(const std::string& name, float x, bool hole, bool support)
{
    graph::ModelPtr model = scenetest::box(10, x, 0, name);
    if (hole)
        model->addHole(std::make_shared<graph::HoleStructure>(zrmesh::Vector3(x + 5, 5, 10), zrmesh::Vector3(0, 0, 1),
                                                              graph::HoleParam()));
    if (support) {
        auto post = std::make_shared<graph::Support>();
        support::MeshTypeInfo piece;
        piece.type = support::MESH_POST;
        piece.mesh =
            std::static_pointer_cast<graph::MeshModel>(scenetest::box(1, x + 2, 2, "post"))->getModelMesh();
        post->convertMeshInfo({piece});
        model->addSupport(post);
    }
    return model;
}

} // namespace menutest
