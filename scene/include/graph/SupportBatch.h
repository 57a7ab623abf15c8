#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

#include "graph/Support.h"

namespace graph {

// Whether OpenGL buffer objects may be used; set when the scene's OpenGL
// entry points are loaded. False draws batches through display lists.
extern bool vboSupported;

// The supports drawn together in one call, up to kMaxFacets triangles. The
// scene keeps one for the preview support; a model keeps a set of them.
class SupportBatch {
public:
    static constexpr int kMaxFacets = 10000;
    // Positions, colours and normals: three floats per corner each.
    static constexpr int kBytesPerFacet = 108;

    SupportBatch() = default;
    SupportBatch(const SupportBatch&) = delete;
    SupportBatch& operator=(const SupportBatch&) = delete;
    // Needs the context the batch drew in.
    virtual ~SupportBatch();

    // True when the support would pass the limit (nothing changes). An empty
    // batch takes a support of any size, so a large one is still drawn. The
    // caller links the support to the batch.
    bool addSupport(const SupportPtr& support);
    // True when the support is not in the batch; otherwise unlinks it.
    bool removeSupport(const SupportPtr& support);
    // Unlinks and drops every support.
    void clearSupport();
    void needUpdate() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    int facetCount() const { return m_facetCount; }
    uint32_t glName() const { return m_name; }
    const std::vector<SupportPtr>& supports() const { return m_supports; }

    // Rebuilds what changed, then draws with one call. Needs a current context.
    virtual void render();

    static std::vector<zrmesh::Vector3> transformVertex(const std::vector<zrmesh::Vector3>& points,
                                                        const zrmesh::Matrix4& m);

    // The host copy of the buffer: n x 9 floats each for positions, normals
    // and colours. Returns the triangle count n.
    int fillArrays(std::vector<float>& positions, std::vector<float>& normals, std::vector<float>& colours);

protected:
    // 0 or an OpenGL error code.
    int updateBuffer();
    int updateDisplayList();

    bool m_dirty = false;
    uint32_t m_name = 0;
    int m_facetCount = 0;
    std::vector<SupportPtr> m_supports;
};

} // namespace graph
