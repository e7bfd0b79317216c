/*
 * Builds OpenGL programs from GLSL text and keeps the shared list of live shaders. MakeShader
 * takes the list's lock, compiles through SetSources and Build, then registers the result;
 * UnregisterShader takes it out again. Build asks the gate whether the context is good enough,
 * compiles the stages, links them and caches the uniform locations for GetUniformLocation. Use,
 * UseNone and Release keep CurrentShader in step with the program bound in GL, and they do nothing
 * until a Build has found the gate open.
 */
#include "render/Shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>

#include "foundation/Log.h"
#include "gui/GLWindow.h"
#include "render/GLExtensions.h"

// Holds the gate's answer at the latest Build of any shader, not a state of one shader.
bool ShadersEnabled = false;
Shader* CurrentShader = nullptr;
float GlobalDepthScale = 1.0f / 16384.0f;

namespace {

const char* const Separator = "##---------------------------------------------------------##";

// Atomic, so that ShaderUsersChangeCount can read it without the list's lock.
std::atomic<int32_t> changeCount{0};

std::optional<bool> gateOverride;
// The main context the gate was read for, and its answer.
uint32_t gateSerial = 0;
bool gateOpen = false;
bool notEnabledBoxShown = false;

// The extensions the old gate required; now only reported when the context lacks them.
const char* const LoggedExtensions[] = {
    "GL_ARB_vertex_shader",  "GL_ARB_vertex_program",        "GL_ARB_fragment_shader", "GL_ARB_fragment_program",
    "GL_ARB_shader_objects", "GL_NV_vertex_program2_option", "GL_NV_vertex_program3",
};

bool ReadGate() {
    const auto extensions = ReadContextExtensions();
    for (const char* name : LoggedExtensions)
        if (std::find(extensions.names.begin(), extensions.names.end(), name) == extensions.names.end())
            Log(std::string("Shader Extension Missing: ") + name);
    // Both are needed: 201 stands for GL 2.1 and 120 for GLSL 1.20. Missing extensions do not
    // close the gate.
    return ContextGLVersion() >= 201 && ContextGLSLVersion() >= 120;
}

} // namespace

// Allocated once and never deleted, so the list runs no Shader destructors at program exit. Hold
// ShaderUsersLock while using the reference.
std::vector<std::shared_ptr<Shader>>& ShaderUsers() {
    static auto* users = new std::vector<std::shared_ptr<Shader>>;
    return *users;
}

CriticalSection& ShaderUsersLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}

int32_t ShaderUsersChangeCount() {
    return changeCount.load();
}

bool ShaderGateOpen() {
    if (gateOverride)
        return *gateOverride;
    const uint32_t serial = GL::ContextSerial();
    // The answer is kept per context serial. Serial 0 is read anew each time: gateSerial also
    // starts at 0, so a plain comparison would return the initial false without reading anything.
    if (serial != gateSerial || serial == 0) {
        gateOpen = ReadGate();
        gateSerial = serial;
    }
    return gateOpen;
}

// An empty value hands the decision back to the context. Either way the next
// TakeShadersNotEnabledBox gives true again.
void SetShaderGateOverride(std::optional<bool> open) {
    gateOverride = open;
    notEnabledBoxShown = false;
}

// True for the first caller only, until SetShaderGateOverride resets it.
bool TakeShadersNotEnabledBox() {
    if (notEnabledBoxShown)
        return false;
    notEnabledBoxShown = true;
    return true;
}

std::shared_ptr<Shader> MakeShader(const std::string& fragment, const std::string& vertex, const std::string& geometry,
                                   const Shader::DefineList& defines) {
    ScopedLock lock(ShaderUsersLock());
    // Raised before the shader is in the list, but under the lock: whoever sees the new count and
    // then takes the lock finds the list complete.
    ++changeCount;
    std::shared_ptr<Shader> shader(new Shader);
    shader->SetSources(fragment, vertex, geometry, defines);
    // Registered even when the build failed, so callers look at ok. The list shares ownership and
    // keeps the shader alive until UnregisterShader.
    ShaderUsers().push_back(shader);
    return shader;
}

void UnregisterShader(const std::shared_ptr<Shader>& shader) {
    ScopedLock lock(ShaderUsersLock());
    auto& users = ShaderUsers();
    const auto found = std::find(users.begin(), users.end(), shader);
    if (found == users.end())
        return;
    users.erase(found);
    ++changeCount;
}

// Sets the value of the first matching define, or appends the line when there is none. With name
// "N" and value "8", "#define N 4\n" becomes "#define N 8\n", while "#define NX 4\n" is passed
// over.
void InsertDefine(std::string& source, const std::string& name, const std::string& value) {
    const std::string line = "#define " + name + " " + value + "\n";
    const std::string head = "#define " + name;
    size_t position = 0;
    while ((position = source.find(head, position)) != std::string::npos) {
        const size_t after = position + head.size();
        // A longer name with the same start ("#define AB" for "A") is another define.
        if (after == source.size() || source[after] == ' ' || source[after] == '\t' || source[after] == '\n' ||
            source[after] == '\r')
            break;
        position = after;
    }
    if (position == std::string::npos) {
        source += line;
        return;
    }
    const size_t end = source.find('\n', position);
    // The length takes in the newline, because line brings its own. A define on an unterminated
    // last line is replaced up to the end of the text.
    const size_t length = end == std::string::npos ? std::string::npos : end + 1 - position;
    if (source.compare(position, length == std::string::npos ? source.size() - position : length, line) != 0)
        source.replace(position, length, line);
}

Shader::~Shader() {
    // Programs of an earlier context, or released without a context, are only forgotten.
    if (GL::HasCurrentContext() && contextSerial_ == GL::ContextSerial())
        Release();
    if (CurrentShader == this)
        CurrentShader = nullptr;
}

