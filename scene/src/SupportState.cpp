/*
 * Records a support's shape, settings and placement so that they can be compared and put back
 * later. of takes the record, and restore applies it to the same support object. Shape and
 * placement are handled apart, so a support that was merely moved is not given its data again.
 */
#include "graph/SupportState.h"

#include "Placement.h"
#include "graph/Support.h"

namespace graph {

namespace {

// The comparison is exact, without tolerance, so even a tiny edit counts as a change.
bool samePoints(const std::vector<zrmesh::Vector3>& a, const std::vector<zrmesh::Vector3>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) {
            return false;
        }
    }
    return true;
}

bool sameParam(const support::SupportStructureParam& a, const support::SupportStructureParam& b)
{
    return a.tipType == b.tipType && a.postSize == b.postSize && a.tipSize == b.tipSize &&
           a.tipAngle == b.tipAngle && a.tipBallSize == b.tipBallSize && a.baseSize == b.baseSize &&
           a.baseHeight == b.baseHeight;
}

} // namespace

// The model is passed in because the support may have lost its parent link by this time. A null
// support gives a record that restore ignores.
SupportState SupportState::of(const std::shared_ptr<Support>& support, const std::shared_ptr<Model>& model)
{
    SupportState state;
    state.support = support;
    state.model = model;
    if (!support) {
        return state;
    }
    state.matrix = support->transformMatrix();
    state.type = support->type();
    state.param = support->param();
    state.data = support->data();
    state.pieces.reserve(support->supportParts().size());
    for (const SupportPart& part : support->supportParts()) {
        support::MeshTypeInfo piece;
        piece.type = part.kind;
        piece.mesh = part.mesh;
        piece.matrix = part.matrix;
        state.pieces.push_back(piece);
    }
    return state;
}

// Meshes are compared as pointers, so an equal mesh in another object counts as different. The
// order of the parts matters too, while the support's own matrix is left to restore.
bool SupportState::sameShape(const Support& other) const
{
    const support::SupportData& d = other.data();
    if (other.type() != type || !sameParam(other.param(), param) || d.invalid != data.invalid ||
        d.hasTop != data.hasTop || d.hasBottom != data.hasBottom || d.bottomOnModel != data.bottomOnModel ||
        !samePoints(d.points, data.points)) {
        return false;
    }
    const std::vector<SupportPart>& parts = other.supportParts();
    if (parts.size() != pieces.size()) {
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].kind != pieces[i].type || parts[i].mesh != pieces[i].mesh ||
            parts[i].matrix != pieces[i].matrix) {
            return false;
        }
    }
    return true;
}

void SupportState::restore() const
{
    if (!support) {
        return;
    }
    if (!sameShape(*support)) {
        support::SupportStructure structure;
        structure.type = support->supportType();
        structure.data = data;
        structure.meshes = pieces;
        support->setData(structure, type, param);
    }
    // The matrix is read after setData, so a placement changed by that call is corrected here as
    // well.
    if (support->transformMatrix() != matrix) {
        support->transform(moveBetween(support->transformMatrix(), matrix));
    }
}

} // namespace graph
