/*
 * Covers the parts of the shader manager that can be tested without a GL context: reading
 * documents, looking up entries, InsertDefine, the registry of shaders, and what happens while the
 * gate is shut. The fixture forces the gate closed before each test, so MakeShader and Compile run
 * but build no program. Most tests use a ShaderManager of their own; the one that compiles a batch
 * sets the global ShaderManagerInstance, which TearDown clears again. Message boxes are caught by
 * a provider, and log output is read through log_.
 */
#include <gtest/gtest.h>

#include "TestLog.h"
#include "foundation/StringHelpers.h"
#include "platform/SystemMessageBox.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace {

// The stages are inserted as raw XML, so callers write the Vert or Frag elements and their CDATA
// themselves. An empty string gives a Shader element with no children.
std::string Document(const std::string& name, const std::string& type, const std::string& stages) {
    return "<?xml version=\"1.0\"?>\n<Shader Name=\"" + name + "\" Type=\"" + type + "\">" + stages + "</Shader>";
}

class ShaderManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetShaderGateOverride(false);
        SetMessageBoxProvider([this](const std::string& caption, const std::string& text, MessageBoxButtons) {
            boxes_.push_back(caption + "|" + text);
            return MessageBoxAnswer::OK;
        });
    }
    void TearDown() override {
        // The provider captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        SetMessageBoxProvider({});
        // An empty optional lifts the override, whereas false would keep the gate closed for later
        // tests in the process.
        SetShaderGateOverride(std::nullopt);
        ShaderManagerInstance.reset();
    }
    // One string per box, caption and text joined by a bar, such as "Shader Error|Shaders Not
    // Enabled!".
    std::vector<std::string> boxes_;
    testing_support::TestLog log_;
};

TEST_F(ShaderManagerTest, LoadXmlAppendsOneEntryPerShaderDocument) {
    struct Case {
        const char* what;
        std::string text;
        bool appended;
        // Compared only when an entry is appended: 1 for Header, 2 for Full, and 0 for an unknown
        // or absent type, which is still accepted as an entry.
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {"not XML", "this is <not xml", false, 0},
        {"empty", "", false, 0},
        {"other root", "<?xml version=\"1.0\"?><Program Name=\"A\" Type=\"Full\"/>", false, 0},
        {"header", Document("A", "Header", ""), true, 1},
        {"full", Document("B", "Full", ""), true, 2},
        {"other type", Document("C", "Library", ""), true, 0},
        {"no type", "<Shader Name=\"D\"/>", true, 0},
    };
    // One manager serves all the cases, so a rejected document must also leave the entries from
    // earlier cases in place.
    ShaderManager manager;
    size_t expected = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(manager.LoadXml(c.text), c.appended) << c.what;
        if (c.appended) {
            ++expected;
            // Has to be fatal, because calling back() on an empty list is undefined.
            ASSERT_EQ(manager.entries.size(), expected) << c.what;
            EXPECT_EQ(manager.entries.back()->kind, c.kind) << c.what;
        }
        EXPECT_EQ(manager.entries.size(), expected) << c.what;
    }
}

TEST_F(ShaderManagerTest, StageTextsAreTheCdataBetweenLineFeeds) {
    ShaderManager manager;
    ASSERT_TRUE(manager.LoadXml(Document("P", "Full",
                                         "<Vert><![CDATA[// a line\nvoid main() {}]]></Vert>"
                                         "<Frag><![CDATA[  x < y && z]]></Frag>")));
    const auto& entry = *manager.entries[0];
    EXPECT_EQ(entry.name, "P");
    // Each stage gains one line feed before and one after its text, while the inner line break is
    // kept. The Geom text below stays wholly empty, without line feeds, because the document has
    // no such stage.
    EXPECT_EQ(entry.vertex, "\n// a line\nvoid main() {}\n");
    // The two leading spaces and the characters < and & come through unchanged.
    EXPECT_EQ(entry.fragment, "\n  x < y && z\n");
    EXPECT_EQ(entry.geometry, "");
}

TEST_F(ShaderManagerTest, LookupsTakeTheFirstOfTwoSameNamedEntries) {
    ShaderManager manager;
    ASSERT_TRUE(manager.LoadXml(Document("Same", "Header", "<Frag><![CDATA[first]]></Frag>")));
    ASSERT_TRUE(manager.LoadXml(Document("Same", "Header", "<Frag><![CDATA[second]]></Frag>")));
    ASSERT_TRUE(manager.FindShader("Same"));
    EXPECT_EQ(manager.FindShader("Same")->fragment, "\nfirst\n");
    // Names are matched with regard to case.
    EXPECT_FALSE(manager.FindShader("same"));
    EXPECT_FALSE(manager.FindShader("Missing"));
    // The entry exists but was never compiled, so it has no shader to return; the result is null,
    // just as for a name that is not there.
    EXPECT_FALSE(manager.GetShader("Same"));
    EXPECT_FALSE(manager.GetShader("Missing"));
}

