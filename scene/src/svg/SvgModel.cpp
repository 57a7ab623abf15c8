/*
 * Takes over a sliced file's layers, prepares drawable geometry for them at several levels of
 * detail, and draws a chosen range of layers through OpenGL. Loading measures the outlines first,
 * then tessellates the layers in parallel and appends their pieces to the levels in layer order. A
 * frame reads the current GL matrices to pick the coarsest level whose error stays below a pixel,
 * and to split the range into ring tops and whole tops. A single layer can also be drawn straight
 * from the full-detail index lists, without the levels. Levels may own buffer objects, so loading
 * again, clearing and destruction need the GL context current.
 */
#include "graph/SvgModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include <zrmesh/GluPoly2Tri.h>
#include <zrmesh/Matrix4.h>

#include "SvgLevels.h"
#include "zrmesh/Parallel.h"
#include "graph/ColorManager.h"
#include "graph/Singleton.h"
#include "graph/TimeConsume.h"

namespace graph {

namespace {

// The simplification of each level, millimetres, finest first. The engine
// writes micrometres; a pixel of the whole platform in view is about a
// quarter of a millimetre.
const float kLevelTolerances[] = {0.0f, 0.025f, 0.05f, 0.1f, 0.2f, 0.4f};
// The part of a pixel a level's simplification may move an outline.
const float kPixelShare = 0.5f;

// A GL matrix (column by column) as a matrix of the mesh core (row by row).
zrmesh::Matrix4 fromGl(const GLfloat* gl)
{
    zrmesh::Matrix4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // GL stores columns one after another, so the x translation in gl[12] lands in
            // m[0][3].
            m.m[r][c] = gl[4 * c + r];
        }
    }
    return m;
}

// The bottom right element is 0 in a perspective projection and 1 in an orthographic one.
bool perspective(const zrmesh::Matrix4& projection) { return projection.m[3][3] == 0.0f; }

// The edge direction turned a quarter clockwise: an edge from (0, 0) to (1, 0) gets (0, -1), which
// points outward on a counterclockwise contour. Its length is that of the edge, not 1.
void setNormal(const svg_point_t& from, const svg_point_t& to)
{
    glNormal3f(to.y - from.y, -(to.x - from.x), 0.0f);
}

// One rung of a wall's triangle strip: the top at z 0, then the bottom one depth lower. The order
// must stay the same for every rung, or the strip twists.
void sideVertices(const svg_point_t& p, float depth)
{
    glVertex3f(p.x, p.y, 0.0f);
    glVertex3f(p.x, p.y, -depth);
}

} // namespace

SvgModel::SvgModel() = default;

SvgModel::~SvgModel() { releaseLevels(); }

// Moves the layers out of the file, which is left without any. The layers, their count and the
// layer height must be in place before the last two calls, which work from them. The drawn range
// starts as the whole model.
void SvgModel::initialize(const std::string& path, svg_file_t& file, ProcessCB cb, void* user)
{
    releaseLevels();
    m_name = path;
    m_fileName = path;
    m_attachLayer = file.attachLayer;
    m_buildInLayer = file.buildInLayer;
    m_attachTime = file.attachTime;
    m_baseTime = file.baseTime;
    m_volume = file.volume;
    m_printMode = file.printMode;
    m_materialName = file.materialName;
    m_layerHeight = file.layerHeight;
    m_layers = std::move(file.layers);
    // A moved-from vector is valid but its content is unspecified; clearing makes it surely empty.
    file.layers.clear();
    m_layerCount = m_layers.size();
    m_upperLayer = m_layerCount;
    m_lowerLayer = 0;

    float areas = 0.0f;
    for (const svg_layer_t& layer : m_layers) {
        areas += layer.area;
    }
    m_materialConsume = float(double(m_layerHeight) * double(areas) * 0.1);

    initAabb();
    initPolyIndex(cb, user);
}

void SvgModel::initAabb()
{
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    for (const svg_layer_t& layer : m_layers) {
        for (const svg_part_t& part : layer.parts) {
            for (const svg_point_t& p : part.points) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        }
    }
    // The z range is left inverted, as only x and y are measured here; chooseLevel() works out its
    // own heights from the layer height. Without points, x and y stay inverted too.
    m_aabb = zrmesh::AABB(zrmesh::Vector3(minX, minY, FLT_MAX), zrmesh::Vector3(maxX, maxY, -FLT_MAX));
}

