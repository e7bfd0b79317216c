// The atlas view on screen: the axial view of sample area 1 and the 3-D paths, read back from
// one hidden 256 x 256 window per suite with the program's shader documents.
#include "AtlasViewGLTestSupport.h"

using namespace atlas_view_gl;

TEST_F(AtlasViewGLTest, AxialStructuresShowTheirColourAtTheirSideOpacity) {
    LoadArea();
    Settings().Opacity2DBezierLeft = 0.5f;
    Settings().Opacity2DBezierRight = 0.8f;
    for (int32_t id : {LarynxId, GlandId, CarotidId}) {
        Element* element = Element::Lookup(id, false);
        ASSERT_NE(element, nullptr) << id;
        element->shownLeft = element->shownRight = true;
    }
    DrawAxialFrame();
    int checked = 0;
    for (int32_t id : {LarynxId, GlandId, CarotidId})
        for (const auto& outline : OutlinesOf(id)) {
            const Element& element = *Element::Lookup(id, false);
            // The larynx lies on the midline: a point on each side of it.
            const bool central = std::fabs(outline.inside.x - AreaOne().MidlineX()) < 1.0;
            for (double shift : central ? std::vector<double>{-3.0, 3.0} : std::vector<double>{0.0}) {
                const double x = outline.inside.x + shift;
                const float opacity = x <= AreaOne().MidlineX() ? 0.5f : 0.8f;
                const auto at = WindowPoint(x, outline.inside.y);
                ExpectNear(Pixel(at.x, at.y), Unlighted(element.color, opacity), "structure " + std::to_string(id));
                ++checked;
            }
        }
    EXPECT_EQ(checked, 6); // both halves of the larynx, both glands and both arteries
    EXPECT_EQ(Pixel(2, 2), Black);
    EXPECT_EQ(Pixel(Size - 3, Size - 3), Black);
}

TEST_F(AtlasViewGLTest, AOneSidedStructureLeavesTheOtherSideEmptyUnlessHighlighted) {
    LoadArea();
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    Element* gland = Element::Lookup(GlandId, false);
    ASSERT_NE(gland, nullptr);
    gland->shownLeft = true;
    const auto outlines = OutlinesOf(GlandId);
    ASSERT_EQ(outlines.size(), 2u);
    DrawAxialFrame();
    for (const auto& outline : outlines) {
        const auto at = WindowPoint(outline.inside.x, outline.inside.y);
        const bool left = outline.inside.x < AreaOne().MidlineX();
        if (left)
            ExpectNear(Pixel(at.x, at.y), Unlighted(gland->color, 1.0f), "left gland");
        else
            EXPECT_EQ(Pixel(at.x, at.y), Black) << "right gland";
    }
    GetAtlasHooks().hoverText = [](const std::string&) {};
    Element::Highlight(gland, false);
    DrawAxialFrame();
    for (const auto& outline : outlines) {
        const auto at = WindowPoint(outline.inside.x, outline.inside.y);
        ExpectNear(Pixel(at.x, at.y), Rgb{25, 25, 255}, "highlighted gland");
    }
}

