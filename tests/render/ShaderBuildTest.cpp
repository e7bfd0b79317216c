/*
 * Builds GLSL programs in a live GL context, either straight through MakeShader or by loading
 * Shader XML into the global manager and calling CompileAll. Manager tests call OpenWithManager
 * first, so that the window and an empty manager exist before Load, CompileAll and the lookups by
 * name. Outcomes are read from the shader's own state, the log text, the message boxes collected
 * in boxes_, and pixels that DrawQuad reads back from a float target. Shaders made directly with
 * MakeShader are passed to UnregisterShader at the end of their test.
 */
#include "RenderGLTest.h"
#include "foundation/StringHelpers.h"

namespace {

// The stage text goes in raw: CDATA lets GLSL hold < and & without escaping, though a "]]>" inside
// it would end the section early. An empty stage leaves its element out altogether instead of
// writing an empty one.
std::string FullDocument(const std::string& name, const std::string& vertex, const std::string& fragment) {
    std::string stages;
    if (!vertex.empty())
        stages += "<Vert><![CDATA[" + vertex + "]]></Vert>";
    if (!fragment.empty())
        stages += "<Frag><![CDATA[" + fragment + "]]></Frag>";
    return "<Shader Name=\"" + name + "\" Type=\"Full\">" + stages + "</Shader>";
}

// ftransform applies the fixed-function matrices, so the identity matrices loaded by DrawQuad
// decide where the quad lands.
const char* const PassVertex = "#version 120\nvoid main() { gl_Position = ftransform(); }";

// The argument is pasted in as a GLSL expression and must yield a vec4. Uniforms start at zero
// after linking, so a test that draws has to set Tint first or it reads back black.
std::string SolidFragment(const char* colour) {
    return std::string("#version 120\nuniform float Unused;\nuniform vec4 Tint;\nvoid main() { gl_FragColor = ") +
           colour + " * Tint; }";
}

class ShaderBuildTest : public RenderGLTest {
  protected:
    void OpenWithManager() {
        OpenWindow(32, 32);
        ShaderManagerInstance = std::make_shared<ShaderManager>();
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with the entry
    // absent.
    void Load(const std::string& text) { ASSERT_TRUE(ShaderManagerInstance->LoadXml(text)); }

    // A quad over the whole viewport, read back in the middle.
    std::array<float, 4> DrawQuad() {
        // Draws with whichever program is current, so callers run Use and set their uniforms
        // beforehand. With both matrices at identity, the rectangle from -1 to 1 fills clip space
        // and pixel (4, 4) of the 8x8 target is well inside it.
        FloatTarget target(8, 8);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRectf(-1, -1, 1, 1);
        return target.Color(4, 4);
    }
};

TEST_F(ShaderBuildTest, TheGateOpensOnMesaAndLogsOnlyTheMissingExtensions) {
    OpenWindow(32, 32);
    EXPECT_TRUE(ShaderGateOpen());
    const auto shader = MakeShader("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }", "", "", {});
    EXPECT_TRUE(shader->ok) << shader->infoLog;
    EXPECT_TRUE(ShadersEnabled);
    const std::string log = LogText();
    EXPECT_EQ(CountOccurrences(log, "Shader Extension Missing: GL_NV_vertex_program2_option\n"), 1) << log;
    EXPECT_EQ(CountOccurrences(log, "Shader Extension Missing: GL_NV_vertex_program3\n"), 1) << log;
    for (const char* offered : {"GL_ARB_vertex_shader", "GL_ARB_vertex_program", "GL_ARB_fragment_shader",
                                "GL_ARB_fragment_program", "GL_ARB_shader_objects"})
        EXPECT_EQ(log.find(std::string("Missing: ") + offered), std::string::npos) << offered;
    // Read once per context: a second build logs nothing more.
    shader->Build({});
    // A total of two means the pair counted above is the whole set: no other extension was
    // reported as missing.
    EXPECT_EQ(CountOccurrences(LogText(), "Shader Extension Missing"), 2);
    UnregisterShader(shader);
}

TEST_F(ShaderBuildTest, AFragmentOnlyProgramBuildsAndUniformsAreLookedUp) {
    OpenWithManager();
    Load(FullDocument("Frag Only", "", SolidFragment("vec4(0.25, 0.5, 1.0, 1.0)")));
    EXPECT_TRUE(ShaderManagerInstance->CompileAll());
    const auto entry = ShaderManagerInstance->FindShader("Frag Only");
    ASSERT_TRUE(entry->program);
    EXPECT_TRUE(entry->program->ok);
    // Without a Vert element no vertex object is made, and fixed-function vertex processing feeds
    // the fragment stage when the quad is drawn.
    EXPECT_EQ(entry->program->vertexObject, 0u);
    // Comparing with GL's own answer is not enough, because two results of -1 would also match;
    // the next check rules that out.
    EXPECT_EQ(entry->GetUniformLocation("Tint"), glGetUniformLocation(entry->program->program, "Tint"));
    EXPECT_GE(entry->GetUniformLocation("Tint"), 0);
    // Declared but unused: not active, so not in the table.
    EXPECT_EQ(entry->GetUniformLocation("Unused"), -1);
    EXPECT_EQ(entry->GetUniformLocation("Nothing"), -1);
    EXPECT_EQ(entry->GetUniformLocation(nullptr), -1);

    entry->Use();
    EXPECT_EQ(CurrentShader, entry->program.get());
    // The wrapper's CurrentShader and GL's own binding are separate records, so both are checked
    // after Use and again after UseNone.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<uint32_t>(current), entry->program->program);
    // glUniform4f writes to the current program and so must follow Use. A Tint of 1 leaves the
    // constant as it is: 0.25 * 1 = 0.25, which a float holds exactly.
    glUniform4f(entry->GetUniformLocation("Tint"), 1, 1, 1, 1);
    const auto pixel = DrawQuad();
    EXPECT_FLOAT_EQ(pixel[0], 0.25f);
    EXPECT_FLOAT_EQ(pixel[1], 0.5f);
    entry->UseNone();
    EXPECT_EQ(CurrentShader, nullptr);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderBuildTest, ARecompileKeepsTheProgramObjectThatHoldersHave) {
    OpenWithManager();
    Load(FullDocument("Colour", PassVertex, SolidFragment("vec4(1.0, 0.0, 0.0, 1.0)")));
    ASSERT_TRUE(ShaderManagerInstance->CompileAll());
    // Taken before the text changes. If the same pointer comes back afterwards, the program was
    // rebuilt inside the existing Shader object, and code that kept the pointer draws with the new
    // text.
    const std::shared_ptr<Shader> holder = ShaderManagerInstance->GetShader("Colour");
    ASSERT_TRUE(holder);
    // The count moves when a shader is made or unregistered, so an equal value after the recompile
    // shows that it did neither.
    const int32_t count = ShaderUsersChangeCount();

    // The editor's step: the entry's text changes, then everything is compiled again.
    ShaderManagerInstance->FindShader("Colour")->fragment = "\n" + SolidFragment("vec4(0.0, 1.0, 0.0, 1.0)") + "\n";
    ASSERT_TRUE(ShaderManagerInstance->CompileAll());
    EXPECT_EQ(ShaderManagerInstance->GetShader("Colour"), holder);
    EXPECT_EQ(ShaderUsersChangeCount(), count);
    holder->Use();
    // Set after the rebuild, because linking resets uniforms to zero. The first text would give
    // red 1 and green 0; the new one gives red 0 and green 1.
    glUniform4f(holder->GetUniformLocation("Tint"), 1, 1, 1, 1);
    const auto pixel = DrawQuad();
    holder->UseNone();
    EXPECT_FLOAT_EQ(pixel[0], 0.0f);
    EXPECT_FLOAT_EQ(pixel[1], 1.0f);
}

TEST_F(ShaderBuildTest, OneBoxNamesOnlyTheBrokenProgramsOfABatch) {
    OpenWithManager();
    // Working programs stand on both sides of the broken one, so the test also shows that a
    // failure does not stop the rest of the batch from being built.
    Load(FullDocument("Good", PassVertex, SolidFragment("vec4(1.0)")));
    Load(FullDocument("Broken", PassVertex, "#version 120\nvoid main() { gl_FragColor = undeclared; }"));
    Load(FullDocument("Also Good", "", SolidFragment("vec4(0.5)")));
    EXPECT_FALSE(ShaderManagerInstance->CompileAll());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Shader Error");
    const auto broken = ShaderManagerInstance->GetShader("Broken");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->ok);
    EXPECT_NE(broken->infoLog.find("undeclared"), std::string::npos) << broken->infoLog;
    // rfind with position 0 can match only at the very start, which makes this a prefix test: the
    // box text opens with the name of the failed program.
    EXPECT_EQ(boxes_[0].text.rfind("Broken\n", 0), 0u) << boxes_[0].text;
    EXPECT_NE(boxes_[0].text.find(broken->infoLog), std::string::npos);
    // One search covers both working programs, since "Also Good" contains "Good" too.
    EXPECT_EQ(boxes_[0].text.find("Good"), std::string::npos);
    EXPECT_TRUE(ShaderManagerInstance->GetShader("Good")->ok);
    EXPECT_TRUE(ShaderManagerInstance->GetShader("Also Good")->ok);