void SvgModel::initPolyIndex(ProcessCB cb, void* user)
{
    const size_t count = m_layers.size();
    // Sized before the workers start, so that each writes only to its own layer's slot and needs
    // no lock.
    m_triangles.assign(count, {});
    m_fans.assign(count, {});
    m_strips.assign(count, {});
    m_levels.clear();
    // A model without layers gets no levels, and render() then draws nothing.
    const size_t levels = count > 0 ? sizeof kLevelTolerances / sizeof kLevelTolerances[0] : 0;
    for (size_t k = 0; k < levels; ++k) {
        m_levels.push_back(std::make_unique<SvgLevel>(kLevelTolerances[k]));
    }
    // Per layer, each level's pieces until they are appended in order.
    std::vector<std::vector<SvgLevel::LayerPieces>> pieces(count);
    const float h = m_layerHeight;
    // Layers are independent; each worker has its own tessellator.
    zrmesh::parallelFor(
        count,
        [&](size_t i) {
            // With the odd winding rule a contour inside another cuts a hole, whichever way either
            // of them runs.
            zrmesh::GluPoly2Tri tess(zrmesh::GluPoly2Tri::windingOdd);
            std::vector<double> xyz;
            const std::vector<svg_part_t>& parts = m_layers[i].parts;
            // Sized for all parts, the empty ones included, so that index k means the same part in
            // every list.
            m_triangles[i].resize(parts.size());
            m_fans[i].resize(parts.size());
            m_strips[i].resize(parts.size());
            std::vector<std::vector<int32_t>> whole(parts.size());
            for (size_t k = 0; k < parts.size(); ++k) {
                const svg_part_t& part = parts[k];
                if (part.points.empty()) {
                    continue;
                }
                xyz.resize(part.points.size() * 3);
                for (size_t j = 0; j < part.points.size(); ++j) {
                    xyz[3 * j] = part.points[j].x;
                    xyz[3 * j + 1] = part.points[j].y;
                    xyz[3 * j + 2] = 0.0;
                }
                tess.getIndex(xyz.data(), int32_t(part.points.size()), part.contourEnds, m_triangles[i][k],
                              m_fans[i][k], m_strips[i][k]);
                // The levels need plain triangles, so the fans and strips are merged into a copy;
                // the members keep the separate runs that render(layer) draws.
                whole[k] = m_triangles[i][k];
                zrmesh::GluPoly2Tri::convertIndex(whole[k], m_fans[i][k], m_strips[i][k]);
            }
            const svg_layer_t* above = i + 1 < count ? &m_layers[i + 1] : nullptr;
            // Layer 0 has its top at 0 and its walls below it. With h = 0.05, layer 3 reaches from
            // 0.10 up to 0.15.
            const float z = float(i) * h;
            pieces[i].resize(levels);
            for (size_t k = 0; k < levels; ++k) {
                SvgLevel::buildLayer(kLevelTolerances[k], m_layers[i], above, z, h, &whole, pieces[i][k]);
            }
        },
        [&](size_t i) {
            for (size_t k = 0; k < levels; ++k) {
                m_levels[k]->append(std::move(pieces[i][k]));
            }
            // Swapping with an empty vector gives the memory back at once, so the pieces of
            // finished layers do not pile up.
            std::vector<SvgLevel::LayerPieces>().swap(pieces[i]);
            if (cb) {
                // Runs from 60 to 99: with 200 layers, layer 100 reports 80 and layer 199 reports
                // 99. The product is taken in 64 bits so that it cannot overflow.
                cb(int(uint64_t(i) * 40 / count + 60), user);
            }
        });
    for (const std::unique_ptr<SvgLevel>& level : m_levels) {
        level->finish();
    }
}

// Drops the geometry but keeps the layer count and print settings, which getTimeConsume() still
// uses.
void SvgModel::clear()
{
    m_layers.clear();
    m_triangles.clear();
    m_fans.clear();
    m_strips.clear();
    releaseLevels();
}

// The buffer objects must be freed before the levels that hold their names are destroyed.
void SvgModel::releaseLevels()
{
    for (const std::unique_ptr<SvgLevel>& level : m_levels) {
        level->release();
    }
    m_levels.clear();
    m_drawnLevel = -1;
}

void SvgModel::setVagueLayer(size_t layer) { m_vagueLayer = layer; }

// A level out of range answers 0, the same as full detail.
float SvgModel::levelTolerance(size_t level) const
{
    return level < m_levels.size() ? m_levels[level]->tolerance() : 0.0f;
}

size_t SvgModel::drawingBytes() const
{
    size_t bytes = 0;
    for (const std::unique_ptr<SvgLevel>& level : m_levels) {
        bytes += level->bytes();
    }
    return bytes;
}

