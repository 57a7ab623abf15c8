// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include "graph/ShaderManager.h"

#include <algorithm>
#include <cstdio>

#include <QColor>
#include <QGenericMatrix>
#include <QMatrix4x4>
#include <QOpenGLShaderProgram>

#include "graph/ColorManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

const char* const kNotInitialized = "shader not initialize success\n";

QMatrix4x4 toQt(const zrmesh::Matrix4& m)
{
    // Both are row-major; Qt hands the shader the column-major form.
    return QMatrix4x4(m.ptr());
}

// The nine values are listed row by row, the order in which QMatrix3x3 reads its array; swapping
// the indices would transpose the matrix and tilt the normals.
QMatrix3x3 normalMatrix(const zrmesh::Matrix4& m)
{
    zrmesh::Matrix3 n = PublicFunc::getNormalMatrix(m);
    const float values[9] = {n[0][0], n[0][1], n[0][2], n[1][0], n[1][1], n[1][2], n[2][0], n[2][1], n[2][2]};
    return QMatrix3x3(values);
}

void setColor(QOpenGLShaderProgram& program, int location, const Color& c)
{
    program.setUniformValue(location, c.r, c.g, c.b, c.a);
}

// Lines keep their on-screen width as the view zooms.
float lineWidth()
{
    // The width is in scene units and is divided by the zoom. In perspective, a scale of 2 gives
    // 0.5 / 2 = 0.25; a scale of 100 would give 0.005 and is raised to 0.01, so the line never
    // gets a width of zero.
    const Scene* scene = Singleton<Scene>::instance();
    const float w = scene->projectionMode() == PROJECTION_PERSPECTIVE ? 0.5f : 0.2f;
    return std::max(0.01f, w / scene->scaleFactor());
}

} // namespace

// The programs start out empty. Compiling and linking wait for initialize, which needs a current
// OpenGL context.
ShaderManager::ShaderManager()
    : m_gridFloor(new QOpenGLShaderProgram),
      m_model(new QOpenGLShaderProgram),
      m_floorClip(new QOpenGLShaderProgram),
      m_gradual(new QOpenGLShaderProgram),
      m_batch(new QOpenGLShaderProgram),
      m_frameHole(new QOpenGLShaderProgram),
      m_viewBox(new QOpenGLShaderProgram)
{
}

ShaderManager::~ShaderManager() = default;

// Stops at the first program that fails. m_initialized is then not set, and bind refuses all
// programs, even those that had linked, so one broken shader turns off the whole set.
bool ShaderManager::initialize()
{
    std::printf("Begin Initialize Shader!\n");
    if (!initGridFloor() || !initModel() || !initFloorClip() || !initGradual() || !initBatch() ||
        !initFrameHole() || !initViewBox()) {
        return false;
    }
    m_initialized = true;
    std::printf("Success Initialize Shader!\n");
    return true;
}

// Compiles both stages and links them. Each failure prints the log, and for a compile error the
// source too, and returns at once, so the caller must not look up uniforms after false.
bool ShaderManager::initShaderProgrem(QOpenGLShaderProgram& program, const QString& vertex, const QString& fragment)
{
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)) {
        std::printf("Fail To Load Vertex Shader(%s), Log(%s)!\n", vertex.toUtf8().constData(),
                    program.log().toUtf8().constData());
        return false;
    }
    if (!program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        std::printf("Fail To Load Fragment Shader(%s), Log(%s)!\n", fragment.toUtf8().constData(),
                    program.log().toUtf8().constData());
        return false;
    }
    if (!program.link()) {
        std::printf("Fail To Link Shader Program!, Log(%s)\n", program.log().toUtf8().constData());
        return false;
    }
    return true;
}

// A location of -1 means the linked program has no active uniform of that name. That covers a
// misspelt name as well as a uniform the linker removed because it does not affect the output.
bool ShaderManager::checkValue(int location, const QString& name, const QString& label)
{
    if (location != -1) {
        return true;
    }
    std::printf("Unable To Locate \"%s\" In \"%s\" Shader!\n", name.toUtf8().constData(),
                label.toUtf8().constData());
    return false;
}