    const std::string separator = "##---------------------------------------------------------##\n";
    const std::string log = LogText();
    const size_t error = log.find("Shader Error: ");
    ASSERT_NE(error, std::string::npos) << log;
    // Searching backwards and then forwards from the error finds a separator on either side of it.
    // The count below then requires exactly two separators for each logged error.
    const size_t before = log.rfind(separator, error);
    const size_t after = log.find(separator, error);
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_EQ(CountOccurrences(log, separator), 2 * CountOccurrences(log, "Shader Error: "));

    // A lone compile shows its own box.
    EXPECT_FALSE(ShaderManagerInstance->FindShader("Broken")->Compile());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text.rfind("Broken\n", 0), 0u);
}

TEST_F(ShaderBuildTest, ProgramsWithUnresolvedIncludesStillCompile) {
    OpenWithManager();
    // This header supplies the #version line to the two programs below. An include that cannot be
    // resolved begins with // and is therefore an ordinary comment to GLSL, which is why both
    // still compile.
    Load("<Shader Name=\"Version\" Type=\"Header\"><Frag><![CDATA[#version 120]]></Frag></Shader>");
    Load(FullDocument("Unknown", "",
                      "//@include \"Version\"\n//@include \"Nowhere\"\nvoid main() { gl_FragColor = vec4(1.0); }"));
    Load(FullDocument("Open Quote", "",
                      "//@include \"Version\"\n//@include \"Version\nvoid main() { gl_FragColor = vec4(1.0); }"));
    EXPECT_TRUE(ShaderManagerInstance->CompileAll()) << LogText();
    EXPECT_TRUE(boxes_.empty());
    const std::string log = LogText();
    EXPECT_NE(log.find("Shader Include Unresolved: Unknown: //@include \"Nowhere\""), std::string::npos) << log;
    EXPECT_NE(log.find("Shader Include Unresolved: Open Quote: //@include \"Version"), std::string::npos) << log;
}

