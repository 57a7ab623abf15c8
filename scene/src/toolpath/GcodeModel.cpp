/*
 * Turns parsed moves into a stack of drawable layers and renders the first of them up to a chosen
 * number. setCommands builds the layers, then the bounding box if it is to be computed, then the
 * consumption; the box is taken from the layers and so has to come after them. Layers marked in
 * the file are taken over as they are, while a single one is split by changes in height.
 * m_currentLayer is a count, not an index, and covers the full stack once layers are built.
 */
#include "graph/GcodeModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "graph/ColorManager.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

const float kTolerance = 0.001f;

float zOf(const G1Command& m) { return m.position[2]; }

// Takes effect only while lighting is on, which beginRender sees to.
void setMaterial(const Color& c)
{
    const GLfloat rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, rgba);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
}

} // namespace

GcodeModel::GcodeModel(const std::string& path) : m_name(path), m_fileName(path) {}

// Fixes the box from the given half sizes, standing on z = 0, and keeps setCommands from computing
// one.
GcodeModel::GcodeModel(const std::string& path, float halfX, float halfY, float height)
    : m_name(path), m_fileName(path),
      m_aabb(zrmesh::Vector3(-halfX, -halfY, 0.0f), zrmesh::Vector3(halfX, halfY, height)), m_computeBox(0)
{
}

GcodeModel::~GcodeModel() = default;

void GcodeModel::clearLayerList() { m_layers.clear(); }

// Takes materialSecond before materialFirst, the reverse of the GcodeConsume constructor it feeds.
// These two and minutes are used only when compute is false.
int GcodeModel::setCommands(const std::vector<LayerCommand>& layers, bool compute, float minutes,
                            float materialSecond, float materialFirst)
{
    try {
        initlize(layers);
        if (m_computeBox) {
            calcAABB();
        }
        if (compute) {
            m_consume = std::make_unique<GcodeConsume>(layers);
        } else {
            m_consume = std::make_unique<GcodeConsume>(minutes, materialFirst, materialSecond);
        }
    } catch (...) {
        // Neither half-built layers nor old figures stay behind when the exception goes on to the
        // caller.
        clearLayerList();
        m_consume.reset();
        throw;
    }
    return 0;
}

void GcodeModel::initlize(const std::vector<LayerCommand>& layers)
{
    if (layers.empty()) {
        return;
    }
    if (layers.size() == 1) {
        // A single layer (a file without layer marks) is re-layered by height;
        // without any group there is nothing to show.
        if (!layers[0].paths.empty()) {
            initlize(layers[0].paths[0].moves);
        }
        return;
    }
    for (const LayerCommand& command : layers) {
        if (command.paths.empty()) {
            continue;
        }
        auto layer = std::make_unique<GcodeLayer>();
        layer->setPath(command.paths);
        m_layers.push_back(std::move(layer));
    }
    m_currentLayer = m_layers.size();
}