// Counts all layers of the model, not just the range being drawn.
float SvgModel::getTimeConsume(PrinterType type) const
{
    TimeParam param;
    param.attachLayer = m_attachLayer;
    param.gradualLayer = m_buildInLayer;
    param.layerHeight = m_layerHeight;
    param.attachExposure = m_attachTime;
    param.normalExposure = m_baseTime;
    param.mode = m_printMode;
    return TimeConsume::calcTimeConsume(int(m_layerCount), type, param);
}

// The view must already be set in GL when this is called. Whenever the scale on screen cannot be
// worked out, the answer is level 0, full detail.
size_t SvgModel::chooseLevel() const
{
    if (m_levels.size() <= 1) {
        return 0;
    }
    GLfloat mv[16];
    GLfloat pr[16];
    GLint viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const zrmesh::Matrix4 modelView = fromGl(mv);
    const zrmesh::Matrix4 projection = fromGl(pr);
    // Pixels per eye-space unit at depth 1 (perspective) or anywhere.
    const float across = std::max(std::fabs(projection.m[0][0]) * float(viewport[2]),
                                  std::fabs(projection.m[1][1]) * float(viewport[3])) / 2.0f;
    // Eye-space units per millimetre: the view may scale.
    float scale = FLT_MAX;
    for (int c = 0; c < 3; ++c) {
        // The length of a matrix column is how long one model unit along that axis becomes in eye
        // space; rotation alone leaves it at 1.
        const float len = std::sqrt(modelView.m[0][c] * modelView.m[0][c] + modelView.m[1][c] * modelView.m[1][c] +
                                    modelView.m[2][c] * modelView.m[2][c]);
        scale = std::min(scale, len);
    }
    float pixelsPerMm = across * scale;
    if (perspective(projection)) {
        // Where the layers come nearest: the corners of their box.
        const zrmesh::Vector3 lo(m_aabb.min.x, m_aabb.min.y, -m_layerHeight);
        const zrmesh::Vector3 hi(m_aabb.max.x, m_aabb.max.y, float(m_layerCount) * m_layerHeight);
        float nearest = FLT_MAX;
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of the corner number pick the sides: corner 5 is high x, low y, high z.
            const zrmesh::Vector3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
            // The eye looks along negative z, so depth is -z. A box is convex, so its nearest
            // depth is found at a corner.
            nearest = std::min(nearest, -(modelView * p).z);
        }
        // Written as a negation so that a NaN also ends here.
        if (!(nearest > 0.0f)) {
            return 0; // the eye among the layers
        }
        pixelsPerMm /= nearest;
    }
    if (!(pixelsPerMm > 0.0f) || !std::isfinite(pixelsPerMm)) {
        return 0;
    }
    // At 4 pixels per millimetre this is 0.5 / 4 = 0.125, which admits the tolerance 0.1 but not
    // 0.2, so level 3 is chosen.
    const float allowed = kPixelShare / pixelsPerMm;
    size_t level = 0;
    for (size_t k = 1; k < m_levels.size(); ++k) {
        // Tolerances rise with the index, so the last one that fits is the coarsest.
        if (m_levels[k]->tolerance() <= allowed) {
            level = k;
        }
    }
    return level;
}

// Finds where render() stops drawing rings and starts drawing whole tops. Returning lower means
// whole tops throughout, which covers everything from either side. For a range that is not empty
// the result never passes the last layer, whose top must be whole because nothing is drawn above
// it.
size_t SvgModel::firstWholeTop(size_t lower, size_t upper) const
{
    if (upper <= lower || !(m_layerHeight > 0.0f) || !std::isfinite(m_layerHeight)) {
        return lower;
    }
    GLfloat mv[16];
    GLfloat pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    // The inverse takes eye space back to the model: its fourth column is the eye's position, its
    // third the direction pointing back towards the viewer.
    const zrmesh::Matrix4 inverse = fromGl(mv).inverse();
    const size_t last = upper - 1;
    if (!perspective(fromGl(pr))) {
        // Parallel rays, all looking down or all looking up.
        const float down = -inverse.m[2][2];
        // Looking down, every layer but the highest is covered by its neighbour and needs only its
        // ring.
        return down < 0.0f ? last : lower;
    }
    // Layer j's top is seen from above, under layer j + 1, while the eye is
    // above layer j + 1's top.
    const double eye = double(inverse.m[2][3]) / double(m_layerHeight) - 1.0;
    if (!std::isfinite(eye) || eye <= double(lower)) {
        return lower;
    }
    // Layers below this value get rings. With a layer height of 0.1 and the eye at 0.45 it is 3.5,
    // so layers 0 to 3 get rings and 4 onwards whole tops. The bounds are compared as doubles
    // first, because converting a value outside the range of size_t is undefined.
    return eye >= double(last) ? last : std::max(lower, size_t(std::ceil(eye)));
}