// The axial view cuts the models through the slab under the slice; the displacement moves only
// those cuts, away from its centre, and only while it is on with a mass. The trachea's outline
// beside them stays where it is.
TEST_F(AtlasViewGLTest, TheDisplacementMovesTheModelsCutButNotTheOutlines) {
    constexpr int32_t ThyroidId = 1007, TracheaId = 104;
    LoadArea();
    Area().GoToSlice(5);
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    Element* thyroid = Element::Lookup(ThyroidId, false);
    Element* trachea = Element::Lookup(TracheaId, false);
    ASSERT_NE(thyroid, nullptr);
    ASSERT_NE(trachea, nullptr);
    thyroid->shownLeft = thyroid->shownRight = trachea->shownLeft = trachea->shownRight = true;
    // The models' buffers are made in a draw pass.
    RunDrawPassTasks(true);
    const auto frame = [&] {
        DrawAxialFrame();
        std::vector<Rgb> pixels(size_t(Size) * Size);
        std::vector<unsigned char> rgba(pixels.size() * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
        return pixels;
    };
    const Rgb cut = Unlighted(thyroid->color, 1.0f);
    const auto isCut = [&](const Rgb& pixel) {
        return std::abs(pixel[0] - cut[0]) <= 3 && std::abs(pixel[1] - cut[1]) <= 3 && std::abs(pixel[2] - cut[2]) <= 3;
    };
    const int midline = WindowPoint(AreaOne().MidlineX(), 0.0).x;
    // The cut's pixels and their mean distance from the midline.
    const auto spread = [&](const std::vector<Rgb>& pixels, size_t& count) {
        double sum = 0.0;
        count = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (isCut(pixels[i])) {
                sum += std::fabs(double(int(i % Size) - midline));
                ++count;
            }
        return count == 0 ? 0.0 : sum / double(count);
    };
    const std::vector<Rgb> still = frame();
    size_t stillCount = 0;
    const double stillSpread = spread(still, stillCount);
    ASSERT_GT(stillCount, 40u) << "both halves of the thyroid gland are cut";

    // Between the two halves, on the slice: both are pushed outwards.
    const glm::dvec3 centre(Area().bodyTransform *
                            glm::dvec4(AreaOne().MidlineX(), AreaOne().scaleY / 2 - 9, Area().CursorPoint.z, 1.0));
    const struct {
        const char* what;
        bool enabled;
        float mass;
        bool moves;
    } cases[] = {
        {"off", false, 1.0f, false},
        {"on without mass", true, 0.0f, false},
        {"on with the full mass", true, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DisplacementState state{c.enabled, centre, c.mass, 0.03125f};
        GetAtlasHooks().displacement = [state] { return std::optional<DisplacementState>(state); };
        const std::vector<Rgb> shown = frame();
        size_t count = 0;
        const double shownSpread = spread(shown, count);
        if (!c.moves) {
            EXPECT_EQ(shown, still);
            continue;
        }
        EXPECT_GT(count, 40u);
        EXPECT_GT(shownSpread, stillSpread + 2.0) << "the halves move away from the centre";
        size_t changedElsewhere = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (!isCut(still[i]) && !isCut(shown[i]) && shown[i] != still[i])
                ++changedElsewhere;
        EXPECT_EQ(changedElsewhere, 0u) << "the outlines are not displaced";
    }
}

TEST_F(AtlasViewGLTest, AHiddenLayerZeroOutlineIsABlueWireframeOnlyWhileHiddenStructuresAreDrawn) {
    LoadArea();
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    Settings().DrawWireframe = true;
    const auto skin = OutlinesOf(SkinId);
    ASSERT_EQ(skin.size(), 1u);
    const auto countBlue = [] {
        int blue = 0;
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] < 10 && pixels[i + 1] < 10 && pixels[i + 2] > 240)
                ++blue;
        return blue;
    };
    DrawAxialFrame();
    const int blue = countBlue();
    EXPECT_GT(blue, 100) << "the skin's outline all round";
    // Inside the skin nothing is filled.
    const auto centre = WindowPoint(AreaOne().MidlineX(), AreaOne().scaleY / 2);
    EXPECT_EQ(Pixel(centre.x, centre.y), Black);
    DrawHiddenHighlighted = false;
    DrawAxialFrame();
    EXPECT_EQ(countBlue(), 0);
}

TEST_F(AtlasViewGLTest, TheCrosshairIsGreenAtTheCursorFiftyUnitsAcross) {
    LoadArea();
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    Settings().DrawCrosshairs = true;
    DrawAxialFrame();
    const glm::dvec3 cursor = Area().CursorPoint;
    for (double offset : {0.0, 20.0, -20.0}) {
        const auto at = WindowPoint(cursor.x + offset, cursor.y);
        const Rgb pixel = Pixel(at.x, at.y);
        EXPECT_EQ(pixel[0], 0) << offset;
        EXPECT_GT(pixel[1], 200) << offset;
        EXPECT_EQ(pixel[2], 0) << offset;
    }
    for (double offset : {32.0, -32.0}) {
        const auto at = WindowPoint(cursor.x + offset, cursor.y);
        EXPECT_EQ(Pixel(at.x, at.y), Black) << offset;
    }
}