TEST_F(ShaderManagerTest, InsertDefineTable) {
    // Long enough to show up a value cut short by a fixed-size buffer.
    const std::string longValue(2000, 'v');
    struct Case {
        const char* what;
        std::string source;
        std::string name;
        std::string value;
        std::string expected;
    };
    // A define is replaced on its own line only if the whole name matches, otherwise the new one
    // is appended at the end. Asking for A in "#define AB 1" therefore adds "#define A 3" below
    // it. A last line without a line feed gains one when it is replaced.
    const std::vector<Case> cases = {
        {"appended", "void main() {}\n", "A", "1", "void main() {}\n#define A 1\n"},
        {"replaced", "#define A 1\nvoid main() {}\n", "A", "2", "#define A 2\nvoid main() {}\n"},
        {"identical line left", "#define A 1\nx\n", "A", "1", "#define A 1\nx\n"},
        {"longer name is another define", "#define AB 1\n", "A", "3", "#define AB 1\n#define A 3\n"},
        {"whole name after a longer one", "#define AB 1\n#define A 0\n", "A", "3", "#define AB 1\n#define A 3\n"},
        {"last line without a line feed", "x\n#define A 1", "A", "2", "x\n#define A 2\n"},
        {"a 2000-character value", "x\n", "LONG", longValue, "x\n#define LONG " + longValue + "\n"},
    };
    for (const auto& c : cases) {
        // InsertDefine edits the string in place, so it works on a copy of the constant case.
        std::string source = c.source;
        InsertDefine(source, c.name, c.value);
        EXPECT_EQ(source, c.expected) << c.what;
    }
}

TEST_F(ShaderManagerTest, TheRegistryCountsEveryMakeAndUnregister) {
    // The count is shared by the whole process and earlier tests may have moved it, so the checks
    // are relative to this value.
    const int32_t start = ShaderUsersChangeCount();
    const auto first = MakeShader("f", "v", "", {});
    EXPECT_EQ(ShaderUsersChangeCount(), start + 1);
    const auto second = MakeShader("f", "v", "", {});
    EXPECT_EQ(ShaderUsersChangeCount(), start + 2);
    {
        // The list is read under its lock, and the inner scope releases it before UnregisterShader
        // runs.
        ScopedLock lock(ShaderUsersLock());
        EXPECT_EQ(ShaderUsers().back(), second);
    }
    UnregisterShader(first);
    EXPECT_EQ(ShaderUsersChangeCount(), start + 3);
    // One that is not registered changes nothing.
    UnregisterShader(first);
    EXPECT_EQ(ShaderUsersChangeCount(), start + 3);
    UnregisterShader(second);
    EXPECT_EQ(ShaderUsersChangeCount(), start + 4);
}

TEST_F(ShaderManagerTest, AClosedGateFailsEveryBuildWithOneBox) {
    ShaderManagerInstance = std::make_shared<ShaderManager>();
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_TRUE(ShaderManagerInstance->LoadXml(
            Document(name, "Full", "<Frag><![CDATA[void main() { gl_FragColor = vec4(1.0); }]]></Frag>")));
    // Each of the three programs logs its own line, but the batch shows just one box.
    EXPECT_FALSE(ShaderManagerInstance->CompileAll());
    EXPECT_FALSE(ShadersEnabled);
    EXPECT_EQ(CountOccurrences(log_.Text(), "Shaders Not Enabled!"), 3);
    // Compiling one entry again adds a fourth log line and still no second box.
    EXPECT_FALSE(ShaderManagerInstance->entries[0]->Compile());
    EXPECT_EQ(CountOccurrences(log_.Text(), "Shaders Not Enabled!"), 4);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Shader Error|Shaders Not Enabled!");

    // Use and UseNone do nothing while the gate is closed.
    const auto shader = ShaderManagerInstance->GetShader("One");
    // A failed build leaves a Shader object behind with ok false, so callers have to check ok as
    // well as the pointer.
    ASSERT_TRUE(shader);
    EXPECT_FALSE(shader->ok);
    shader->Use();
    EXPECT_EQ(CurrentShader, nullptr);
    ShaderManagerInstance->entries[0]->Use();
    EXPECT_EQ(CurrentShader, nullptr);
    shader->UseNone();
    EXPECT_EQ(CurrentShader, nullptr);
}

TEST_F(ShaderManagerTest, CompilingNeedsTheManagerAndAnEmptyListCompiles) {
    ShaderManager manager;
    // With no entries nothing can fail, so the result is true even though no global manager
    // exists.
    EXPECT_TRUE(manager.CompileAll());
    ASSERT_TRUE(manager.LoadXml(Document("P", "Full", "<Frag><![CDATA[x]]></Frag>")));
    // The program-wide manager does not exist: nothing is built.
    EXPECT_FALSE(manager.entries[0]->Compile());
    EXPECT_FALSE(manager.entries[0]->program);
    // Asking an entry that has no program gives -1 instead of following the null pointer.
    EXPECT_EQ(manager.entries[0]->GetUniformLocation("x"), -1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ShaderManagerTest, UniformLookupWithoutAProgram) {
    // The stage texts are not valid GLSL, which does not matter: with the gate closed they are
    // never compiled, and the shader has no uniforms to find.
    const auto shader = MakeShader("f", "v", "", {});
    EXPECT_EQ(shader->GetUniformLocation("Anything"), -1);
    EXPECT_EQ(shader->GetUniformLocation(static_cast<const char*>(nullptr)), -1);
    UnregisterShader(shader);
}

} // namespace
