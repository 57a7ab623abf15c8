/*
 * Gives tests a model made of one box, and parts that log their matrices, to watch how
 * graph::Model passes on moves and keeps its cached values. The hooks are counted and then
 * forwarded to Model, and settle refreshes the caches and clears the counts before the step under
 * test.
 */
#pragma once

#include <string>
#include <vector>

#include <zrmesh/Matrix4.h>

#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"
#include "graph/PublicFunc.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

namespace testmodel {

// A part that remembers every matrix it was moved by.
template <class Part>
class RecordingPart : public Part {
public:
    std::vector<zrmesh::Matrix4> moves;
    // Part::transform is not called, so the part itself stays put; moves holds the matrices in
    // call order.
    void transform(const zrmesh::Matrix4& m) override { moves.push_back(m); }
};

using RecordingSupport = RecordingPart<graph::Support>;
using RecordingHole = RecordingPart<graph::HoleStructure>;
using RecordingRaft = RecordingPart<graph::SupportRaft>;

// A model whose body is a box; counts its hooks and can take parts.
class BoxModel : public graph::Model {
public:
    zrmesh::Vector3 lo, hi;
    int updates = 0;
    int resaves = 0;

    BoxModel(const zrmesh::Vector3& low, const zrmesh::Vector3& high) : lo(low), hi(high) { needUpdateAABB(); }

    void needUpdate() override
    {
        ++updates;
        Model::needUpdate();
    }
    void needResave() override
    {
        ++resaves;
        Model::needResave();
    }

    void render(graph::ModelRenderMode, const zrmesh::AABB&, float, float) override {}
    bool pointPick(graph::PickInfo&, const zrmesh::Ray&, float, float) override { return false; }
    bool rectanglePick(const zrmesh::Vector2&, const zrmesh::Vector2&, const zrmesh::Matrix4&, const double*,
                       const int*) override
    {
        return false;
    }
    zrmesh::Vector3 modelCenter() const override { return (lo + hi) * 0.5f; }
    const zrmesh::AABB& aabb() const override
    {
        // The box is rebuilt from lo and hi only while the flag is set, so a test that changes
        // them must mark the box stale first.
        if (m_boxStale) {
            m_aabb = graph::PublicFunc::transformBox(fullTransformedMatrix(), zrmesh::AABB(lo, hi));
            m_boxStale = false;
        }
        return m_aabb;
    }

    bool boxStale() const { return m_boxStale; }
    bool allBoxStale() const { return m_allBoxStale; }
    bool totalVolumeStale() const { return m_totalVolumeStale; }
    // Unlike aabb(), this returns the stored box without refreshing it.
    const zrmesh::AABB& cachedBox() const { return m_aabb; }
    void settle()
    {
        allAABB();
        m_totalVolumeStale = false;
        clearDirtyFlag();
        // Zeroed last, so that hooks run by the calls above are not counted.
        updates = resaves = 0;
    }
    // Goes straight into the list without calling a hook, so updates and resaves stay as they
    // were.
    void addPart(const graph::SupportPtr& s) { m_supports.push_back(s); }
    void addPart(const graph::HoleStructurePtr& h) { m_holes.push_back(h); }
    void setPart(const graph::SupportRaftPtr& r) { m_raft = r; }
    void addPart(const graph::FontModelPtr& f) { m_labels.push_back(f); }
};

} // namespace testmodel