TEST_F(AtlasViewGLTest, ASliceNumberWithoutASliceDrawsNothingOfTheSlice) {
    LoadArea();
    for (Element* element : {Element::Lookup(SkinId, false), Element::Lookup(LarynxId, false)})
        element->shownLeft = element->shownRight = true;
    view_->OnUpdate();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLDepths before = Depths();
    Area().DrawAxial(AreaOne().sliceEnd + 50);
    EXPECT_EQ(Depths(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << i / 4;
}

// The letter cells around the axial view: the slice number at the top left, the body's
// front/back at the top and bottom centre, its right/left at the left and right middle.
TEST_F(AtlasViewGLTest, TheAxialLettersFollowProneAndReversedSides) {
    auto font = std::make_shared<Font>();
    if (!font->Load(10, "Arial", 8, 2) && !font->Load(10, "Helvetica", 8, 2))
        font->Load(10, "Arial Bold", 8, 2);
    ASSERT_TRUE(font->IsUsable());
    const auto savedFont = TextFont;
    TextFont = font;
    LoadArea();
    const double sx = Area().ScaleX, sy = Area().ScaleY, line = font->lineHeight;
    struct Cell {
        double x, y;
    };
    const Cell number{10.0, 0.0}, top{sx / 2, 0.0}, bottom{sx / 2, sy - line}, left{10.0, sy / 2},
        right{sx - 10.0, sy / 2};
    // The window rectangle (GL rows) of a cell, one line around its anchor.
    const auto rectOf = [&](const Cell& cell) {
        const glm::dmat4 frame =
            glm::translate(glm::dmat4(1.0), glm::dvec3(Settings().TranslateX2D, Settings().TranslateY2D, 0)) *
            Area().viewTransform2D;
        const glm::dvec4 a = frame * glm::dvec4(cell.x - line, cell.y - 2, 0, 1);
        const glm::dvec4 b = frame * glm::dvec4(cell.x + line, cell.y + line + 2, 0, 1);
        const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x))));
        const int x1 = std::min(Size, int(std::ceil(std::max(a.x, b.x))));
        const int y0 = std::max(0, Size - int(std::ceil(std::max(a.y, b.y))));
        const int y1 = std::min(Size, Size - int(std::floor(std::min(a.y, b.y))));
        return std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
    };
    const auto read = [](const std::array<int, 4>& r) {
        std::vector<unsigned char> pixels(size_t(r[2]) * r[3] * 4);
        glReadPixels(r[0], r[1], r[2], r[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // The letter drawn alone where the view draws its cell.
    const auto reference = [&](const Cell& cell, const std::string& text) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SetOrthoProjection();
        glLoadIdentity();
        glTranslated(Settings().TranslateX2D, Settings().TranslateY2D, 0.0);
        glMultMatrixd(glm::value_ptr(Area().viewTransform2D));
        glEnable(GL_BLEND);
        glColor4ub(255, 255, 255, 128);
        font->DrawText(text, cell.x - font->GetTextWidth(text) / 2.0, cell.y);
        glLoadIdentity();
        return read(rectOf(cell));
    };
    struct Row {
        bool prone, reversed;
        const char *top, *bottom, *left, *right;
    };
    const std::string slice = std::to_string(Area().GetSliceAtDepth(Area().CursorPoint.z));
    for (const Row row : {Row{false, false, "A", "P", "R", "L"}, Row{true, false, "P", "A", "R", "L"},
                          Row{false, true, "A", "P", "L", "R"}, Row{true, true, "P", "A", "L", "R"}}) {
        Settings().DrawProne = row.prone;
        Settings().ReverseLeftRight = row.reversed;
        DrawAxialFrame();
        std::vector<std::pair<Cell, std::vector<unsigned char>>> drawn;
        for (const Cell& cell : {number, top, bottom, left, right})
            drawn.emplace_back(cell, read(rectOf(cell)));
        const std::pair<Cell, std::string> expected[] = {
            {number, slice}, {top, row.top}, {bottom, row.bottom}, {left, row.left}, {right, row.right}};
        for (size_t i = 0; i < drawn.size(); ++i) {
            const auto want = reference(expected[i].first, expected[i].second);
            int inked = 0;
            for (size_t p = 0; p < want.size(); p += 4)
                inked += want[p] > 0 ? 1 : 0;
            EXPECT_GT(inked, 3) << expected[i].second;
            EXPECT_EQ(drawn[i].second, want) << "cell " << i << " should show " << expected[i].second << " (prone "
                                             << row.prone << ", reversed " << row.reversed << ")";
        }
    }
    Settings().DrawProne = Settings().ReverseLeftRight = false;
    TextFont = savedFont;
}

TEST_F(AtlasView3DGLTest, IgnoredModelsDrawTheShownStructuresOnThePlainPath) {
    IgnoreModels = true;
    LoadScene(false);
    Draw3DFrame();
    EXPECT_GT(CountLit(), 200);
    EXPECT_FALSE(PeelingTargetsExist());
    // Picking reads the matrices even without a scan.
    EXPECT_EQ(Area().savedViewport3D, (std::array<int32_t, 4>{0, 0, Size, Size}));
    EXPECT_NE(Area().savedProjection3D, glm::dmat4(1.0));
}

TEST_F(AtlasView3DGLTest, ModelsWithAScanArePeeledIntoTargetsMadeOnce) {
    testing_support::TestLog log;
    const int32_t targetsBefore = PeelingTargetsMade();
    const int32_t buffersBefore = DepthFrameBuffersMade();
    LoadScene(true);
    EXPECT_EQ(PeelingTargetsMade(), targetsBefore + 1);
    EXPECT_EQ(DepthFrameBuffersMade(), buffersBefore + 1);
    ASSERT_TRUE(ModelsLoaded);
    ASSERT_NE(view_->GetVolume(), nullptr);
    ASSERT_TRUE(PeelingTargetsExist());
    ASSERT_NE(DepthFrameBuffer, nullptr);
    EXPECT_TRUE(DepthFrameBuffer->ok);
    EXPECT_EQ(DepthFrameBuffer->width, Size);
    Draw3DFrame();
    Draw3DFrame();
    EXPECT_EQ(PeelingTargetsMade(), targetsBefore + 1);
    EXPECT_EQ(DepthFrameBuffersMade(), buffersBefore + 1);
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "Initializing FBO Start"), 1u);
    EXPECT_EQ(CountOf(text, "Initializing FBO Finished"), 1u);
    EXPECT_LT(text.find("Initializing FBO Start"), text.find("Initializing FBO Finished"));
    EXPECT_GT(CountLit(), 200) << "the shown models are lit";
    const int32_t limit = PeelingPassCount(Settings().Opacity3DBezier);
    EXPECT_GE(LastPeelPassCount(), 1);
    EXPECT_LE(LastPeelPassCount(), limit - 1);
}

