/*
 * Checks the shader documents that the program carries as text resources: that they load and link,
 * that their stages are wrapped in CDATA, and that the uniforms listed here are active. Tests that
 * need built programs call OpenWithShaders first, then walk the manager's entries or fetch a
 * shader by name with Program. The CDATA test opens no window and parses the resource text itself
 * with TinyXML. The totals are fixed numbers, so adding or removing a document means changing them
 * as well.
 */
#include <tinyxml.h>

#include <map>

#include "RenderGLTest.h"
#include "foundation/StringHelpers.h"

namespace {

using ShaderDocumentsTest = RenderGLTest;

// Every line of the text that is not blank.
std::vector<std::string> NonBlankLines(const std::string& text) {
    // Lines are returned trimmed, so a caller can test for a prefix at position 0 even where the
    // source is indented.
    std::vector<std::string> lines;
    for (const auto& line : SplitString(text, '\n'))
        if (!TrimWhitespace(line).empty())
            lines.push_back(TrimWhitespace(line));
    return lines;
}

// GLSL accepts #version only ahead of all other code, and includes are pasted into the text, so
// one in the wrong place or a repeated one breaks a stage. A header that brought a second
// "#version 120" would make the count 2 and fail here. An empty stage passes, since a program may
// lack it.
void ExpectOneLeadingVersion(const std::string& program, const char* stage, const std::string& text) {
    if (text.empty())
        return;
    const auto lines = NonBlankLines(text);
    ASSERT_FALSE(lines.empty()) << program << " " << stage;
    EXPECT_EQ(lines[0].rfind("#version", 0), 0u) << program << " " << stage;
    EXPECT_EQ(CountOccurrences(text, "#version"), 1) << program << " " << stage;
}

TEST_F(ShaderDocumentsTest, AllDocumentsLoadAndEveryProgramLinks) {
    ASSERT_TRUE(OpenWithShaders()) << LogText();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(ShadersEnabled);
    // The 24 entries are the 15 full programs counted below plus 9 headers.
    ASSERT_EQ(ShaderManagerInstance->entries.size(), 24u);
    int32_t full = 0;
    for (const auto& entry : ShaderManagerInstance->entries) {
        // Headers only lend their text to other documents and must never get a program of their
        // own. An entry of some third kind fails the first check.
        if (entry->kind != ShaderManager::Full) {
            EXPECT_EQ(entry->kind, ShaderManager::Header) << entry->name;
            EXPECT_FALSE(entry->program) << entry->name;
            continue;
        }
        ++full;
        ASSERT_TRUE(entry->program) << entry->name;
        EXPECT_TRUE(entry->program->ok) << entry->name << ": " << entry->program->infoLog;
        ExpectOneLeadingVersion(entry->name, "vertex", entry->program->vertexSource);
        ExpectOneLeadingVersion(entry->name, "geometry", entry->program->geometrySource);
        ExpectOneLeadingVersion(entry->name, "fragment", entry->program->fragmentSource);
        // A directive left in the final source is one that was not replaced by its header's text.
        EXPECT_EQ(entry->program->vertexSource.find("//@include"), std::string::npos) << entry->name;
        EXPECT_EQ(entry->program->fragmentSource.find("//@include"), std::string::npos) << entry->name;
    }
    // Fixes the number of programs that went through the checks above, so the loop cannot pass by
    // skipping entries.
    EXPECT_EQ(full, 15);
    EXPECT_EQ(LogText().find("Shader Include Unresolved"), std::string::npos);
}

TEST_F(ShaderDocumentsTest, EveryStageIsACdataSection) {
    RegisterProgramResources();
    int32_t documents = 0;
    // Resource ids may have gaps: an id without text is skipped, and the total of 24 at the end
    // catches a document that went missing.
    for (uint16_t id = 1000; id <= 1500; ++id) {
        const std::string text = LoadTextResource(id);
        if (text.empty())
            continue;
        ++documents;
        TiXmlDocument document;
        document.Parse(text.c_str());
        const TiXmlElement* shader = document.FirstChildElement("Shader");
        ASSERT_NE(shader, nullptr) << id;
        int32_t stages = 0;
        for (const TiXmlElement* stage = shader->FirstChildElement(); stage; stage = stage->NextSiblingElement()) {
            ++stages;
            // The CDATA section must be the stage's only child. TinyXML by default condenses white
            // space in ordinary text, which would join lines and ruin preprocessor directives;
            // CDATA keeps the line breaks.
            const TiXmlNode* child = stage->FirstChild();
            ASSERT_NE(child, nullptr) << id << " " << stage->Value();
            ASSERT_NE(child->ToText(), nullptr) << id << " " << stage->Value();
            EXPECT_TRUE(child->ToText()->CDATA()) << id << " " << stage->Value();
            EXPECT_EQ(child->NextSibling(), nullptr) << id << " " << stage->Value();
        }
        EXPECT_GT(stages, 0) << id;
    }
    EXPECT_EQ(documents, 24);
}

// GL drops a uniform that does not affect the output, and setting location -1 is silently ignored.
// An edit that stops using one of these names would therefore change the picture without any
// error, and this test makes it visible.
TEST_F(ShaderDocumentsTest, TheUniformsCallersSetAreActive) {
    ASSERT_TRUE(OpenWithShaders()) << LogText();
    const std::vector<std::string> element = {"Highlight",  "ShowLeftSide", "ShowRightSide",
                                              "Midline",    "DepthScale",   "DisplacementPosition",
                                              "VolumeSize", "Mass",         "Infil"};
    const std::vector<std::string> rays = {"VolumeData",  "Front",     "Back",     "Slices",
                                           "SlicesDepth", "Threshold", "Stepsize", "SBand"};
    // Takes the list by value, so each program gets its own extended copy and the shared lists
    // stay as they are.
    auto with = [](std::vector<std::string> names, std::initializer_list<const char*> more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    const std::map<std::string, std::vector<std::string>> table = {
        {"Solid Lighted", with(element, {"Opacity", "LeftOpacity", "RightOpacity"})},
        {"Solid Unlighted", with(element, {"LeftOpacity", "RightOpacity"})},
        {"Solid Depth Only", element},
        {"Solid Cross Section", with(element, {"LeftOpacity", "RightOpacity", "ClipPlane"})},
        {"Volume Octree Depth", {"Plane", "DepthScale"}},
        {"Volume MIP", with(rays, {"Eye"})},
        {"Volume 0D Transfer Function", with(rays, {"TexStep"})},
        {"Volume 1D Transfer Function", with(rays, {"TexStep", "Transfer", "EyePos", "LightPos", "Ambient", "Diffuse",
                                                    "Specular", "Shininess", "EpsilonX", "EpsilonY", "EpsilonZ"})},
        {"Scans 3D Volume", {"Volume", "Transfer", "Threshold", "Opacity", "DepthScale"}},
        {"DTI 3D Volume", {"Volume", "Threshold", "Opacity", "DepthScale"}},
        {"Objects 3D Volume", {"Volume", "Opacity", "TextureColor", "DepthScale"}},
        {"Peel_Dual_Init",
         {"DisplacementPosition", "VolumeSize", "Mass", "Infil", "Highlight", "ShowLeftSide", "ShowRightSide",
          "Midline"}},
        {"Peel_Dual_Work",
         {"DisplacementPosition", "VolumeSize", "Mass", "Infil", "Highlight", "ShowLeftSide", "ShowRightSide",
          "Midline", "Opacity", "LeftOpacity", "RightOpacity", "DepthBlenderTex", "FrontBlenderTex"}},
        {"Peel_Dual_Blend", {"TempTex"}},
        {"Peel_Dual_Final", {"FrontBlenderTex", "BackBlenderTex"}},
    };
    // The keys have to match the document names exactly, as Program looks them up by name; an
    // unknown one stops the test.
    for (const auto& [program, uniforms] : table) {
        const auto shader = Program(program);
        ASSERT_TRUE(shader) << program;
        for (const auto& uniform : uniforms) {
            // First rules out -1, then compares the location kept by the shader with the one GL
            // reports for the linked program.
            EXPECT_GE(shader->GetUniformLocation(uniform), 0) << program << ": " << uniform;
            EXPECT_EQ(shader->GetUniformLocation(uniform), glGetUniformLocation(shader->program, uniform.c_str()))
                << program << ": " << uniform;
        }
    }
}

TEST_F(ShaderDocumentsTest, CrossSectionHasItsGeometryStageAttached) {
    ASSERT_TRUE(OpenWithShaders()) << LogText();
    const auto shader = Program("Solid Cross Section");
    ASSERT_TRUE(shader);
    EXPECT_NE(shader->geometryObject, 0u);
    GLint attached = 0;
    // Asks GL itself instead of relying on geometryObject alone. The three attached objects are
    // the vertex, geometry and fragment stages.
    glGetProgramiv(shader->program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 3);
}

} // namespace
