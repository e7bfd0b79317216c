/*
 * Turns the version and extension strings of the current context into numbers and names. Both
 * version readers share ParseVersionText, and the extension reader picks its method by the parsed
 * version. Nothing is cached, so each query asks the context again.
 */
#include "render/GLExtensions.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

int32_t ParseVersionText(const char* text, bool minorIsHundredths) {
    if (!text)
        return 0;
    int major = 0;
    int minor = 0;
    char minorText[8] = {};
    // The minor is read as digits because its length matters below: with hundredths "1.2" gives
    // 120, as "1.20" does, while a GL version "3.2" gives 302. Text that starts with a word
    // matches nothing and gives 0.
    if (std::sscanf(text, "%d.%7[0-9]", &major, minorText) != 2)
        return 0;
    minor = std::atoi(minorText);
    // "1.2" in a GLSL version means 1.20; a GL version's minor is a single number.
    if (minorIsHundredths && std::string(minorText).size() == 1)
        minor *= 10;
    return major * 100 + minor;
}

int32_t ContextGLVersion() {
    return ParseVersionText(reinterpret_cast<const char*>(glGetString(GL_VERSION)), false);
}

int32_t ContextGLSLVersion() {
    return ParseVersionText(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)), true);
}

ContextExtensions ReadContextExtensions() {
    ContextExtensions list;
    // A 2.1 context has no glGetStringi; its list is one blank-separated text.
    if (ContextGLVersion() >= 300 && glGetStringi) {
        list.indexed = true;
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name)
                list.names.emplace_back(name);
        }
        return list;
    }
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::istringstream words(text ? text : "");
    std::string name;
    while (words >> name)
        list.names.push_back(name);
    return list;
}

bool ContextHasExtension(const std::string& name) {
    const auto list = ReadContextExtensions();
    // Whole names are compared, so a longer name that merely contains this one does not count.
    return std::find(list.names.begin(), list.names.end(), name) != list.names.end();
}