// Splits the moves into runs of equal height and makes layers of them. z0 is the height of the
// last accepted run, and the rise of a run above it becomes its layer height.
void GcodeModel::initlize(const std::vector<G1Command>& moves)
{
    if (moves.empty()) {
        return;
    }
    const size_t n = moves.size();
    size_t s = n - 1;
    for (size_t i = 0; i < n; ++i) {
        if (std::fabs(moves[i].extrusion) > kTolerance) {
            // Starts one move before the first extruding one, because a path needs its start
            // point. Without extrusion s stays at the last move and no layer is made.
            s = i == 0 ? 0 : i - 1;
            break;
        }
    }

    using Group = PathCommand;
    std::vector<std::vector<Group>> made;
    float z0 = 0.0f;
    bool wentDown = false;
    size_t runStart = s;
    for (size_t i = s + 1; i < n; ++i) {
        const float runZ = zOf(moves[runStart]);
        if (std::fabs(zOf(moves[i]) - runZ) <= kTolerance) {
            continue;
        }
        Group run;
        run.moves.assign(moves.begin() + static_cast<std::ptrdiff_t>(runStart),
                         moves.begin() + static_cast<std::ptrdiff_t>(i));
        // Example with z0 = 0.2: a hop run at 0.5 opens a layer with factor 0.3 and sets z0 to
        // 0.5. The next run, at 0.4, lies lower, so it joins that layer with 0.3 - 0.1 = 0.2, its
        // height over the layer below, and sets z0 to 0.4.
        const float rise = runZ - z0;
        if (made.empty()) {
            wentDown = false; // below the platform before any layer: no layer to join
        }
        if (wentDown) {
            // Back up after a dip (a z-hop or a lower island): part of the last layer.
            run.widthFactor = made.back().back().widthFactor + rise;
            made.back().push_back(std::move(run));
            z0 = runZ;
            wentDown = false;
        } else if (rise > kTolerance && rise <= 1.0f + kTolerance) {
            // A run more than 1 above z0 makes no layer and leaves z0 alone: after a lift from 0.2
            // to 10, a run at 0.4 still gets 0.2.
            run.widthFactor = rise;
            made.push_back({std::move(run)});
            z0 = runZ;
        }
        if (zOf(moves[i]) < z0 - kTolerance) {
            // This concerns the run that begins at i and is acted on when that run is complete.
            wentDown = true;
        }
        runStart = i;
    }

    // A first layer printed at another height than the next ones stays one layer.
    if (made.size() >= 4 && std::fabs(made[1].back().widthFactor - made[2].back().widthFactor) > kTolerance) {
        Group moved = std::move(made[1].back());
        // The factor becomes the height over the base of the first layer: 0.2 and 0.1 give 0.3.
        moved.widthFactor += made[0].front().widthFactor;
        made[0].push_back(std::move(moved));
        made.erase(made.begin() + 1);
    }

    for (const std::vector<Group>& groups : made) {
        auto layer = std::make_unique<GcodeLayer>();
        layer->setPath(groups);
        m_layers.push_back(std::move(layer));
    }
    // The loop closes a run only on a change of height, so the last one is still open here. A
    // single move would make no path.
    if (n - runStart > 1) {
        auto layer = std::make_unique<GcodeLayer>();
        layer->setPath(moves.begin() + static_cast<std::ptrdiff_t>(runStart), moves.end(), z0);
        m_layers.push_back(std::move(layer));
    }

    // Hidden layers are dropped from the two ends only; one between visible layers stays and keeps
    // its place in the count.
    size_t front = 0;
    while (front < m_layers.size() && m_layers[front]->isAllHidden()) {
        ++front;
    }
    m_layers.erase(m_layers.begin(), m_layers.begin() + static_cast<std::ptrdiff_t>(front));
    while (!m_layers.empty() && m_layers.back()->isAllHidden()) {
        m_layers.pop_back();
    }
    m_currentLayer = m_layers.size();
}

void GcodeModel::calcAABB()
{
    m_aabb = zrmesh::AABB::invalid;
    for (const std::unique_ptr<GcodeLayer>& layer : m_layers) {
        m_aabb.merge(layer->getAABB());
    }
}

void GcodeModel::beginRender()
{
    // Saves the caller's GL state. Each call needs its endRender, which restores it.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void GcodeModel::endRender() { glPopAttrib(); }

void GcodeModel::render() const
{
    beginRender();
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // clearLayerList leaves m_currentLayer as it was, so it can exceed the stack.
    const size_t count = std::min(m_currentLayer, m_layers.size());
    struct Pass {
        bool model;
        ExtruderType tool;
    };
    // One pass for each pairing of part and tool, so the material is set four times rather than
    // for every path.
    const Pass passes[4] = {{true, EXTRUDER_SECOND}, {true, EXTRUDER_FIRST}, {false, EXTRUDER_SECOND},
                            {false, EXTRUDER_FIRST}};
    for (const Pass& pass : passes) {
        setMaterial(pass.model ? colors->getGcodeModelColor(pass.tool) : colors->getGcodeSupportColor(pass.tool));
        for (size_t i = 0; i < count; ++i) {
            if (pass.model) {
                m_layers[i]->renderModel(pass.tool);
            } else {
                m_layers[i]->renderSupport(pass.tool);
            }
        }
    }
    endRender();
}

size_t GcodeModel::getPathCount(int layerCount) const
{
    size_t n = m_layers.size();
    if (layerCount != -1) {
        // -1 stands for all layers; other negative values count none.
        n = layerCount < 0 ? 0 : std::min(n, static_cast<size_t>(layerCount));
    }
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        count += m_layers[i]->modelPaths().size() + m_layers[i]->supportPaths().size();
    }
    return count;
}

size_t GcodeModel::setCurrentLayer(int layer)
{
    // Here -1 gives 0, which draws nothing, unlike in getPathCount.
    m_currentLayer = layer < 0 ? 0 : std::min(m_layers.size(), static_cast<size_t>(layer));
    return m_currentLayer;
}

// Gives 0 until a setCommands call has succeeded, and again after one that threw.
float GcodeModel::getTimeConsume() const { return m_consume ? m_consume->getTimeConsume() : 0.0f; }

float GcodeModel::getExtrusionConsume(ExtruderType type) const
{
    return m_consume ? m_consume->getExtrusionConsume(type) : 0.0f;
}

} // namespace graph