TEST_F(AtlasView3DGLTest, AViewportChangeRemakesTheTargetsAtTheNewSize) {
    LoadScene(true);
    ASSERT_TRUE(PeelingTargetsExist());
    const int32_t targets = PeelingTargetsMade();
    const int32_t buffers = DepthFrameBuffersMade();
    ViewportSize = {128, 96};
    view_->OnUpdate();
    EXPECT_EQ(PeelingTargetsMade(), targets + 1);
    EXPECT_EQ(DepthFrameBuffersMade(), buffers + 1);
    EXPECT_EQ(GetPeelingTargets().width, 128);
    EXPECT_EQ(GetPeelingTargets().height, 96);
    ASSERT_NE(DepthFrameBuffer, nullptr);
    EXPECT_EQ(DepthFrameBuffer->width, 128);
    EXPECT_EQ(DepthFrameBuffer->height, 96);
    ASSERT_NE(FrameBufferObjectManagerInstance, nullptr);
    int named = 0;
    for (const auto& entry : FrameBufferObjectManagerInstance->entries)
        named += entry && entry->name == "FBO_3D" ? 1 : 0;
    EXPECT_EQ(named, 1);
    view_->OnUpdate();
    EXPECT_EQ(PeelingTargetsMade(), targets + 1);
}