bool ShaderManager::initGridFloor()
{
    if (!initShaderProgrem(*m_gridFloor, gfVertexShader, gfFragmentShader)) {
        std::printf("Fail To Initialize GridFloorShader!\n");
        return false;
    }
    m_gfRadius = m_gridFloor->uniformLocation("Radius");
    return checkValue(m_gfRadius, "Radius", "GridFloor");
}

// Serves the model and the batch program, which declare the same eleven uniforms. Locations belong
// to one linked program, so each has its own ModelLocations. On false, the entries before the
// missing one are already filled in.
bool ShaderManager::lookUpModelLocations(QOpenGLShaderProgram& program, ModelLocations& loc, const QString& label)
{
    // Pairs each GLSL name with the field that receives its location; a new uniform needs a row
    // here and a value in setModelUniforms.
    const struct {
        const char* name;
        int* location;
    } uniforms[] = {
        {"ColorOnFloor", &loc.colorOnFloor},     {"ModelTransform", &loc.modelTransform},
        {"NormalTransform", &loc.normalTransform}, {"OverhangColor", &loc.overhangColor},
        {"OverhangSin", &loc.overhangSin},       {"ShowOverhang", &loc.showOverhang},
        {"ClipUpperValue", &loc.clipUpperValue}, {"ClipLowerValue", &loc.clipLowerValue},
        {"CurrHeight", &loc.currHeight},         {"CurrColor", &loc.currColor},
        {"LineWidth", &loc.lineWidth},
    };
    for (const auto& u : uniforms) {
        *u.location = program.uniformLocation(u.name);
        if (!checkValue(*u.location, u.name, label)) {
            return false;
        }
    }
    return true;
}

bool ShaderManager::initModel()
{
    if (!initShaderProgrem(*m_model, modelVertexShader, modelFragmentShader)) {
        std::printf("Fail To Initialize Model Shader!\n");
        return false;
    }
    // The label is used for the log text alone and has no effect on the lookup.
    return lookUpModelLocations(*m_model, m_modelLoc, "Overhang");
}

bool ShaderManager::initFloorClip()
{
    if (!initShaderProgrem(*m_floorClip, floorClipVertexShader, floorClipFragmentShader)) {
        std::printf("Fail To Initialize ModelImage Shader!\n");
        return false;
    }
    m_fcModelTransform = m_floorClip->uniformLocation("ModelTransform");
    return checkValue(m_fcModelTransform, "ModelTransform", "FloorClip");
}

bool ShaderManager::initGradual()
{
    if (!initShaderProgrem(*m_gradual, gradualVertexShader, gradualFragmentShader)) {
        std::printf("Fail to initialize ModelGradualColor Shader!\n");
        return false;
    }
    // All nine are required: one that is missing makes initialize fail as a whole.
    const struct {
        const char* name;
        int* location;
    } uniforms[] = {
        {"ModelTransform", &m_grModelTransform},
        {"NormalTransform", &m_grNormalTransform},
        {"InterpolationTexture", &m_grInterpolationTexture},
        {"InterpolationCount", &m_grInterpolationCount},
        {"MinHeight", &m_grMinHeight},
        {"MaxHeight", &m_grMaxHeight},
        {"CurrHeight", &m_grCurrHeight},
        {"CurrColor", &m_grCurrColor},
        {"LineWidth", &m_grLineWidth},
    };
    for (const auto& u : uniforms) {
        *u.location = m_gradual->uniformLocation(u.name);
        if (!checkValue(*u.location, u.name, "ModelGradualColor")) {
            return false;
        }
    }
    return true;
}

bool ShaderManager::initBatch()
{
    if (!initShaderProgrem(*m_batch, batchVertexShader, batchFragmentShader)) {
        std::printf("Fail To Initialize Batch Shader!\n");
        return false;
    }
    if (!lookUpModelLocations(*m_batch, m_batchLoc, "BatchShader")) {
        return false;
    }
    // Looked up apart from the shared table, since the model program takes its shininess from the
    // GL material and has no such uniform.
    m_batchShininess = m_batch->uniformLocation("Shininess");
    return checkValue(m_batchShininess, "Shininess", "BatchShader");
}

bool ShaderManager::initFrameHole()
{
    if (!initShaderProgrem(*m_frameHole, frameHoleVertexShader, frameHoleFragmentShader)) {
        std::printf("Fail To Initialize Batch Shader!\n");
        return false;
    }
    // These two locations are not checked. A missing one stays at -1, which setUniformValue
    // ignores, so initialize still succeeds.
    m_fhWidth = m_frameHole->uniformLocation("Width");
    m_fhHeight = m_frameHole->uniformLocation("Height");
    return true;
}