bool Shader::SetSources(const std::string& fragment, const std::string& vertex, const std::string& geometry,
                        const DefineList& defineList) {
    fragmentSource = fragment;
    vertexSource = vertex;
    geometrySource = geometry;
    return Build(defineList);
}

bool Shader::Build(const DefineList& defineList) {
    ok = false;
    defines = defineList;
    if (!ShaderGateOpen()) {
        ShadersEnabled = false;
        Log("Shaders Not Enabled!");
        return false;
    }
    ShadersEnabled = true;
    // Must come before the Release below, which would otherwise delete objects of the new context
    // that happen to have the same numbers.
    if (contextSerial_ != GL::ContextSerial()) {
        // The names belong to a context that is gone.
        fragmentObject = geometryObject = vertexObject = program = 0;
        contextSerial_ = GL::ContextSerial();
    }
    if (program != 0)
        Release();
    infoLog.clear();
    uniforms.clear();
    program = glCreateProgram();
    ok = true;
    // The call stands left of && so that each stage and the link run even after a failure, and
    // infoLog gathers every message.
    ok = CompileVertex() && ok;
    ok = CompileGeometry() && ok;
    ok = CompileFragment() && ok;
    ok = Link() && ok;
    CacheUniforms();
    return ok;
}

bool Shader::CompileVertex() {
    return CompileStage(GL_VERTEX_SHADER, vertexSource, vertexObject);
}

bool Shader::CompileGeometry() {
    // Geometry programs are GLSL 1.50 (compatibility), which needs GL 3.2.
    if (ContextGLVersion() < 302) {
        // Without the stage the program links from the other two, which counts as success.
        if (geometryObject != 0)
            glDeleteShader(geometryObject);
        geometryObject = 0;
        return true;
    }
    return CompileStage(GL_GEOMETRY_SHADER, geometrySource, geometryObject);
}

bool Shader::CompileFragment() {
    // Works on a copy: fragmentSource stays as given, so a later Build with other defines starts
    // from the original text. Only the fragment stage receives the defines.
    std::string text = fragmentSource;
    if (!text.empty())
        for (const auto& [name, value] : defines)
            InsertDefine(text, name, value);
    return CompileStage(GL_FRAGMENT_SHADER, text, fragmentObject);
}

bool Shader::CompileStage(uint32_t type, const std::string& text, uint32_t& object) {
    if (object != 0)
        glDeleteShader(object);
    object = 0;
    // An empty source means that the stage is absent, not that it failed; object stays 0 and Link
    // skips it.
    if (text.empty())
        return true;
    object = glCreateShader(type);
    const char* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(object, 1, &source, &length);
    glCompileShader(object);
    GLint status = 0;
    glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE || ReportFailure(object);
}

bool Shader::Link() {
    for (uint32_t object : {fragmentObject, geometryObject, vertexObject})
        if (object != 0)
            glAttachShader(program, object);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE || ReportFailure(program);
}

bool Shader::ReportFailure(uint32_t object) {
    Log(Separator);
    ReportInfoLog(object);
    Log(Separator);
    return false;
}

// After a failed build the map stays empty, as Build cleared it, and every lookup gives -1, a
// location that glUniform calls silently ignore.
void Shader::CacheUniforms() {
    if (!ok)
        return;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    if (count <= 0)
        return;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength <= 0)
        return;
    for (GLint i = 0; i < count; ++i) {
        std::string name(static_cast<size_t>(maxLength) + 1, '\0');
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), maxLength + 1, &length, &size, &type, name.data());
        // GL gives the length without the terminator. Arrays are listed under their first element,
        // such as "name[0]", and must be looked up that way.
        name.resize(static_cast<size_t>(std::max(length, 0)));
        uniforms[name] = glGetUniformLocation(program, name.c_str());
    }
}

void Shader::ReportInfoLog(uint32_t object) {
    // Shaders and programs share one set of names in GL, so this tells which kind of log to ask
    // for.
    const bool isShader = glIsShader(object) == GL_TRUE;
    GLint length = 0;
    if (isShader)
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (isShader)
        glGetShaderInfoLog(object, length, &written, text.data());
    else
        glGetProgramInfoLog(object, length, &written, text.data());
    text.resize(static_cast<size_t>(std::max(written, 0)));
    // A failed stage also fails the link: both logs are kept, the stage's (the cause) first.
    infoLog += text;
    Log("Shader Error: " + text + "\n");
}

void Shader::DeleteObjects() {
    for (uint32_t* object : {&vertexObject, &geometryObject, &fragmentObject}) {
        if (*object == 0)
            continue;
        // A shader that is still attached would only be marked for deletion, so it is detached
        // first and the program goes last.
        if (program != 0)
            glDetachShader(program, *object);
        glDeleteShader(*object);
        *object = 0;
    }
    if (program != 0)
        glDeleteProgram(program);
    program = 0;
}

void Shader::Release() {
    if (!ShadersEnabled)
        return;
    // GL keeps a deleted program alive while it is bound, so it is unbound first. A rebuilt shader
    // therefore needs a new Use.
    if (CurrentShader == this) {
        CurrentShader = nullptr;
        glUseProgram(0);
    }
    ok = false;
    DeleteObjects();
}

void Shader::Use() {
    if (!ShadersEnabled)
        return;
    CurrentShader = this;
    glUseProgram(program);
}

void Shader::UseNone() {
    if (!ShadersEnabled)
        return;
    CurrentShader = nullptr;
    glUseProgram(0);
}

int32_t Shader::GetUniformLocation(const char* name) const {
    const auto found = uniforms.find(name ? name : "");
    return found == uniforms.end() ? -1 : found->second;
}