TEST_F(AtlasView3DGLTest, TargetsReleasedWithoutTheContextAreDeletedByTheNextDrawPass) {
    LoadScene(true);
    ASSERT_TRUE(PeelingTargetsExist());
    const PeelingTargets names = GetPeelingTargets();
    ASSERT_TRUE(glIsTexture(names.depth[0]));
    const size_t queued = GLTaskQueue().Size();
    std::thread([] { ReleasePeelingTargets(); }).join();
    EXPECT_FALSE(PeelingTargetsExist());
    EXPECT_EQ(GLTaskQueue().Size(), queued + 1);
    EXPECT_TRUE(glIsTexture(names.depth[0])) << "no GL call off the main thread";
    RunDrawPassTasks(true);
    EXPECT_FALSE(glIsTexture(names.depth[0]));
    EXPECT_FALSE(glIsFramebuffer(names.peelingFrameBuffer));
}

TEST_F(AtlasView3DGLTest, VolumeRenderingCompositesTheRayCastScanAndHalvesWhileAButtonIsHeld) {
    VolumeRenderingEnabled = true;
    testing_support::TestLog log;
    LoadScene(true);
    ASSERT_NE(DepthFrameBuffer, nullptr);
    ASSERT_NE(view_->GetVolume()->GetRenderer(), nullptr);
    Draw3DFrame();
    EXPECT_EQ(log.Text().find("VolumeRenderer::"), std::string::npos) << log.Text();
    EXPECT_EQ(InteractionScale, 1);
    EXPECT_GT(CountLit(), 200);
    SetButtonsDown(MK_LBUTTON);
    Draw3DFrame();
    EXPECT_EQ(InteractionScale, 2);
    SetButtonsDown(0);
}

