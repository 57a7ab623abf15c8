#include "graph/SvgModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include <zrmesh/GluPoly2Tri.h>

#include "zrmesh/Parallel.h"
#include "graph/ColorManager.h"
#include "graph/Singleton.h"
#include "graph/TimeConsume.h"

namespace graph {

namespace {

// Layers tessellated between two progress reports: enough to keep the
// workers busy, few enough that progress moves.
const size_t kTessBatch = 64;

void setNormal(const svg_point_t& from, const svg_point_t& to)
{
    glNormal3f(to.y - from.y, -(to.x - from.x), 0.0f);
}

void sideVertices(const svg_point_t& p, float depth)
{
    glVertex3f(p.x, p.y, 0.0f);
    glVertex3f(p.x, p.y, -depth);
}

} // namespace

SvgModel::~SvgModel() { releaseDisplayLists(); }

void SvgModel::initialize(const std::string& path, svg_file_t& file, ProcessCB cb, void* user)
{
    releaseDisplayLists();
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
    m_aabb = zrmesh::AABB(zrmesh::Vector3(minX, minY, FLT_MAX), zrmesh::Vector3(maxX, maxY, -FLT_MAX));
}

void SvgModel::initPolyIndex(ProcessCB cb, void* user)
{
    const size_t count = m_layers.size();
    m_triangles.assign(count, {});
    m_fans.assign(count, {});
    m_strips.assign(count, {});
    std::vector<double> coords;
    for (size_t first = 0; first < count; first += kTessBatch) {
        const size_t last = std::min(count, first + kTessBatch);
        // Layers are independent; each worker has its own tessellator.
        zrmesh::parallelChunks(last - first, zrmesh::threadCount(), [&](size_t, size_t begin, size_t end) {
            zrmesh::GluPoly2Tri tess(zrmesh::GluPoly2Tri::windingOdd);
            std::vector<double> xyz;
            for (size_t i = first + begin; i < first + end; ++i) {
                const std::vector<svg_part_t>& parts = m_layers[i].parts;
                m_triangles[i].resize(parts.size());
                m_fans[i].resize(parts.size());
                m_strips[i].resize(parts.size());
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
                }
            }
        });
        if (cb) {
            for (size_t i = first; i < last; ++i) {
                cb(int(uint64_t(i) * 40 / count + 60), user);
            }
        }
    }
}

void SvgModel::clear()
{
    m_layers.clear();
    m_triangles.clear();
    m_fans.clear();
    m_strips.clear();
}

void SvgModel::releaseDisplayLists()
{
    if (m_displayLists != 0) {
        glDeleteLists(m_displayLists, GLsizei(m_listCount));
    }
    m_displayLists = 0;
    m_listCount = 0;
}

void SvgModel::setVagueLayer(size_t layer)
{
    if (layer != m_vagueLayer) {
        releaseDisplayLists();
    }
    m_vagueLayer = layer;
}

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

void SvgModel::render()
{
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT);
    const Color c = Singleton<ColorManager>::instance()->getGcodeModelColor(EXTRUDER_SECOND);
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);

    // Layers that the tessellation no longer holds have no list.
    const size_t layers = std::min(m_layerCount, m_triangles.size());
    if (m_displayLists == 0 && layers > 0) {
        // Bounded: without a context some drivers report an error forever.
        for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
        }
        m_displayLists = glGenLists(GLsizei(layers));
        if (m_displayLists == 0) {
            glPopAttrib();
            glPopMatrix();
            return;
        }
        m_listCount = layers;
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (size_t i = 0; i < layers; ++i) {
            if (glGetError() != GL_NO_ERROR) {
                break; // the lists made so far stay usable
            }
            glNewList(m_displayLists + GLuint(i), GL_COMPILE);
            render(i);
            glEndList();
        }
        glPopClientAttrib();
    }

    // The stored upper layer may be anything (the largest size for "all").
    const size_t upper = std::min(m_upperLayer, m_listCount);
    for (size_t i = m_lowerLayer; i < upper; ++i) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, float(i) * m_layerHeight);
        glCallList(m_displayLists + GLuint(i));
        glPopMatrix();
    }
    glPopAttrib();
    glPopMatrix();
}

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
        while (nextEnd < ends.size() && ends[nextEnd] >= 0 && size_t(ends[nextEnd]) <= i) {
            closes = closes || size_t(ends[nextEnd]) == i;
            ++nextEnd;
        }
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