bool ShaderManager::initViewBox()
{
    if (!initShaderProgrem(*m_viewBox, viewBoxVertexShader, viewBoxFragmentShader)) {
        std::printf("Fail To Initialize View Box Shader!\n");
        return false;
    }
    // Not checked either, as in initFrameHole.
    m_vbImageTexture = m_viewBox->uniformLocation("ImageTexture");
    return true;
}

// Prints the message on every call until initialize has succeeded, so drawing without shaders
// repeats it for each bind and release.
bool ShaderManager::ready()
{
    if (!m_initialized) {
        std::printf("%s", kNotInitialized);
    }
    return m_initialized;
}

// Common entry of the use methods. On false the program is not bound and no uniforms may be set;
// whatever was current before is still in effect.
bool ShaderManager::bind(QOpenGLShaderProgram& program, const char* failure)
{
    if (!ready()) {
        return false;
    }
    if (!program.bind()) {
        std::printf("%s\n", failure);
        return false;
    }
    return true;
}

void ShaderManager::release(QOpenGLShaderProgram& program)
{
    if (ready()) {
        // Leaves no program bound, so later drawing goes through the fixed-function pipeline and
        // not back to a program that was bound earlier.
        program.release();
    }
}

// The program must be bound already, because uniform values go to the current program. The
// locations must come from that same program.
void ShaderManager::setModelUniforms(QOpenGLShaderProgram& program, const ModelLocations& loc, bool showOverhang,
                                     bool showCurrentHeight, float overhangSin, float clipUpper, float clipLower,
                                     const Color& overhangColor, const Color& colorOnFloor,
                                     const zrmesh::Matrix4& modelTransform)
{
    setColor(program, loc.colorOnFloor, colorOnFloor);
    setColor(program, loc.overhangColor, overhangColor);
    // ShowOverhang is an int in GLSL, so the flag is sent as 1 or 0 through the integer overload.
    program.setUniformValue(loc.showOverhang, static_cast<GLint>(showOverhang ? 1 : 0));
    program.setUniformValue(loc.overhangSin, overhangSin);
    program.setUniformValue(loc.modelTransform, toQt(modelTransform));
    program.setUniformValue(loc.normalTransform, normalMatrix(modelTransform));
    program.setUniformValue(loc.clipUpperValue, clipUpper);
    program.setUniformValue(loc.clipLowerValue, clipLower);

    // These are the values that get sent if the colour manager leaves its two reference arguments
    // untouched.
    float height = FLOAT_MIN;
    Color color(1.0f, 1.0f, 1.0f, 1.0f);
    Singleton<ColorManager>::instance()->modelCurrentHeightColor(height, color);
    // Without showCurrentHeight the height from the colour manager is withheld and FLOAT_MIN goes
    // out instead; the colour is sent in both cases.
    program.setUniformValue(loc.currHeight, showCurrentHeight ? height : FLOAT_MIN);
    setColor(program, loc.currColor, color);
    program.setUniformValue(loc.lineWidth, lineWidth());
}

// A true result leaves the program bound until unuseGridFloorShader; the other use methods pair up
// with their unuse methods in the same way.
bool ShaderManager::useGridFloorShader(const GridFloorShaderParam& param)
{
    if (!bind(*m_gridFloor, "Fail To bind GridFloor Shader Program!")) {
        return false;
    }
    m_gridFloor->setUniformValue(m_gfRadius, param.radius);
    return true;
}

void ShaderManager::unuseGridFloorShader()
{
    release(*m_gridFloor);
}

// Uniforms keep their values between uses, so the full set is written on each call and nothing
// from the previous model carries over.
bool ShaderManager::useModelShader(const ModelShaderParam& p)
{
    if (!bind(*m_model, "Fail To bind ColorOnFloor Shader Program!")) {
        return false;
    }
    setModelUniforms(*m_model, m_modelLoc, p.showOverhang, p.showCurrentHeight, p.overhangSin, p.clipUpperValue,
                     p.clipLowerValue, p.overhangColor, p.colorOnFloor, p.modelTransform);
    return true;
}

