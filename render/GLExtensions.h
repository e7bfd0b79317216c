// What the current context itself offers: its GL and GLSL versions and its own extension
// list. GLEW's flags are not asked: with glewExperimental they read true whenever the entry
// points resolve, whether or not the context lists the extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContextExtensions {
    std::vector<std::string> names;
    // Read one by one with glGetStringi (GL 3.0 and later), else split from glGetString.
    bool indexed = false;
};

// Major * 100 + minor of GL_VERSION ("4.5 ..." -> 405); 0 without a context.
int32_t ContextGLVersion();
// Major * 100 + minor of GL_SHADING_LANGUAGE_VERSION ("1.20" -> 120); 0 when absent.
int32_t ContextGLSLVersion();
ContextExtensions ReadContextExtensions();
bool ContextHasExtension(const std::string& name);
// "4.50 ..." -> 450, "3.0 Mesa" -> 300; 0 when the text does not start with a version.
int32_t ParseVersionText(const char* text, bool minorIsHundredths);
