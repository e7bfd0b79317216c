// Runs with MESA_GL_VERSION_OVERRIDE=2.1 and MESA_GLSL_VERSION_OVERRIDE=120 (see CMakeLists.txt).
#include "RenderGLTest.h"
#include "render/GLExtensions.h"

namespace {

using ShaderGL21Test = RenderGLTest;

TEST_F(ShaderGL21Test, EveryProgramButTheOctreeDepthBuildsOnGL21) {
    OpenWindow(32, 32);
    // Version 2.1 reads as 201 here. The expectations below hold for that context only, so any
    // other one skips the test.
    if (ContextGLVersion() != 201)
        GTEST_SKIP() << "needs the GL 2.1 override";
    EXPECT_EQ(ContextGLSLVersion(), 120);
    const auto extensions = ReadContextExtensions();
    EXPECT_FALSE(extensions.indexed);
    EXPECT_FALSE(extensions.names.empty());
    EXPECT_TRUE(ShaderGateOpen());

    // One failing program is enough to make the whole load return false, yet shaders stay enabled
    // for the others.
    EXPECT_FALSE(LoadShaders());
    EXPECT_TRUE(ShadersEnabled);
    for (const auto& entry : ShaderManagerInstance->entries) {
        if (entry->kind != ShaderManager::Full)
            continue;
        ASSERT_TRUE(entry->program) << entry->name;
        // A single comparison covers both directions: the named program has to fail and all the
        // others have to build.
        EXPECT_EQ(entry->program->ok, entry->name != "Volume Octree Depth") << entry->name;
    }
    // The cross section builds without its geometry stage.
    const auto crossSection = Program("Solid Cross Section");
    EXPECT_EQ(crossSection->geometryObject, 0u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Shader Error");
    EXPECT_EQ(boxes_[0].text.rfind("Volume Octree Depth\n", 0), 0u) << boxes_[0].text;
    // Header names are searched for as well, so the box may mention no entry except the failed
    // one.
    for (const auto& entry : ShaderManagerInstance->entries) {
        if (entry->name != "Volume Octree Depth") {
            EXPECT_EQ(boxes_[0].text.find(entry->name), std::string::npos) << entry->name;
        }
    }
}

} // namespace
