/*
 * Turns the TEXT resources into shader entries and builds GLSL programs from them. LoadShaders
 * installs a new manager, feeds it the documents through LoadXml and then runs CompileAll, which
 * builds the full entries and gathers their failures for one message box. A build expands the
 * include directives of the three stages from the entry list and hands the results to a Shader.
 * The entries keep their unexpanded texts, so expansion starts afresh at each build.
 * ShaderInfo::Build finds the manager through ShaderManagerInstance, which therefore has to be set
 * before an entry can compile.
 */
#include "render/ShaderManager.h"

#include <tinyxml.h>

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/SystemMessageBox.h"

std::shared_ptr<ShaderManager> ShaderManagerInstance;

namespace {

const std::string Directive = "//@include ";
// Expansion ends after this many passes even when directives remain (an include cycle).
constexpr int32_t MaximumIncludePasses = 16;
// A batch's box names at most this many failed entries.
constexpr size_t MaximumListedFailures = 8;

// Reads only the element's first child node: text that follows a comment or a nested element is
// not picked up, and a missing or empty stage gives "". The added line breaks keep an included
// text on lines of its own, so "a" becomes "\na\n".
std::string StageText(const TiXmlElement& shader, const char* stage) {
    const TiXmlElement* element = shader.FirstChildElement(stage);
    if (!element || !element->FirstChild() || !element->FirstChild()->ToText())
        return "";
    return "\n" + std::string(element->FirstChild()->ToText()->Value()) + "\n";
}

// The text a directive at position start takes: up to the closing quote, or to the end of its
// line when the name is not quoted on that line.
struct DirectiveAt {
    size_t end = 0; // one past the directive text
    bool quoted = false;
    std::string name;
};

DirectiveAt ReadDirective(const std::string& text, size_t start) {
    DirectiveAt directive;
    size_t lineEnd = text.find('\n', start);
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    // Holds for a name that is not closed on its line; a closing quote moves the end back to just
    // past it, so whatever follows the name on that line is not part of the directive.
    directive.end = lineEnd;
    const size_t open = text.find('"', start);
    if (open == std::string::npos || open >= lineEnd)
        return directive;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos || close >= lineEnd)
        return directive;
    directive.quoted = true;
    directive.end = close + 1;
    directive.name = text.substr(open + 1, close - open - 1);
    return directive;
}

void ShowShaderErrorBox(const std::string& text) {
    SystemMessageBox("Shader Error", text, MessageBoxButtons::OK);
}

// One box for a batch of failed entries, or the one "Shaders Not Enabled!" box of the process.
void ShowFailures(const std::vector<const ShaderInfo*>& failed) {
    if (failed.empty())
        return;
    // With the gate closed every entry fails for the same reason, so the list of names and logs is
    // replaced by a single message, shown once per process.
    if (!ShadersEnabled) {
        if (TakeShadersNotEnabledBox())
            ShowShaderErrorBox("Shaders Not Enabled!");
        return;
    }
    std::string text;
    for (size_t i = 0; i < failed.size() && i < MaximumListedFailures; ++i) {
        if (!text.empty())
            text += "\n\n";
        text += failed[i]->name + "\n" + (failed[i]->program ? failed[i]->program->infoLog : "");
    }
    // Ten failures, for example, list the first eight and end with "... and 2 more".
    if (failed.size() > MaximumListedFailures)
        text += FormatString("\n\n... and %d more", static_cast<int>(failed.size() - MaximumListedFailures));
    ShowShaderErrorBox(text);
}

} // namespace

const std::string& ShaderInfo::Text(ShaderManager::Stage stage) const {
    switch (stage) {
    case ShaderManager::Stage::Vertex:
        return vertex;
    case ShaderManager::Stage::Geometry:
        return geometry;
    case ShaderManager::Stage::Fragment:
        break;
    }
    return fragment;
}

// The expanded texts are locals and the entry's own fields stay untouched, so their directives can
// be resolved again at the next build. A program that failed is kept as well: its infoLog feeds
// the box, and the next build reuses it.
bool ShaderInfo::Build() {
    const auto manager = ShaderManagerInstance;
    if (!manager)
        return false;
    const std::string vertexText = manager->ExpandIncludes(vertex, ShaderManager::Stage::Vertex, name);
    const std::string fragmentText = manager->ExpandIncludes(fragment, ShaderManager::Stage::Fragment, name);
    const std::string geometryText = manager->ExpandIncludes(geometry, ShaderManager::Stage::Geometry, name);
    // Rebuilding in place keeps the pointers already handed out valid and adds no second registry
    // entry; MakeShader runs only while there is no program.
    if (program)
        program->SetSources(fragmentText, vertexText, geometryText, {});
    else
        program = MakeShader(fragmentText, vertexText, geometryText, {});
    return program && program->ok;
}

