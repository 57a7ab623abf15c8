/*
 * Commands that change a model's labels together with its mesh, so that both go forward and back
 * as one step. Engraving swaps the mesh through its base class and keeps the cached list of
 * engraved labels in line; an update goes from one full label state to another.
 */
#include "graph/FontEditCommands.h"

#include <algorithm>
#include <utility>

#include "graph/Singleton.h"

namespace graph {

namespace {

DataCache* cache()
{
    return Singleton<DataCache>::instance();
}

bool holds(const FontModelPtrs& labels, const FontModelPtr& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace

FontEngraveCommand::FontEngraveCommand(const MeshModelPtr& model, const FontModelPtr& label,
                                       const std::shared_ptr<zrmesh::Mesh>& cut)
    : ModelMeshUpdateCommand({{model, cut}}), m_model(model), m_label(label)
{
}

void FontEngraveCommand::start()
{
    ModelMeshUpdateCommand::start();
    // The map now holds the mesh the label was cut into.
    EngravedLabels labels = cache()->engravedLabels(m_model);
    labels.push_back({m_model, m_label, meshes().at(m_model)});
    cache()->setEngravedLabels(m_model, labels);
}

void FontEngraveCommand::cancel()
{
    // The mesh goes back first, then each entry for this label leaves the list; other engraved
    // labels stay.
    ModelMeshUpdateCommand::cancel();
    EngravedLabels labels = cache()->engravedLabels(m_model);
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [this](const EngravedLabel& e) { return e.label == m_label; }),
                 labels.end());
    cache()->setEngravedLabels(m_model, labels);
}

FontUpdateCommand::FontUpdateCommand(const MeshModelPtr& model, ModelLabels before, ModelLabels after)
    : Command(false, false), m_model(model), m_before(std::move(before)), m_after(std::move(after))
{
    // Without a new mesh, or with the same one, only the labels change and no mesh command is
    // made.
    if (m_after.mesh && m_after.mesh != m_before.mesh) {
        m_mesh = std::make_unique<ModelMeshUpdateCommand>(ModelMeshMap{{model, m_after.mesh}});
    }
}

void FontUpdateCommand::start()
{
    apply(m_before, m_after);
    if (m_mesh) {
        m_mesh->start();
    }
}

void FontUpdateCommand::cancel()
{
    apply(m_after, m_before);
    if (m_mesh) {
        m_mesh->cancel();
    }
}

void FontUpdateCommand::apply(const ModelLabels& from, const ModelLabels& to)
{
    if (!m_model) {
        return;
    }
    // Labels in both states are left alone: from A, B to B, C only A is removed and C added. The
    // engraved list is replaced as a whole.
    for (const FontModelPtr& label : from.raised) {
        if (!holds(to.raised, label)) {
            m_model->removeFontModel(label);
        }
    }
    for (const FontModelPtr& label : to.raised) {
        if (!holds(from.raised, label)) {
            m_model->addFontModel(label);
        }
    }
    cache()->setEngravedLabels(m_model, to.engraved);
}

} // namespace graph