// The peel passes are held to the rectangle the blend and final quads cover, the only part of
// the targets they read: the frame is the one unheld passes draw, on the model path into the
// window and on the volume-rendering path into FBO_3D (also at half size while a button is held).
TEST_F(AtlasView3DGLTest, PeelPassesHeldToTheCompositeQuadsDrawTheFrameOfUnheldPasses) {
    LoadScene(true);
    ASSERT_TRUE(PeelingTargetsExist());
    const auto frame = [this](bool held) {
        SetPeelPassesHeldToTheComposite(held);
        Draw3DFrame();
        SetPeelPassesHeldToTheComposite(true);
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const struct {
        const char* name;
        bool volumeRendering;
        int32_t buttons;
    } cases[] = {
        {"models", false, 0}, {"volume rendering", true, 0}, {"volume rendering, button held", true, MK_LBUTTON}};
    for (const auto& c : cases) {
        VolumeRenderingEnabled = c.volumeRendering;
        SetButtonsDown(c.buttons);
        const std::vector<unsigned char> unheld = frame(false);
        EXPECT_GT(CountLit(), 200) << c.name;
        EXPECT_GE(LastPeelPassCount(), 1) << c.name;
        EXPECT_EQ(frame(true), unheld) << c.name;
    }
    SetButtonsDown(0);
}

// The final pass lays the peeled layers over the whole viewport: every pixel of a full and of a
// partial viewport takes the front layer's colour, and nothing outside the viewport changes.
TEST_F(AtlasView3DGLTest, ThePeelingCompositeCoversTheWholeViewport) {
    LoadScene(true);
    Shader* final = DepthPeelingShaders()[3].get();
    ASSERT_NE(final, nullptr);
    ASSERT_TRUE(final->ok);
    const std::vector<float> opaqueRed = [] {
        std::vector<float> texels(size_t(Size) * Size * 4, 0.0f);
        for (size_t i = 0; i < texels.size(); i += 4)
            texels[i] = texels[i + 3] = 1.0f;
        return texels;
    }();
    const std::vector<float> clear(opaqueRed.size(), 0.0f);
    GLuint textures[3] = {};
    glGenTextures(3, textures);
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_RECTANGLE, textures[unit]);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, Size, Size, 0, GL_RGBA, GL_FLOAT,
                     (unit == 1 ? opaqueRed : clear).data());
    }
    const std::array<int32_t, 4> viewports[] = {{0, 0, Size, Size}, {Size / 4, Size / 8, Size / 2, Size / 3}};
    for (const auto& v : viewports) {
        SCOPED_TRACE(testing::Message() << v[0] << "," << v[1] << " " << v[2] << "x" << v[3]);
        glViewport(0, 0, Size, Size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(v[0], v[1], v[2], v[3]);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        final->Use();
        const char* const names[3] = {"DepthBlenderTex", "FrontBlenderTex", "BackBlenderTex"};
        for (int unit = 0; unit < 3; ++unit)
            glUniform1i(final->GetUniformLocation(names[unit]), unit);
        DrawPeelingQuad();
        final->UseNone();
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int wrong = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const bool inside = x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3];
                const unsigned char* p = &pixels[(size_t(y) * Size + size_t(x)) * 4];
                const Rgb pixel{p[0], p[1], p[2]};
                wrong += pixel != (inside ? Rgb{255, 0, 0} : Black) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    glViewport(0, 0, Size, Size);
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    glDeleteTextures(3, textures);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The ray caster meets the peeled structures at their depth: where fewer structures lie in
// front the scan's pixel changes, where the scene is the same so is the scan.
TEST_F(AtlasView3DGLTest, TheStructuresDepthMeetsTheRayCastScan) {
    VolumeRenderingEnabled = true;
    LoadScene(true);
    ASSERT_NE(DepthFrameBuffer, nullptr);
    ASSERT_GE(DepthFrameBuffer->colorTextures.size(), 4u);
    struct Frame {
        std::vector<float> depth, scene, scan;
    };
    const auto texture = [](GLuint name, GLenum format, size_t channels) {
        std::vector<float> values(size_t(Size) * Size * channels);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, values.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return values;
    };
    const auto frame = [&] {
        Draw3DFrame();
        return Frame{texture(DepthFrameBuffer->depthTextures[2], GL_DEPTH_COMPONENT, 1),
                     texture(DepthFrameBuffer->colorTextures[2], GL_RGBA, 4),
                     texture(DepthFrameBuffer->colorTextures[3], GL_RGBA, 4)};
    };
    const Frame shown = frame();
    ShowEveryStructure(false);
    const Frame hidden = frame();
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b, size_t i) {
        for (size_t c = 0; c < 4; ++c)
            if (std::fabs(a[i * 4 + c] - b[i * 4 + c]) > 1e-3f)
                return false;
        return true;
    };
    size_t nearer = 0, changed = 0, unchanged = 0, scanned = 0;
    for (size_t i = 0; i < shown.depth.size(); ++i) {
        if (shown.depth[i] < hidden.depth[i]) {
            ++nearer;
            changed += same(shown.scan, hidden.scan, i) ? 0 : 1;
        } else if (shown.depth[i] == hidden.depth[i] && same(shown.scene, hidden.scene, i)) {
            ++unchanged;
            scanned += hidden.scan[i * 4 + 3] > 0.0f ? 1 : 0;
            ASSERT_TRUE(same(shown.scan, hidden.scan, i)) << "the scene is the same, the scan is not, at " << i;
        }
    }
    EXPECT_GT(nearer, 200u);
    EXPECT_GT(unchanged, 200u);
    // Where the scan is opaque before the nearer structure the pixel stays as it was (most of
    // one quarter of this view).
    EXPECT_GT(changed, nearer / 8) << nearer;
    EXPECT_GT(scanned, 0u);
}

