// One GLSL program with its stage objects and a table of its active uniforms, made through
// MakeShader and kept in the program-wide registry; the shader editor rebuilds it in place,
// so every holder sees the new program. Main thread with the main context current, except
// the registry, which has its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Locks.h"

class Shader {
  public:
    using DefineList = std::vector<std::pair<std::string, std::string>>;

    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Stores the texts and builds; returns Build's result.
    bool SetSources(const std::string& fragment, const std::string& vertex, const std::string& geometry,
                    const DefineList& defines);
    // Compiles every stage and links them (all attempted, whatever fails first); ok when all
    // passed. A closed gate logs "Shaders Not Enabled!" and leaves ok false.
    bool Build(const DefineList& defines);
    // Deletes the stage objects and the program (only while shaders are enabled).
    void Release();
    void Use();
    void UseNone();
    // -1 for a name the program has no active uniform of; null counts as "".
    int32_t GetUniformLocation(const char* name) const;
    int32_t GetUniformLocation(const std::string& name) const { return GetUniformLocation(name.c_str()); }
    // Appends the object's info log (when it has one) to this build's and logs "Shader Error: " with it.
    void ReportInfoLog(uint32_t object);

    bool ok = false;
    std::string infoLog;
    std::string vertexSource;
    std::string geometrySource;
    std::string fragmentSource;
    DefineList defines;
    std::map<std::string, int32_t> uniforms;
    uint32_t fragmentObject = 0;
    uint32_t geometryObject = 0;
    uint32_t vertexObject = 0;
    uint32_t program = 0;

  private:
    friend std::shared_ptr<Shader> MakeShader(const std::string&, const std::string&, const std::string&,
                                              const DefineList&);
    Shader() = default;
    bool CompileVertex();
    bool CompileGeometry();
    bool CompileFragment();
    bool CompileStage(uint32_t type, const std::string& text, uint32_t& object);
    bool Link();
    void CacheUniforms();
    // The driver's log of a failed stage or link between two separator lines; false.
    bool ReportFailure(uint32_t object);
    void DeleteObjects();
    // The main context the GL names belong to (names of an earlier one are only forgotten).
    uint32_t contextSerial_ = 0;
};

// Creates, registers and builds a program (the registry's change count rises by one).
std::shared_ptr<Shader> MakeShader(const std::string& fragment, const std::string& vertex, const std::string& geometry,
                                   const Shader::DefineList& defines);
// Removes the program from the registry; the change count rises by one.
void UnregisterShader(const std::shared_ptr<Shader>& shader);

// Sets "#define name value" in the source: appended when the name has no define, the whole
// line replaced when it differs. Only the whole name matches ("A" is not "AB").
void InsertDefine(std::string& source, const std::string& name, const std::string& value);

// Whether GLSL programs are available; written by every Build.
extern bool ShadersEnabled;
// The program made current last by Shader::Use; null after UseNone or its release.
extern Shader* CurrentShader;
// Depth written by the element and volume programs ("DepthScale"): 1 / 16384.
extern float GlobalDepthScale;

// Every program made, in making order; never destroyed (programs outlive the context).
std::vector<std::shared_ptr<Shader>>& ShaderUsers();
CriticalSection& ShaderUsersLock();
// 0 at start, one up per MakeShader and per UnregisterShader; the shader editor compares it.
int32_t ShaderUsersChangeCount();

// The gate: GL 2.1 with GLSL 1.20, read once per main context; the vendor extensions the
// old gate asked for are only logged when missing. Tests force an answer (empty: ask the GL).
bool ShaderGateOpen();
void SetShaderGateOverride(std::optional<bool> open);
// Whether the "Shaders Not Enabled!" box still has to be shown in this process (once only).
bool TakeShadersNotEnabledBox();