void ShaderManager::unuseModelShader()
{
    release(*m_model);
}

bool ShaderManager::useFloorClipShader(const FloorClipShaderParam& param)
{
    if (!bind(*m_floorClip, "Fail To bind ColorOnFloor Shader Program!")) {
        return false;
    }
    // The shader needs the scene height of each vertex to cut at the floor, and this matrix
    // provides it.
    m_floorClip->setUniformValue(m_fcModelTransform, toQt(param.modelTransform));
    return true;
}

void ShaderManager::unuseFloorClipShader()
{
    release(*m_floorClip);
}

bool ShaderManager::useGradualShader(const GradualShaderParam& param)
{
    if (!bind(*m_gradual, "Fail To bind ModelColoring Shader Program!")) {
        return false;
    }
    const ColorManager* colors = Singleton<ColorManager>::instance();
    float height = FLOAT_MIN;
    Color color(1.0f, 1.0f, 1.0f, 1.0f);
    colors->modelCurrentHeightColor(height, color);

    m_gradual->setUniformValue(m_grModelTransform, toQt(param.modelTransform));
    m_gradual->setUniformValue(m_grNormalTransform, normalMatrix(param.modelTransform));
    // Sampler value 0 means texture unit 0, so the caller has to bind the 1D layer texture to that
    // unit before drawing.
    m_gradual->setUniformValue(m_grInterpolationTexture, static_cast<GLint>(0));
    // Must match the number of texels in the bound texture, because the shader steps through it by
    // 1 / count.
    m_gradual->setUniformValue(m_grInterpolationCount, static_cast<GLint>(colors->gradualLayers().size()));
    m_gradual->setUniformValue(m_grMinHeight, 0.0f);
    // Keeps the top from falling below the fixed bottom of 0: a maxHeight of -3 is sent as 0, and
    // 12.5 stays 12.5.
    m_gradual->setUniformValue(m_grMaxHeight, std::max(0.0f, param.maxHeight));
    m_gradual->setUniformValue(m_grCurrHeight, height);
    // The casts cut off fractions, so 0.5 becomes 127 and reaches the shader as 127 / 255, about
    // 0.498. Components have to lie between 0 and 1, since QColor accepts integers from 0 to 255.
    m_gradual->setUniformValue(m_grCurrColor, QColor(static_cast<int>(color.r * 255), static_cast<int>(color.g * 255),
                                                     static_cast<int>(color.b * 255), static_cast<int>(color.a * 255)));
    m_gradual->setUniformValue(m_grLineWidth, lineWidth());
    return true;
}

void ShaderManager::unuseGradualShader()
{
    release(*m_gradual);
}

// Same uniforms as the model shader plus the shininess. Colours are not set here: the batch vertex
// shader takes them from gl_Color, so the drawn geometry has to supply them.
bool ShaderManager::useBatchShader(const BatchShaderParam& p)
{
    if (!bind(*m_batch, "Fail To bind Batch Shader Program!")) {
        return false;
    }
    setModelUniforms(*m_batch, m_batchLoc, p.showOverhang, p.showCurrentHeight, p.overhangSin, p.clipUpperValue,
                     p.clipLowerValue, p.overhangColor, p.colorOnFloor, p.modelTransform);
    m_batch->setUniformValue(m_batchShininess, p.shininess);
    return true;
}

void ShaderManager::unuseBatchShader()
{
    release(*m_batch);
}

bool ShaderManager::useFrameHoleShader(float width, float height)
{
    if (!bind(*m_frameHole, "Fail To bind Frame Hole Shader Program!")) {
        return false;
    }
    // Full sizes, not half sizes; the fragment shader halves them around the local origin.
    m_frameHole->setUniformValue(m_fhWidth, width);
    m_frameHole->setUniformValue(m_fhHeight, height);
    return true;
}

void ShaderManager::unuseFrameHoleShader()
{
    release(*m_frameHole);
}

bool ShaderManager::useViewBoxShader()
{
    if (!bind(*m_viewBox, "Fail To bind View Box Shader Program!")) {
        return false;
    }
    // Texture unit 0 again, so the view box image must be bound there.
    m_viewBox->setUniformValue(m_vbImageTexture, static_cast<GLint>(0));
    return true;
}

void ShaderManager::unuseViewBoxShader()
{
    release(*m_viewBox);
}

} // namespace graph
