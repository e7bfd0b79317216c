// The shader documents (TEXT resources 1000-1500) read into one list of entries: headers that
// other documents include by name, and full programs compiled into Shaders and handed out by
// name. Includes are expanded from the entries' current texts at every compile, so an edited
// header reaches every program that includes it. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/Shader.h"

class ShaderManager {
  public:
    enum Kind : int32_t { Other = 0, Header = 1, Full = 2 };
    enum class Stage { Vertex, Geometry, Fragment };

    struct ShaderInfo {
        // Expands the includes and builds the program (in place after the first time); a
        // failure shows its own "Shader Error" box. True when the program is ready.
        bool Compile();
        // Forward to the program; nothing (or -1) before the first compile.
        void Use();
        void UseNone();
        int32_t GetUniformLocation(const char* name) const;
        const std::string& Text(Stage stage) const;

        int32_t kind = Other;
        std::string name;
        // Each "\n" + the element's text + "\n", or empty; directives kept.
        std::string fragment;
        std::string geometry;
        std::string vertex;
        std::shared_ptr<Shader> program;

      private:
        friend class ShaderManager;
        // Compile without the box.
        bool Build();
    };

    // Appends an entry for the document's "Shader" element; false when the text is not XML
    // or has no such element.
    bool LoadXml(const std::string& text);
    std::shared_ptr<ShaderInfo> FindShader(const std::string& name) const;
    // The program of the first entry of that name; empty before its first compile.
    std::shared_ptr<Shader> GetShader(const std::string& name) const;
    // Compiles every full entry in list order; failures are shown in one "Shader Error" box
    // at the end. The AND of the results (true for an empty list).
    bool CompileAll();

    // The stage's text with every resolvable "//@include "Name"" replaced by the named
    // entry's text of the same stage, pass after pass until a pass replaces nothing or 16
    // passes ran; each directive left is logged once as "Shader Include Unresolved: ".
    std::string ExpandIncludes(const std::string& text, Stage stage, const std::string& entryName) const;

    std::vector<std::shared_ptr<ShaderInfo>> entries;
};

using ShaderInfo = ShaderManager::ShaderInfo;

// The program-wide manager; empty until LoadShaders.
extern std::shared_ptr<ShaderManager> ShaderManagerInstance;

// Start-up's shader step: a new manager from the TEXT resources 1000-1500, every full entry
// compiled; true when all compiled.
bool LoadShaders();