void SvgModel::render()
{
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT);
    const Color c = Singleton<ColorManager>::instance()->getGcodeModelColor(EXTRUDER_SECOND);
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);

    // The stored upper layer may be anything (the largest size for "all").
    const size_t upper = std::min(m_upperLayer, m_layerCount);
    if (!m_levels.empty() && m_lowerLayer < upper) {
        const size_t wanted = chooseLevel();
        const size_t whole = firstWholeTop(m_lowerLayer, upper);
        // A level without its data (cleared before it was drawn) gives way
        // to the nearest one that has them, finer first.
        m_drawnLevel = -1;
        for (size_t step = 0; step < 2 * m_levels.size() && m_drawnLevel < 0; ++step) {
            // Tries the wanted level, then one coarser, one finer, two coarser and so on: from
            // level 3 of 6 the order is 3, 4, 2, 5, 1, 0. The sum is signed because it can go
            // below 0; numbers outside the list are skipped.
            const long k = long(wanted) + ((step % 2 == 0) ? -long(step / 2) : long(step / 2 + 1));
            if (k >= 0 && size_t(k) < m_levels.size() && m_levels[size_t(k)]->draw(m_lowerLayer, whole, upper)) {
                m_drawnLevel = int(k);
            }
        }
    }
    glPopAttrib();
    glPopMatrix();
}

// Draws one layer at full detail with its top at z 0, so the caller must place it by the matrix.
// The vertices come from client memory: the vertex array must be enabled and no array or element
// buffer bound.
void SvgModel::render(size_t layer) const
{
    if (layer >= m_layers.size() || layer >= m_triangles.size()) {
        return;
    }
    const std::vector<svg_part_t>& parts = m_layers[layer].parts;
    for (size_t k = 0; k < parts.size(); ++k) {
        const svg_part_t& part = parts[k];
        if (part.points.empty()) {
            continue;
        }
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertexPointer(2, GL_FLOAT, sizeof(svg_point_t), part.points.data());
        const std::vector<int>& tris = m_triangles[layer][k];
        if (!tris.empty()) {
            glDrawElements(GL_TRIANGLES, GLsizei(tris.size()), GL_UNSIGNED_INT, tris.data());
        }
        const auto drawRuns = [](const std::vector<int>& runs, GLenum mode) {
            for (size_t pos = 0; pos < runs.size();) {
                // Each run is its length followed by that many indices: {4, 0, 1, 2, 3, 3, 7, 8,
                // 9} draws four indices, steps to position 5 and draws three.
                const size_t n = size_t(runs[pos]);
                glDrawElements(mode, GLsizei(n), GL_UNSIGNED_INT, runs.data() + pos + 1);
                pos += n + 1;
            }
        };
        drawRuns(m_fans[layer][k], GL_TRIANGLE_FAN);
        drawRuns(m_strips[layer][k], GL_TRIANGLE_STRIP);
        renderSide(part);
    }
}

// Draws the walls as one closed strip per contour. Contour ends are exclusive: with ends {4, 7}
// and seven points, the first contour closes when i reaches 4, and the second after the loop,
// since i never reaches 7.
void SvgModel::renderSide(const svg_part_t& part) const
{
    const std::vector<svg_point_t>& p = part.points;
    if (p.empty()) {
        return;
    }
    const float depth = m_layerHeight;
    const std::vector<int>& ends = part.contourEnds;
    size_t nextEnd = 0;
    size_t start = 0; // first point of the current contour
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t i = 0; i < p.size(); ++i) {
        bool closes = false;
        // Steps over all ends up to i, so repeated ends close a contour only once.
        while (nextEnd < ends.size() && ends[nextEnd] >= 0 && size_t(ends[nextEnd]) <= i) {
            closes = closes || size_t(ends[nextEnd]) == i;
            ++nextEnd;
        }
        // An end at 0 closes nothing, which also keeps i - 1 from running below the first point.
        if (closes && i > start) {
            setNormal(p[i - 1], p[start]);
            sideVertices(p[start], depth);
            glEnd();
            glBegin(GL_TRIANGLE_STRIP);
            start = i;
        }
        if (i > 0) {
            setNormal(p[i - 1], p[i]);
        }
        sideVertices(p[i], depth);
    }
    setNormal(p.back(), p[start]);
    sideVertices(p[start], depth);
    glEnd();
}

} // namespace graph