// Ten programs fail, numbered 0 to 9. The box names 0 to 7, leaves out 8 and 9, and reports 10 - 8
// = 2 more.
TEST_F(ShaderBuildTest, ABatchBoxListsEightFailuresAndCountsTheRest) {
    OpenWithManager();
    for (int i = 0; i < 10; ++i)
        Load(FullDocument(FormatString("Broken %d", i), "", "#version 120\nvoid main() { broken; }"));
    EXPECT_FALSE(ShaderManagerInstance->CompileAll());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].text.find("Broken 7\n"), std::string::npos);
    EXPECT_EQ(boxes_[0].text.find("Broken 8"), std::string::npos);
    EXPECT_NE(boxes_[0].text.find("... and 2 more"), std::string::npos);
}

TEST_F(ShaderBuildTest, ReleaseDeletesTheProgramAndClearsTheCurrentOne) {
    OpenWindow(32, 32);
    const auto shader = MakeShader(SolidFragment("vec4(1.0)"), PassVertex, "", {});
    ASSERT_TRUE(shader->ok);
    // Copied first because Release sets the member to 0.
    const uint32_t program = shader->program;
    // GL keeps a deleted program alive while it is current, and glIsProgram stays true for it. The
    // check below therefore also proves that Release unbinds the program.
    shader->Use();
    shader->Release();
    EXPECT_EQ(CurrentShader, nullptr);
    EXPECT_FALSE(shader->ok);
    EXPECT_EQ(shader->program, 0u);
    EXPECT_FALSE(glIsProgram(program));
    UnregisterShader(shader);
}

// The source defines LEVEL as 0.0, so red can only read 0.75 if the define passed to MakeShader
// replaced that line before compiling.
TEST_F(ShaderBuildTest, DefinesApplyToTheFragmentStage) {
    OpenWindow(32, 32);
    const auto shader =
        MakeShader("#version 120\n#define LEVEL 0.0\nvoid main() { gl_FragColor = vec4(LEVEL, 0.0, 0.0, 1.0); }",
                   PassVertex, "", {{"LEVEL", "0.75"}});
    ASSERT_TRUE(shader->ok) << shader->infoLog;
    shader->Use();
    const auto pixel = DrawQuad();
    shader->UseNone();
    EXPECT_FLOAT_EQ(pixel[0], 0.75f);
    UnregisterShader(shader);
}

} // namespace
