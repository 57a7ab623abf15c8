/*
 * Keeps a list of gradual layers and uploads it as a one-dimensional texture with one texel for
 * each layer. An upload makes the texture when there is none, so it also works after a delete.
 * Each call that touches the texture needs a current GL context.
 */
#include "graph/ColorManager.h"

#include <GL/glew.h>

namespace graph {

bool ColorManager::generateGradualTexture()
{
    if (m_gradualTexture != 0 && glIsTexture(m_gradualTexture)) {
        glDeleteTextures(1, &m_gradualTexture);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    m_gradualTexture = name;
    glBindTexture(GL_TEXTURE_1D, name);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Nearest filtering keeps neighbouring layers from mixing, and the default minifying filter
    // would need mipmaps, which are not uploaded.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    return true;
}

void ColorManager::deleteGradualTexture()
{
    // The name stays: the next upload finds no texture behind it and makes one.
    if (m_gradualTexture != 0 && glIsTexture(m_gradualTexture)) {
        glDeleteTextures(1, &m_gradualTexture);
    }
}

void ColorManager::setModelGradualColors(const std::vector<GradualLayer>& layers)
{
    if (&layers != &m_gradualLayers) {
        m_gradualLayers = layers;
    }
    if (m_gradualTexture == 0 || !glIsTexture(m_gradualTexture)) {
        generateGradualTexture();
    }
    const size_t n = m_gradualLayers.size();
    // An empty list gives a texture of width 0 without data.
    std::vector<float> texels(4 * n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        // Red carries the layer value and alpha the height; green and blue stay 0.
        texels[4 * i] = m_gradualLayers[i].layer;
        texels[4 * i + 3] = m_gradualLayers[i].height;
    }
    // Bound again in case some other 1-D texture took the target meanwhile.
    glBindTexture(GL_TEXTURE_1D, m_gradualTexture);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, static_cast<GLsizei>(n), 0, GL_RGBA, GL_FLOAT,
                 n ? texels.data() : nullptr);
}

} // namespace graph
