/*
 * Moves a set of models to their layout places as one undoable step. Both constructors fill
 * m_pairs with a model and its target matrix and then call capture, so the pairs must be complete
 * by then. For LAYOUT_3D capture saves the matrices held at that moment, in lists that share the
 * indices of m_pairs, and start and cancel switch between saved and target matrices. Other layout
 * types save no matrices and are undone by the opposite translation.
 */
#include "graph/ModelLayoutCommand.h"

#include "CarryModelParts.h"

namespace graph {

namespace {

using zrmesh::Matrix4;
using zrmesh::Vector3;

Vector3 translationOf(const Matrix4& m)
{
    return Vector3(m[0][3], m[1][3], m[2][3]);
}

} // namespace

ModelLayoutApply::ModelLayoutApply(LayoutType type) : Command(false, false), m_type(type) {}

void ModelLayoutApply::capture()
{
    m_carry.assign(m_pairs.size(), Matrix4::identity);
    if (m_type != LAYOUT_3D) {
        return;
    }
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const ModelPtr& model = m_pairs[i].first;
        m_savedTransformed.push_back(model->transformedMatrix());
        m_savedInit.push_back(model->initMatrix());
        // Takes a point from the old placement to the new one: the old is transformed * init, so
        // the carry is new * old^-1. An old shift of x 10 and a new one of x 25 give a carry of x
        // 15.
        m_carry[i] = m_pairs[i].second * (m_savedTransformed[i] * m_savedInit[i]).inverse();
    }
}

void ModelLayoutApply::start()
{
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const ModelPtr& model = m_pairs[i].first;
        if (m_type == LAYOUT_3D) {
            model->setTransformedMatrix(Matrix4::identity);
            model->setInitMatrix(m_pairs[i].second);
            carryModelParts(model, m_carry[i]);
        } else {
            model->translate(translationOf(m_pairs[i].second), true);
        }
    }
}

void ModelLayoutApply::cancel()
{
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const ModelPtr& model = m_pairs[i].first;
        if (m_type == LAYOUT_3D) {
            model->setInitMatrix(m_savedInit[i]);
            model->setTransformedMatrix(m_savedTransformed[i]);
            // start moved the parts by the carry, so its inverse brings them back.
            carryModelParts(model, m_carry[i].inverse());
        } else {
            model->translate(-translationOf(m_pairs[i].second), true);
        }
    }
}

ModelLayoutCommand::ModelLayoutCommand(const ModelPtrs& models, float width, float depth, float height,
                                       LayoutType type, float spacing, float borderOffset)
    : ModelLayoutApply(type)
{
    std::vector<Matrix4> results;
    ModelLayout(width, depth, height).makeLayout(results, models, type, spacing, borderOffset, nullptr, nullptr);
    // A layout that placed fewer models moves none of the rest.
    for (size_t i = 0; i < models.size() && i < results.size(); ++i) {
        m_pairs.emplace_back(models[i], results[i]);
    }
    capture();
}

ModelLayoutCommand2::ModelLayoutCommand2(const ModelMatrixPairs& pairs, LayoutType type) : ModelLayoutApply(type)
{
    m_pairs = pairs;
    capture();
}

} // namespace graph
