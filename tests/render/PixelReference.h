// CPU references of what the shader documents compute: texture sampling as GL does it
// (linear filtering, clamped to the edge) and small helpers for the pixel tests.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pixel_reference {

// A new texture name bound to the target, with the filter for both directions and edges clamped.
inline GLuint NewTexture(GLenum target, GLint filter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(target, wrap, GL_CLAMP_TO_EDGE);
    return name;
}

using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}
inline Vec4 operator+(Vec4 a, Vec4 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}
inline Vec4 operator*(Vec4 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s, a[3] * s};
}
inline Vec4 operator*(Vec4 a, Vec4 b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}
inline float Dot(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline float Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
inline Vec3 Normalize(Vec3 a) {
    return a * (1.0f / Length(a));
}
// GLSL reflect(i, n) = i - 2 dot(n, i) n.
inline Vec3 Reflect(Vec3 i, Vec3 n) {
    return i - n * (2.0f * Dot(n, i));
}

// A 3-D texture of float texels with channels per texel, sampled as GL_LINEAR and
// GL_CLAMP_TO_EDGE do.
struct Volume {
    int size = 8;
    int channels = 1;
    std::vector<float> texels;

    float At(int x, int y, int z, int c) const {
        x = std::clamp(x, 0, size - 1);
        y = std::clamp(y, 0, size - 1);
        z = std::clamp(z, 0, size - 1);
        return texels[((static_cast<size_t>(z) * size + y) * size + x) * channels + c];
    }
    Vec4 Sample(Vec3 p) const {
        Vec4 result{};
        float u[3];
        int i0[3];
        for (int a = 0; a < 3; ++a) {
            const float t = p[a] * static_cast<float>(size) - 0.5f;
            const float f = std::floor(t);
            i0[a] = static_cast<int>(f);
            u[a] = t - f;
        }
        for (int c = 0; c < channels; ++c) {
            float value = 0;
            for (int corner = 0; corner < 8; ++corner) {
                const int dx = corner & 1, dy = (corner >> 1) & 1, dz = (corner >> 2) & 1;
                const float w = (dx ? u[0] : 1 - u[0]) * (dy ? u[1] : 1 - u[1]) * (dz ? u[2] : 1 - u[2]);
                value += w * At(i0[0] + dx, i0[1] + dy, i0[2] + dz, c);
            }
            result[static_cast<size_t>(c)] = value;
        }
        return result;
    }
    // Uploads as GL_R32F or GL_RGBA32F with linear filtering; returns the name.
    GLuint Upload() const {
        const GLuint name = NewTexture(GL_TEXTURE_3D, GL_LINEAR);
        glTexImage3D(GL_TEXTURE_3D, 0, channels == 1 ? GL_R32F : GL_RGBA32F, size, size, size, 0,
                     channels == 1 ? GL_RED : GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_3D, 0);
        return name;
    }
};

// A row of RGBA texels sampled at (u, 0.5) with linear filtering (the transfer table).
struct Table {
    std::vector<Vec4> texels;

    Vec4 Sample(float u) const {
        const int n = static_cast<int>(texels.size());
        const float t = u * static_cast<float>(n) - 0.5f;
        const float f = std::floor(t);
        const float w = t - f;
        const int i = static_cast<int>(f);
        const Vec4 a = texels[static_cast<size_t>(std::clamp(i, 0, n - 1))];
        const Vec4 b = texels[static_cast<size_t>(std::clamp(i + 1, 0, n - 1))];
        return a * (1 - w) + b * w;
    }
    GLuint Upload() const {
        const GLuint name = NewTexture(GL_TEXTURE_2D, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, static_cast<GLsizei>(texels.size()), 1, 0, GL_RGBA, GL_FLOAT,
                     texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return name;
    }
};

// A texture of one texel per pixel, read with GL_NEAREST at the pixel's centre.
inline GLuint UploadImage(int width, int height, const std::vector<Vec4>& texels) {
    const GLuint name = NewTexture(GL_TEXTURE_2D, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Binds the texture to the unit and sets the sampler; unit 0 is active afterwards.
inline void BindSampler(GLint location, int unit, GLenum target, GLuint texture) {
    glUniform1i(location, unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target, texture);
    glActiveTexture(GL_TEXTURE0);
}

// The centre of pixel i of n in normalised device coordinates, and as a texture coordinate.
inline float PixelNdc(int i, int n) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
}
inline float PixelTexCoord(int i, int n) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
}

// Identity projection and model-view: vertices are given in normalised device coordinates.
inline void IdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace pixel_reference