bool ShaderInfo::Compile() {
    // Without a manager nothing was built, so this returns before a failure box could appear.
    if (!ShaderManagerInstance)
        return false;
    const bool ready = Build();
    if (!ready)
        ShowFailures({this});
    return ready;
}

void ShaderInfo::Use() {
    if (program)
        program->Use();
}

void ShaderInfo::UseNone() {
    if (program)
        program->UseNone();
}

int32_t ShaderInfo::GetUniformLocation(const char* uniform) const {
    return program ? program->GetUniformLocation(uniform) : -1;
}

bool ShaderManager::LoadXml(const std::string& text) {
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error() || !document.RootElement())
        return false;
    const TiXmlElement* element = document.FirstChildElement("Shader");
    if (!element)
        return false;
    auto entry = std::make_shared<ShaderInfo>();
    const char* name = element->Attribute("Name");
    entry->name = name ? name : "";
    const char* type = element->Attribute("Type");
    const std::string typeText = type ? type : "";
    // The kind only decides whether CompileAll builds the entry. Includes look entries up by name
    // alone, so an entry of any kind can be included.
    entry->kind = typeText == "Header" ? Header : typeText == "Full" ? Full : Other;
    entry->vertex = StageText(*element, "Vert");
    entry->geometry = StageText(*element, "Geom");
    entry->fragment = StageText(*element, "Frag");
    entries.push_back(entry);
    return true;
}

// Names are compared exactly and the first match wins, so a later entry with a duplicate name
// stays in the list but is not reachable by name.
std::shared_ptr<ShaderInfo> ShaderManager::FindShader(const std::string& name) const {
    for (const auto& entry : entries)
        if (entry->name == name)
            return entry;
    return nullptr;
}

std::shared_ptr<Shader> ShaderManager::GetShader(const std::string& name) const {
    const auto entry = FindShader(name);
    return entry ? entry->program : nullptr;
}

bool ShaderManager::CompileAll() {
    bool all = true;
    std::vector<const ShaderInfo*> failed;
    // A copy: nothing here changes the list, but an entry's build must not see it move.
    const auto list = entries;
    for (const auto& entry : list) {
        if (entry->kind != Full)
            continue;
        if (!entry->Build()) {
            all = false;
            // The raw pointers stay valid until ShowFailures because the copied list holds a
            // reference to each entry. A failure does not stop the loop, so the remaining programs
            // are still built.
            failed.push_back(entry.get());
        }
    }
    ShowFailures(failed);
    return all;
}

std::string ShaderManager::ExpandIncludes(const std::string& text, Stage stage, const std::string& entryName) const {
    std::string copy = text;
    for (int32_t pass = 0; pass < MaximumIncludePasses; ++pass) {
        bool replaced = false;
        size_t position = 0;
        while ((position = copy.find(Directive, position)) != std::string::npos) {
            const DirectiveAt directive = ReadDirective(copy, position);
            const auto entry = directive.quoted ? FindShader(directive.name) : nullptr;
            if (!entry) {
                // Left in place: it is a GLSL comment.
                position = std::max(directive.end, position + Directive.size());
                continue;
            }
            const std::string directiveText = copy.substr(position, directive.end - position);
            // This is the entry's unexpanded text, which may bring in directives of its own; hence
            // the repeated passes. An entry without text for this stage gives an empty insertion,
            // which simply removes the directive and still counts as a replacement.
            const std::string& insertion = entry->Text(stage);
            copy = ReplaceAll(insertion, directiveText, copy);
            replaced = true;
            // Directives inside the inserted text wait for the next pass.
            position += insertion.size();
        }
        if (!replaced)
            break;
    }
    std::vector<std::string> reported;
    size_t position = 0;
    while ((position = copy.find(Directive, position)) != std::string::npos) {
        const DirectiveAt directive = ReadDirective(copy, position);
        const std::string directiveText = copy.substr(position, directive.end - position);
        if (std::find(reported.begin(), reported.end(), directiveText) == reported.end()) {
            reported.push_back(directiveText);
            Log("Shader Include Unresolved: " + entryName + ": " + directiveText);
        }
        position = std::max(directive.end, position + Directive.size());
    }
    return copy;
}

bool LoadShaders() {
    // Set before compiling because Build reads this global. Loading in ascending id order decides
    // which of two entries with the same name is found.
    ShaderManagerInstance = std::make_shared<ShaderManager>();
    for (uint32_t id = 1000; id <= 1500; ++id) {
        const std::string text = LoadTextResource(static_cast<uint16_t>(id));
        if (!text.empty())
            ShaderManagerInstance->LoadXml(text);
    }
    return ShaderManagerInstance->CompileAll();
}
