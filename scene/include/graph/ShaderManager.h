#pragma once

#include <memory>

#include <QString>

#include <zrmesh/Matrix4.h>

#include "graph/Color.h"
#include "graph/GraphTypes.h"

class QOpenGLShaderProgram;

namespace graph {

// Uniforms of the model program. The current-height flag decides whether
// the colour table's marker height reaches the shader.
struct ModelShaderParam {
    bool showOverhang = false;
    bool showCurrentHeight = false;
    float overhangSin = 0.0f;
    float clipUpperValue = FLOAT_MAX;
    float clipLowerValue = FLOAT_MIN;
    Color overhangColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color colorOnFloor{1.0f, 1.0f, 1.0f, 1.0f};
    zrmesh::Matrix4 modelTransform;
};

// The batch program takes its colours from the vertices, and a shininess.
struct BatchShaderParam {
    bool showOverhang = false;
    bool showCurrentHeight = false;
    float overhangSin = 0.0f;
    float clipUpperValue = FLOAT_MAX;
    float clipLowerValue = FLOAT_MIN;
    float shininess = 0.0f;
    Color overhangColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color colorOnFloor{1.0f, 1.0f, 1.0f, 1.0f};
    zrmesh::Matrix4 modelTransform;
};

struct FloorClipShaderParam {
    zrmesh::Matrix4 modelTransform;
};

struct GradualShaderParam {
    // Not read: the lower end is always 0.
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    zrmesh::Matrix4 modelTransform;
};

struct GridFloorShaderParam {
    float radius = 1.0f;
};

// The scene library's GLSL programs, held by Singleton<ShaderManager> and
// initialised once with the view's context current. A caller binds, draws
// with its own fixed-function state (matrices, light 0, material, texture
// matrix), and unbinds. Until initialize has succeeded every use refuses
// and prints "shader not initialize success". GUI thread only.
class ShaderManager {
public:
    ShaderManager();
    ~ShaderManager();
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    bool initialize();
    bool isInitialized() const { return m_initialized; }
    bool initShaderProgrem(QOpenGLShaderProgram& program, const QString& vertex, const QString& fragment);
    // False, with a message, for a uniform the linker did not keep.
    bool checkValue(int location, const QString& name, const QString& label);

    bool useGridFloorShader(const GridFloorShaderParam& param);
    void unuseGridFloorShader();
    bool useModelShader(const ModelShaderParam& param);
    void unuseModelShader();
    bool useFloorClipShader(const FloorClipShaderParam& param);
    void unuseFloorClipShader();
    bool useGradualShader(const GradualShaderParam& param);
    void unuseGradualShader();
    bool useBatchShader(const BatchShaderParam& param);
    void unuseBatchShader();
    // Discards what lies outside the centred width x height rectangle.
    bool useFrameHoleShader(float width, float height);
    void unuseFrameHoleShader();
    bool useViewBoxShader();
    void unuseViewBoxShader();

    // GLSL without a version line; the batch fragment is the model fragment
    // and the frame-hole vertex the grid-floor vertex.
    static QString gfVertexShader;
    static QString gfFragmentShader;
    static QString modelVertexShader;
    static QString modelFragmentShader;
    static QString floorClipVertexShader;
    static QString floorClipFragmentShader;
    static QString gradualVertexShader;
    static QString gradualFragmentShader;
    static QString batchVertexShader;
    static QString batchFragmentShader;
    static QString frameHoleVertexShader;
    static QString frameHoleFragmentShader;
    static QString viewBoxVertexShader;
    static QString viewBoxFragmentShader;

private:
    // The eleven uniforms the model and batch programs share.
    struct ModelLocations {
        int showOverhang = -1;
        int overhangSin = -1;
        int clipUpperValue = -1;
        int clipLowerValue = -1;
        int overhangColor = -1;
        int colorOnFloor = -1;
        int modelTransform = -1;
        int normalTransform = -1;
        int currHeight = -1;
        int currColor = -1;
        int lineWidth = -1;
    };

    bool initGridFloor();
    bool initModel();
    bool initFloorClip();
    bool initGradual();
    bool initBatch();
    bool initFrameHole();
    bool initViewBox();
    bool lookUpModelLocations(QOpenGLShaderProgram& program, ModelLocations& loc, const QString& label);
    bool ready();
    // Refuses before initialize; prints the failure when binding fails.
    bool bind(QOpenGLShaderProgram& program, const char* failure);
    void setModelUniforms(QOpenGLShaderProgram& program, const ModelLocations& loc, bool showOverhang,
                          bool showCurrentHeight, float overhangSin, float clipUpper, float clipLower,
                          const Color& overhangColor, const Color& colorOnFloor,
                          const zrmesh::Matrix4& modelTransform);
    void release(QOpenGLShaderProgram& program);

    bool m_initialized = false;
    std::unique_ptr<QOpenGLShaderProgram> m_gridFloor;
    std::unique_ptr<QOpenGLShaderProgram> m_model;
    std::unique_ptr<QOpenGLShaderProgram> m_floorClip;
    std::unique_ptr<QOpenGLShaderProgram> m_gradual;
    std::unique_ptr<QOpenGLShaderProgram> m_batch;
    std::unique_ptr<QOpenGLShaderProgram> m_frameHole;
    std::unique_ptr<QOpenGLShaderProgram> m_viewBox;

    int m_gfRadius = -1;
    ModelLocations m_modelLoc;
    int m_fcModelTransform = -1;
    int m_grMinHeight = -1;
    int m_grMaxHeight = -1;
    int m_grCurrHeight = -1;
    int m_grCurrColor = -1;
    int m_grLineWidth = -1;
    int m_grModelTransform = -1;
    int m_grNormalTransform = -1;
    int m_grInterpolationTexture = -1;
    int m_grInterpolationCount = -1;
    ModelLocations m_batchLoc;
    int m_batchShininess = -1;
    int m_fhWidth = -1;
    int m_fhHeight = -1;
    int m_vbImageTexture = -1;
};

} // namespace graph