// Where a frame's pixels are lit: their count, centre and bounding box (GL's bottom-left origin).
struct LitRegion {
    int count = 0;
    double x = 0.0, y = 0.0;
    int x0 = Size, y0 = Size, x1 = -1, y1 = -1;
};

LitRegion ReadLitRegion(int threshold = 24) {
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    LitRegion r;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const unsigned char* p = &pixels[(size_t(y) * Size + size_t(x)) * 4];
            if (p[0] + p[1] + p[2] <= threshold)
                continue;
            ++r.count;
            r.x += x;
            r.y += y;
            r.x0 = std::min(r.x0, x);
            r.y0 = std::min(r.y0, y);
            r.x1 = std::max(r.x1, x);
            r.y1 = std::max(r.y1, y);
        }
    if (r.count > 0) {
        r.x /= r.count;
        r.y /= r.count;
    }
    return r;
}

// The ray cast and the structures composited into it land where the plain 3-D pass draws them:
// the same scene with volume rendering off and on puts the same landmark at the same pixels. The
// landmarks are off the view's middle row and column, so a mirrored frame cannot pass: a block
// of the scan in one corner of its box (the structures hidden), and the structures over a scan
// of zeros.
TEST_F(AtlasView3DGLTest, VolumeRenderingDrawsTheSceneWhereThePlainPassDrawsIt) {
    constexpr float Block = 0.9f;
    const auto corner = [](int x, int y, int z) { return x < 6 && y < 6 && z < 3 ? Block : 0.0f; };
    const struct {
        const char* name;
        bool structures;
        std::function<float(int, int, int)> voxel;
        // The scan's placement: an RAS image's turns right and anterior round (no mirror); one
        // with left-handed axes mirrors its depth, which turns the winding of the box's faces the
        // ray cast tells entry from exit by.
        glm::dvec3 placement;
    } cases[] = {
        {"a corner block of the scan", false, corner, {1, 1, 1}},
        {"the structures", true, [](int, int, int) { return 0.0f; }, {1, 1, 1}},
        {"a corner block of a scan placed as an RAS image", false, corner, {-1, -1, 1}},
        {"a corner block of a scan placed with its depth mirrored", false, corner, {1, 1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScene(true, c.voxel);
        const auto volume = view_->GetVolume()->GetVolumes().front();
        volume->SetPlacementMatrix(glm::scale(glm::dmat4(1.0), c.placement));
        if (!c.structures) {
            // Between the block's last voxel and its empty neighbour the value fades over a voxel,
            // which this scan's thick slices spread over some 19 px of the view. The passes light
            // that fade to different brightness (the ray cast piles its samples up to full
            // opacity and divides its colour by it, the proxy slices blend each at half the scan
            // opacity), so at the scan's own threshold their lit edges part by up to 6 px there.
            // At half the block's value both draw the boundary between the voxels.
            volume->threshold = Block / 2.0f;
            volume->BuildTreeDisplayList();
        }
        // The cursor slice's reference outline would stand in the box for the block's faces.
        Settings().DrawOutlines = false;
        ShowEveryStructure(c.structures);
        VolumeRenderingEnabled = false;
        Draw3DFrame();
        const LitRegion plain = ReadLitRegion();
        ASSERT_GT(plain.count, 100);
        if (c.placement == glm::dvec3(1.0)) {
            EXPECT_GT(std::fabs(plain.y - Size / 2.0), 8.0) << "the landmark lies off the middle row";
        }
        VolumeRenderingEnabled = true;
        // Also at half size while a button is held, which the composite stretches back.
        for (const uint32_t buttons : {0u, uint32_t(MK_LBUTTON)}) {
            SCOPED_TRACE(buttons != 0 ? "button held" : "no button");
            SetButtonsDown(buttons);
            Draw3DFrame();
            const LitRegion cast = ReadLitRegion();
            ASSERT_GT(cast.count, 100);
            const double reach = buttons != 0 ? 4.0 : 3.0;
            // At half size lines come out twice as thick, which moves the centre of the lit pixels.
            if (buttons == 0) {
                EXPECT_NEAR(cast.x, plain.x, reach);
                EXPECT_NEAR(cast.y, plain.y, reach);
            }
            EXPECT_NEAR(cast.x0, plain.x0, reach);
            EXPECT_NEAR(cast.x1, plain.x1, reach);
            EXPECT_NEAR(cast.y0, plain.y0, reach);
            EXPECT_NEAR(cast.y1, plain.y1, reach);
        }
        SetButtonsDown(0);
        VolumeRenderingEnabled = false;
    }
}

TEST_F(AtlasViewGLTest, TheSampleScanIsDrawnOnlyWithAScanOpacity) {
    NoBodyAreaTexture = false;
    LoadArea();
    ASSERT_NE(view_->GetVolume(), nullptr);
    view_->OnUpdate();
    ASSERT_TRUE(view_->GetVolume()->GetVolumes().front()->textureReady);
    Area().GoToSlice(5);
    DrawAxialFrame();
    EXPECT_GT(CountLitPixels(), 500);
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 0.0f;
    DrawAxialFrame();
    EXPECT_EQ(CountLitPixels(), 0);
}

// The scan lies under its own outlines: bone bright where the vertebral body's outline is,
// air dark where the trachea's is.
TEST_F(AtlasViewGLTest, TheScanSliceLiesUnderTheOutlinesOfItsStructures) {
    constexpr int32_t VertebraId = 102, TracheaId = 104;
    NoBodyAreaTexture = false;
    LoadArea();
    ASSERT_NE(view_->GetVolume(), nullptr);
    view_->OnUpdate();
    ASSERT_TRUE(view_->GetVolume()->GetVolumes().front()->textureReady);
    const int32_t slice = 5; // the trachea's slices end at 7
    Area().GoToSlice(slice);
    const auto vertebra = OutlinesOf(VertebraId, slice);
    const auto trachea = OutlinesOf(TracheaId, slice);
    ASSERT_FALSE(vertebra.empty());
    ASSERT_FALSE(trachea.empty());
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
    DrawAxialFrame();
    const auto bone = WindowPoint(vertebra.front().inside.x, vertebra.front().inside.y);
    const auto air = WindowPoint(trachea.front().inside.x, trachea.front().inside.y);
    const Rgb bright = Pixel(bone.x, bone.y);
    const Rgb dark = Pixel(air.x, air.y);
    EXPECT_GT(bright[0], 150) << "vertebral body";
    EXPECT_LT(dark[0], 40) << "trachea";
    EXPECT_GT(bright[0], dark[0] + 100);
}

TEST_F(AtlasView3DGLTest, TheCursorSlicesReferenceOutlinesAreDrawnInTheOutlineColour) {
    IgnoreModels = true;
    LoadScene(false);
    ShowEveryStructure(false);
    Settings().DrawCrosshairs = false;
    const auto countGreen = [] {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int green = 0, other = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            if (pixels[i] == 0 && pixels[i + 1] > 100 && pixels[i + 2] == 0)
                ++green;
            else if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0)
                ++other;
        }
        return std::make_pair(green, other);
    };
    Settings().DrawOutlines = true;
    Draw3DFrame();
    const auto [green, other] = countGreen();
    EXPECT_GT(green, 50);
    EXPECT_EQ(other, 0);
    Settings().DrawOutlines = false;
    Draw3DFrame();
    EXPECT_EQ(countGreen().first, 0);
}
