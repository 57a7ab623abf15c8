#pragma once

#include <memory>

#include <QMetaType>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>

namespace zrmesh {
class Mesh;
struct slc_data_t;
}

namespace graph {

class Model;

// Whether the job can be printed as it stands.
enum PrintableType : int {
    PRINTABLE = 0,
    PRINTABLE_OUT_OF_FRAME = 1,
    PRINTABLE_FLOATING = 2,
    PRINTABLE_MESH_ERROR = 3
};

// One model's entry of a collision check, copied on the GUI thread. The check
// reads only this copy: the mesh or contour data it names are the ones the
// model held when the copy was made, kept alive by these pointers, so the GUI
// thread may replace the model's mesh meanwhile.
struct CollisionInfo {
    std::shared_ptr<Model> model;
    // The model's own box in scene coordinates, without supports.
    zrmesh::AABB box;
    zrmesh::Matrix4 matrix;
    bool collide = false;
    // At most one is set; neither for a model that cannot be voxelized.
    std::shared_ptr<zrmesh::Mesh> mesh;
    std::shared_ptr<zrmesh::slc_data_t> slc;
};

// Registers PrintableType for queued signals under "graph::PrintableType";
// safe to call more than once.
void registerPrintableType();

} // namespace graph

Q_DECLARE_METATYPE(graph::PrintableType)
