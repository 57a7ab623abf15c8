// The GLSL texts of the shader programs. No version line: the GLSL 1.10
// dialect with the fixed-function built-ins. Every uniform that initialize
// checks must reach the output, or the linker drops it.
#include "graph/ShaderManager.h"

namespace graph {

namespace {

// Light 0 as a directional light, as the fixed-function pipeline lights a
// vertex; alpha is the diffuse alpha. pow(0, 0) is undefined in GLSL, so the
// base never reaches 0.
#define SV_LIGHT_FUNCTION                                                                              \
    "vec4 lightVertex(vec3 n, vec4 D, vec4 A, vec4 S, float e)\n"                                      \
    "{\n"                                                                                              \
    "    vec3 L = normalize(gl_LightSource[0].position.xyz);\n"                                        \
    "    float NdotL = max(0.0, dot(n, L));\n"                                                         \
    "    vec4 color = NdotL * D * gl_LightSource[0].diffuse + gl_LightModel.ambient * A\n"             \
    "               + A * gl_LightSource[0].ambient;\n"                                                \
    "    if (NdotL > 0.0) {\n"                                                                         \
    "        float NdotH = max(0.0, dot(n, normalize(gl_LightSource[0].halfVector.xyz)));\n"           \
    "        color += S * gl_LightSource[0].specular * pow(max(NdotH, 1.0e-30), e);\n"                \
    "    }\n"                                                                                          \
    "    color.a = D.a;\n"                                                                             \
    "    return color;\n"                                                                              \
    "}\n"

// Overhang: a face looking down within the given sine of straight down.
#define SV_OVERHANG_TEST                                                                               \
    "bool isOverhang(vec3 n)\n"                                                                        \
    "{\n"                                                                                              \
    "    return ShowOverhang != 0 && n.z < 0.0\n"                                                      \
    "        && length(cross(n, vec3(0.0, 0.0, -1.0))) <= OverhangSin + 0.000001;\n"                   \
    "}\n"

// The start of the model and batch vertex stages, up to the colours of
// their lighting: positions and normals in scene space.
#define SV_MODEL_VERTEX_HEAD                                                                           \
    "uniform mat4 ModelTransform;\n"                                                                   \
    "uniform mat3 NormalTransform;\n"                                                                  \
    "uniform int ShowOverhang;\n"                                                                      \
    "uniform float OverhangSin;\n"                                                                     \
    "uniform vec4 OverhangColor;\n"                                                                    \
    "varying vec3 transformedVertex;\n"                                                                \
    "varying vec3 transformedNormal;\n" SV_LIGHT_FUNCTION SV_OVERHANG_TEST                             \
    "void main()\n"                                                                                    \
    "{\n"                                                                                              \
    "    transformedVertex = (ModelTransform * gl_Vertex).xyz;\n"                                      \
    "    transformedNormal = normalize(NormalTransform * gl_Normal);\n"

// Shared by the grid floor and the frame hole. The position is passed on untransformed, so Radius,
// Width and Height are compared in the geometry's own coordinates, before any modelview scaling.
// The colour goes through unlit.
const char* const kGridFloorVertex =
    "varying vec3 vertex;\n"
    "void main()\n"
    "{\n"
    "    vertex = gl_Vertex.xyz;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_BackColor = gl_Color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Clips with a margin of 0.005, so an upper limit of 10 keeps z up to 10.005. Within 0.005 of z =
// 0 the lit colour gives way to ColorOnFloor. The height band is scaled by s, the sine between
// normal and up, to keep its width along the surface: with s = 0.5 and LineWidth 0.2 it reaches
// 0.1 in z, which is 0.2 on the slope. Level faces have s = 0 and get no band, and a negative
// CurrHeight turns it off. fwidth softens the edge over about one pixel.
const char* const kModelFragment =
    "uniform float ClipUpperValue;\n"
    "uniform float ClipLowerValue;\n"
    "uniform vec4 ColorOnFloor;\n"
    "uniform float CurrHeight;\n"
    "uniform vec4 CurrColor;\n"
    "uniform float LineWidth;\n"
    "varying vec3 transformedVertex;\n"
    "varying vec3 transformedNormal;\n"
    "void main()\n"
    "{\n"
    "    float z = transformedVertex.z;\n"
    "    if (z < ClipLowerValue - 0.005 || z > ClipUpperValue + 0.005)\n"
    "        discard;\n"
    "    vec4 color = gl_Color;\n"
    "    if (z > -0.005 && z < 0.005)\n"
    "        color = ColorOnFloor;\n"
    "    float d = abs(CurrHeight - z);\n"
    "    float dw = fwidth(d);\n"
    "    if (CurrHeight >= 0.0) {\n"
    "        float s = length(cross(transformedNormal, vec3(0.0, 0.0, 1.0)));\n"
    "        if (s > 0.0) {\n"
    "            float w = s * LineWidth;\n"
    "            color = mix(CurrColor, color, smoothstep(w - dw, w, d));\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = color;\n"
    "}\n";

} // namespace

// These strings are built from constants of this same file, which have their values before any
// dynamic initialization runs, so the order of the definitions does not matter.
QString ShaderManager::gfVertexShader = kGridFloorVertex;

// Alpha falls evenly from the local origin outwards: full at the centre, half at Radius / 2 and 0
// at Radius. The fade shows only while blending is enabled, and beginRender switches blending off,
// so the drawing code has to turn it on.
QString ShaderManager::gfFragmentShader =
    "uniform float Radius;\n"
    "varying vec3 vertex;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * (1.0 - length(vertex) / Radius));\n"
    "}\n";

// The shared head has already opened main, and this part closes it. Two normals are in play: the
// scene-space one decides on overhang, the eye-space one is for lighting. A normal of (0.6, 0,
// -0.8) has a sine of 0.6 from straight down, so it counts as overhang with OverhangSin 0.7 but
// not with 0.5. Overhang replaces the diffuse and ambient colours, while the specular part still
// comes from the material.
QString ShaderManager::modelVertexShader =
    SV_MODEL_VERTEX_HEAD
    "    vec4 D = gl_FrontMaterial.diffuse;\n"
    "    vec4 A = gl_FrontMaterial.ambient;\n"
    "    if (isOverhang(transformedNormal)) {\n"
    "        D = OverhangColor;\n"
    "        A = OverhangColor;\n"
    "    }\n"
    "    vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec4 color = lightVertex(n, D, A, gl_FrontMaterial.specular, gl_FrontMaterial.shininess);\n"
    "    gl_FrontColor = color;\n"
    "    gl_BackColor = color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// The text is shared with batchFragmentShader, so a change to kModelFragment reaches both
// programs.
QString ShaderManager::modelFragmentShader = kModelFragment;

// Lights like the model shader but without an overhang test. Front and back get the same colour,
// so faces seen from behind through the cut are lit as from the front. The scene position is
// passed along for the cut at the floor.
QString ShaderManager::floorClipVertexShader =
    "uniform mat4 ModelTransform;\n"
    "varying vec3 transformedVertex;\n" SV_LIGHT_FUNCTION
    "void main()\n"
    "{\n"
    "    transformedVertex = (ModelTransform * gl_Vertex).xyz;\n"
    "    vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec4 color = lightVertex(n, gl_FrontMaterial.diffuse, gl_FrontMaterial.ambient,\n"
    "                             gl_FrontMaterial.specular, gl_FrontMaterial.shininess);\n"
    "    gl_FrontColor = color;\n"
    "    gl_BackColor = color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Drops what lies below the floor. The comparison is strict, so a fragment at exactly z = 0 stays.
QString ShaderManager::floorClipFragmentShader =
    "varying vec3 transformedVertex;\n"
    "void main()\n"
    "{\n"
    "    if (transformedVertex.z < 0.0)\n"
    "        discard;\n"
    "    gl_FragColor = gl_Color;\n"
    "}\n";

// Writes no colour: the normal goes to the fragment stage, which lights each pixel itself, because
// the colour there depends on the height of the pixel and not on the vertices.
QString ShaderManager::gradualVertexShader =
    "uniform mat4 ModelTransform;\n"
    "uniform mat3 NormalTransform;\n"
    "varying vec3 modelVertex;\n"
    "varying vec3 modelNormal;\n"
    "varying vec3 normal;\n"
    "void main()\n"
    "{\n"
    "    modelVertex = (ModelTransform * gl_Vertex).xyz;\n"
    "    modelNormal = NormalTransform * gl_Normal;\n"
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Texels are layer stops: alpha is the relative height, red the palette position in tenths. The
// loop starts at 1.5 / count, the centre of the second texel, and stops at the first stop at or
// above the pixel. With MaxHeight 20 and z = 5, a is 0.25; between stops (red 0, alpha 0) and (red
// 0.5, alpha 0.5), ap is 0.5 and layer 2.5, so k is 1 and palette colours 1 and 2 mix evenly.
// Stops must rise in alpha, or the division by T.a - P.a breaks down. Pixels below the range or
// above the last stop get palette(9).
QString ShaderManager::gradualFragmentShader =
    "uniform sampler1D InterpolationTexture;\n"
    "uniform int InterpolationCount;\n"
    "uniform float MinHeight;\n"
    "uniform float MaxHeight;\n"
    "uniform float CurrHeight;\n"
    "uniform vec4 CurrColor;\n"
    "uniform float LineWidth;\n"
    "varying vec3 modelVertex;\n"
    "varying vec3 modelNormal;\n"
    "varying vec3 normal;\n"
    "vec3 palette(int i)\n"
    "{\n"
    "    vec3 c = vec3(14.0, 117.0, 254.0);\n"
    "    if (i == 0) c = vec3(140.0, 20.0, 0.0);\n"
    "    else if (i == 1) c = vec3(205.0, 44.0, 0.0);\n"
    "    else if (i == 2) c = vec3(251.0, 85.0, 4.0);\n"
    "    else if (i == 3) c = vec3(246.0, 151.0, 24.0);\n"
    "    else if (i == 4) c = vec3(220.0, 203.0, 39.0);\n"
    "    else if (i == 5) c = vec3(179.0, 236.0, 80.0);\n"
    "    else if (i == 6) c = vec3(104.0, 248.0, 146.0);\n"
    "    else if (i == 7) c = vec3(66.0, 227.0, 190.0);\n"
    "    else if (i == 8) c = vec3(35.0, 196.0, 225.0);\n"
    "    return c / 255.0;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float z = modelVertex.z;\n"
    "    vec3 color = palette(9);\n"
    "    if (z > MinHeight - 0.001) {\n"
    "        float a = (z - MinHeight) / (MaxHeight - MinHeight);\n"
    "        float delta = 1.0 / float(InterpolationCount);\n"
    "        float t = 1.5 * delta;\n"
    "        for (int i = 1; i < InterpolationCount; ++i) {\n"
    "            vec4 T = texture1D(InterpolationTexture, t);\n"
    "            if (a <= T.a + 0.000001) {\n"
    "                vec4 P = texture1D(InterpolationTexture, t - delta);\n"
    "                float ap = (a - P.a) / (T.a - P.a);\n"
    "                float layer = 10.0 * (P.r + ap * (T.r - P.r));\n"
    "                int k = int(floor(layer)) - 1;\n"
    "                if (k < 0) k = 0;\n"
    "                if (k >= 9) color = palette(9);\n"
    "                else color = mix(palette(k), palette(k + 1), fract(layer));\n"
    "                break;\n"
    "            }\n"
    "            t += delta;\n"
    "        }\n"
    "    }\n"
    "    float NdotL = max(0.0, dot(normal, normalize(gl_LightSource[0].position.xyz)));\n"
    "    vec4 lit = vec4(color * (NdotL * gl_LightSource[0].diffuse.rgb + gl_LightSource[0].ambient.rgb\n"
    "                             + gl_LightModel.ambient.rgb), 1.0);\n"
    "    float d = abs(CurrHeight - z);\n"
    "    float dw = fwidth(d);\n"
    "    if (CurrHeight >= MinHeight - 0.001 && CurrHeight <= MaxHeight + 0.001 && abs(modelNormal.z) < 0.999) {\n"
    "        float w0 = max(LineWidth - dw, 0.25 * LineWidth);\n"
    "        lit = mix(CurrColor, lit, smoothstep(w0, LineWidth, d));\n"
    "    }\n"
    "    gl_FragColor = lit;\n"
    "}\n";

// Shininess is declared ahead of the shared head because the head ends inside main. Diffuse,
// ambient and specular all come from gl_Color, so one draw can hold parts of different colours
// without material changes, and highlights take on the part's own colour. Overhang replaces the
// first two but not the specular colour.
QString ShaderManager::batchVertexShader =
    "uniform float Shininess;\n" SV_MODEL_VERTEX_HEAD
    "    vec4 D = gl_Color;\n"
    "    vec4 A = gl_Color;\n"
    "    if (isOverhang(transformedNormal)) {\n"
    "        D = OverhangColor;\n"
    "        A = OverhangColor;\n"
    "    }\n"
    "    vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec4 color = lightVertex(n, D, A, gl_Color, Shininess);\n"
    "    gl_FrontColor = color;\n"
    "    gl_BackColor = color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Sharing the model's fragment text gives batches the same clipping, floor colour and height band.
// It relies on both vertex shaders writing transformedVertex and transformedNormal, which the
// common head does.
QString ShaderManager::batchFragmentShader = kModelFragment;

// The same pass-through vertex stage as the grid floor, so the rectangle test works in local
// coordinates.
QString ShaderManager::frameHoleVertexShader = kGridFloorVertex;

// Keeps a rectangle centred on the local origin: Width 4 leaves x from -2 to 2, edges included.
// Local z plays no part in the test.
QString ShaderManager::frameHoleFragmentShader =
    "uniform float Width;\n"
    "uniform float Height;\n"
    "varying vec3 vertex;\n"
    "void main()\n"
    "{\n"
    "    if (vertex.x < -Width / 2.0 || vertex.x > Width / 2.0 || vertex.y < -Height / 2.0 || vertex.y > Height / 2.0)\n"
    "        discard;\n"
    "    gl_FragColor = gl_Color;\n"
    "}\n";

// The texture coordinate goes through texture matrix 0, so a matrix left set on that unit would
// shift the image on the box.
QString ShaderManager::viewBoxVertexShader =
    "varying vec3 Normal;\n"
    "void main()\n"
    "{\n"
    "    Normal = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// The normal is normalized again because interpolation between vertices shortens it. The specular
// part uses no half vector: it is added in full as soon as a face turns towards the light, so the
// face brightens evenly with no moving highlight. Alpha comes from the image alone, untouched by
// the lighting.
QString ShaderManager::viewBoxFragmentShader =
    "uniform sampler2D ImageTexture;\n"
    "varying vec3 Normal;\n"
    "void main()\n"
    "{\n"
    "    vec4 T = texture2D(ImageTexture, gl_TexCoord[0].st);\n"
    "    vec3 n = normalize(Normal);\n"
    "    float NdotL = max(0.0, dot(n, normalize(gl_LightSource[0].position.xyz)));\n"
    "    vec4 color = NdotL * T * gl_LightSource[0].diffuse + T * gl_LightSource[0].ambient\n"
    "               + gl_LightModel.ambient * T;\n"
    "    if (NdotL > 0.0)\n"
    "        color += T * gl_LightSource[0].specular;\n"
    "    color.a = T.a;\n"
    "    gl_FragColor = color;\n"
    "}\n";

} // namespace graph
