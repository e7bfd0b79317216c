// Dual depth peeling of the 3-D scene and the ray-cast composite over it.
#include "atlas/DualPeeling.h"

#include <GL/glew.h>

#include <algorithm>

#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/GuiTheme.h"
#include "gui/Projection.h"
#include "gui/Texture.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/GLHelpers.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTexture.h"

namespace {

int32_t targetsMade = 0;
int32_t frameBuffersMade = 0;
int32_t lastPasses = 0;
// Holds a value only during the scene draws of the init and work passes, because ScopedPassWindow
// fills it and empties it again.
std::optional<std::array<int32_t, 4>> passWindow;
bool passesHeld = true;

// Sets PeelPassWindow for one scene draw of the peel passes.
class ScopedPassWindow {
  public:
    // With passesHeld off the window is left empty, so the scene draw sees no limit. The
    // destructor empties it in both cases, even if the draw leaves early.
    explicit ScopedPassWindow(const std::array<int32_t, 4>& window) {
        if (passesHeld)
            passWindow = window;
    }
    ~ScopedPassWindow() { passWindow.reset(); }
    // Copying is barred because the destructor of a copy would empty the window while the original
    // draw is still running.
    ScopedPassWindow(const ScopedPassWindow&) = delete;
    ScopedPassWindow& operator=(const ScopedPassWindow&) = delete;
};

// The values index DepthPeelingShaders(), so their order must match Names in
// FetchDepthPeelingShaders.
enum PeelProgram { PeelInit, PeelWork, PeelBlend, PeelFinal };

// Needs the context that made the names to be current; both callers compare the context serial
// first.
void DeleteTargets(const PeelingTargets& t) {
    std::array<GLuint, 7> textures{t.depth[0], t.front[0],    t.backTemp[0], t.depth[1],
                                   t.front[1], t.backTemp[1], t.backBlender};
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    const GLuint frameBuffers[2] = {t.backBlenderFrameBuffer, t.peelingFrameBuffer};
    glDeleteFramebuffers(2, frameBuffers);
    if (t.query != 0)
        glDeleteQueries(1, &t.query);
}

// Allocates the storage without filling it, so the contents are undefined until a pass clears
// them. Nearest filtering returns stored values unmixed, which matters because the targets hold
// depths as well as colours. The texture stays bound on return.
GLuint MakeRectangleTexture(GLint internalFormat, GLenum format, int32_t width, int32_t height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internalFormat, width, height, 0, format, GL_FLOAT, nullptr);
    return texture;
}

// Looks at the frame buffer bound at the time of the call. An incomplete one is only logged, and
// the caller carries on.
void CheckTargets() {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log("Failed!");
}

// The program must already be in use, because glUniform1i writes to the current program. The given
// unit stays active afterwards.
void BindRectangle(Shader& program, const char* name, GLuint texture, int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glUniform1i(program.GetUniformLocation(name), unit);
}

// The window rectangle the quads of DrawPeelingQuad cover: the viewport (with a pixel to spare on
// each side). Those quads read the peeling targets only at their own fragments, so nothing the
// passes draw outside it is ever seen: the passes are scissored to it.
std::array<int32_t, 4> PeelingQuadWindow() {
    // A viewport of 0, 0, 800, 600 gives x0 = y0 = -1, x1 = 801 and y1 = 601, so the result is
    // {-1, -1, 802, 602}. Since the viewport is read on each call, a reduced one shrinks the
    // rectangle too.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto x0 = int32_t(viewport[0]) - 1;
    const auto y0 = int32_t(viewport[1]) - 1;
    const auto x1 = int32_t(viewport[0] + viewport[2]) + 1;
    const auto y1 = int32_t(viewport[1] + viewport[3]) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

// Clears all the listed attachments to one colour, so buffers with different start values need
// separate calls. The list remains the current draw buffer selection, which later draws must
// replace if they write elsewhere.
void ClearBuffers(std::initializer_list<GLenum> buffers, float r, float g, float b, float a) {
    const std::vector<GLenum> list(buffers);
    glDrawBuffers(GLsizei(list.size()), list.data());
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Returns null when shaders are off or the program is absent or not ok. Callers then leave out
// that one step and go on with the rest.
Shader* PeelShader(PeelProgram which) {
    Shader* shader = DepthPeelingShaders()[size_t(which)].get();
    return ShadersEnabled && shader != nullptr && shader->ok ? shader : nullptr;
}

// The first and second depth textures of "FBO_3D" (where the ray caster reads the structures'
// colour and depth, and where it writes its own pass).
constexpr int32_t StructureTarget = 2;
constexpr int32_t RayCastTarget = 3;

// Acts on the frame buffer bound at the moment, so frameBuffer must be bound first. One index
// picks both halves of the target: 2 attaches depthTextures[2] and directs colour to
// GL_COLOR_ATTACHMENT2. The index is not checked here; callers compare it with
// depthTextures.size() beforehand.
void AttachDepthTarget(const FrameBufferObject& frameBuffer, int32_t index) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           frameBuffer.depthTextures[size_t(index)], 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0 + GLenum(index));
}

} // namespace

// "Peel_Dual_Blend" and "Peel_Dual_Final" take the unit quad through the model-view matrix alone,
// so that matrix maps it onto normalised coordinates -1..1: the whole viewport.
void DrawPeelingQuad() {
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix modelview;
    glLoadIdentity();
    // The scale is multiplied in last and so applies to the vertices first: x = 0 becomes 0 * 2 -
    // 1 = -1 and x = 1 becomes 1 * 2 - 1 = 1.
    glTranslated(-1.0, -1.0, 0.0);
    glScaled(2.0, 2.0, 1.0);
    GL::DrawScreenQuad();
    glMatrixMode(GL_MODELVIEW);
}

// The entries are null until FetchDepthPeelingShaders fills them, which PeelShader allows for.
std::array<std::shared_ptr<Shader>, 4>& DepthPeelingShaders() {
    static std::array<std::shared_ptr<Shader>, 4> shaders;
    return shaders;
}

void FetchDepthPeelingShaders() {
    if (ShaderManagerInstance == nullptr)
        return;
    static constexpr const char* Names[4] = {"Peel_Dual_Init", "Peel_Dual_Work", "Peel_Dual_Blend", "Peel_Dual_Final"};
    for (size_t i = 0; i < 4; ++i)
        DepthPeelingShaders()[i] = ShaderManagerInstance->GetShader(Names[i]);
}

PeelingTargets& GetPeelingTargets() {
    static PeelingTargets targets;
    return targets;
}

bool PeelingTargetsExist() {
    return GetPeelingTargets().exist;
}

int32_t PeelingTargetsMade() {
    return targetsMade;
}

int32_t DepthFrameBuffersMade() {
    return frameBuffersMade;
}

int32_t LastPeelPassCount() {
    return lastPasses;
}

const std::optional<std::array<int32_t, 4>>& PeelPassWindow() {
    return passWindow;
}

void SetPeelPassesHeldToTheComposite(bool held) {
    passesHeld = held;
}

// The shared record is reset before anything is deleted, so the targets count as gone at once. A
// deletion that runs later works from its own copy of the names and cannot touch targets made in
// the meantime.
void ReleasePeelingTargets() {
    PeelingTargets& targets = GetPeelingTargets();
    if (!targets.exist)
        return;
    const PeelingTargets names = targets;
    targets = PeelingTargets{};
    if (IsMainThread() && GL::HasCurrentContext()) {
        // Names mean something only in the context that made them. After a context change the same
        // numbers may denote other objects, so they are dropped without a delete call.
        if (names.contextSerial == GL::ContextSerial())
            DeleteTargets(names);
        return;
    }
    // The serial is compared when the task runs, not when it is posted, because the context can be
    // replaced in between.
    GLTaskQueue().Post([names] {
        if (names.contextSerial == GL::ContextSerial())
            DeleteTargets(names);
    });
}

void EnsureDepthFrameBuffer() {
    const int32_t width = ViewportSize.width;
    const int32_t height = ViewportSize.height;
    if (DepthFrameBuffer != nullptr && DepthFrameBuffer->width == width && DepthFrameBuffer->height == height)
        return;
    Log("Initializing FBO Start");
    if (FrameBufferObjectManagerInstance == nullptr)
        FrameBufferObjectManagerInstance = std::make_shared<FrameBufferObjectManager>();
    auto& entries = FrameBufferObjectManagerInstance->entries;
    // The outdated entry leaves the list before the new one is made, so a single "FBO_3D" remains.
    // Null entries are kept.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return e && e->name == "FBO_3D"; }),
        entries.end());
    const auto entry = FrameBufferObjectManagerInstance->CreateFrameBuffer("FBO_3D", 4, width, height);
    DepthFrameBuffer = entry->frameBuffer;
    ++frameBuffersMade;
    Log("Initializing FBO Finished");
}

// Keeps the existing targets only if width, height and context serial all match; otherwise it
// releases them and builds the full set again. DrawDualPeeling draws nothing until this has run.
void BodyArea::InitDualPeeling() {
    const int32_t width = ViewportSize.width;
    const int32_t height = ViewportSize.height;
    PeelingTargets& targets = GetPeelingTargets();
    if (targets.exist && targets.width == width && targets.height == height &&
        targets.contextSerial == GL::ContextSerial())
        return;
    ReleasePeelingTargets();
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    for (int i = 0; i < 2; ++i) {
        // The depth pairs start at -1 and are combined with GL_MAX, so they need a float format
        // that keeps negative values.
        targets.depth[size_t(i)] = MakeRectangleTexture(GL_RG32F, GL_RGB, width, height);
        targets.front[size_t(i)] = MakeRectangleTexture(GL_RGBA32F, GL_RGBA, width, height);
        targets.backTemp[size_t(i)] = MakeRectangleTexture(GL_RGBA32F, GL_RGBA, width, height);
    }
    // No alpha channel is needed here: the blend that fills this texture takes its factors from
    // the source alpha alone.
    targets.backBlender = MakeRectangleTexture(GL_RGB, GL_RGB, width, height);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);

    glGenFramebuffers(1, &targets.backBlenderFrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, targets.backBlenderFrameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, targets.backBlender, 0);
    CheckTargets();

    glGenFramebuffers(1, &targets.peelingFrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, targets.peelingFrameBuffer);
    // The order is fixed by the attachment arithmetic in DrawDualPeeling: set i has depth at 3i,
    // front at 3i + 1 and back temp at 3i + 2, with the back blender at 6.
    const GLuint attachments[7] = {targets.depth[0], targets.front[0],    targets.backTemp[0], targets.depth[1],
                                   targets.front[1], targets.backTemp[1], targets.backBlender};
    for (GLenum i = 0; i < 7; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_RECTANGLE, attachments[i], 0);
    CheckTargets();
    glGenQueries(1, &targets.query);
    targets.width = width;
    targets.height = height;
    targets.contextSerial = GL::ContextSerial();
    targets.exist = true;
    ++targetsMade;
    // The frame buffer binding is not part of the attribute stack, so the saved attributes do not
    // bring it back.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The init pass fills depth pair 0. Each further pass reads one set of textures, writes the other
// and blends its back layer into the back blender. The final quad joins front and back colours in
// the window or in "FBO_3D", and a last scene draw lays down depth. Without settings or targets it
// returns before changing any state.
void BodyArea::DrawDualPeeling(bool toWindow) {
    const DrawSettings* settings = SharedDrawSettings.get();
    PeelingTargets& t = GetPeelingTargets();
    if (settings == nullptr || !t.exist)
        return;
    // Comes before the matrix scope opens, so the shift is still in the caller's matrix on return.
    // DrawVolumeRendering wraps its call in a matrix scope of its own.
    glTranslated(-ScaleX / 2, -ScaleY / 2, -ScaleZ / 2);
    GL::ScopedMatrix matrix;
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    // Every fragment has to reach the blending stage, since GL_MAX and not the depth test decides
    // which layer a pass keeps.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);

    // Attachments 0-6 of the peeling frame buffer.
    const auto depthBuffer = [](int c) { return GLenum(GL_COLOR_ATTACHMENT0 + 3 * c); };
    // For example, frontBuffer(1) is attachment 1 + 3 = 4, where InitDualPeeling put front[1].
    const auto frontBuffer = [](int c) { return GLenum(GL_COLOR_ATTACHMENT1 + 3 * c); };
    const auto backTempBuffer = [](int c) { return GLenum(GL_COLOR_ATTACHMENT2 + 3 * c); };
    constexpr GLenum BackBlenderBuffer = GL_COLOR_ATTACHMENT6;

    glBindFramebuffer(GL_FRAMEBUFFER, t.peelingFrameBuffer);
    // Taken before the rectangle is narrowed, so that Restore can bring back the caller's scissor.
    const GL::ScissorState scissor;
    const std::array<int32_t, 4> window = PeelingQuadWindow();
    if (passesHeld)
        scissor.Narrow(window);
    // Back temp 0 is cleared by the second pass before anything reads it.
    ClearBuffers({frontBuffer(0)}, 0, 0, 0, 0);
    // -1 is the lowest value that a depth in 0..1 or its negation can take, so under GL_MAX it
    // never hides a fragment's value.
    ClearBuffers({depthBuffer(0)}, -1, -1, 0, 0);
    glBlendEquation(GL_MAX);
    if (Shader* init = PeelShader(PeelInit)) {
        init->Use();
        const ScopedPassWindow seen(window);
        DrawScene3D();
        init->UseNone();
    }
    // The background goes into the back blender first, and each pass then blends its back layer
    // over it. The byte channels are scaled to 0..1, so 255 becomes 1.0.
    const ThemeColor background = GuiTheme.background;
    glDrawBuffer(BackBlenderBuffer);
    glClearColor(background.red / 255.0f, background.green / 255.0f, background.blue / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const int32_t passes = PeelingPassCount(settings->Opacity3DBezier);
    const uint32_t threshold = PeelingSamplesThreshold(t.width, t.height);
    int c = 0;
    lastPasses = 0;
    // The init pass counts as the first of the passes, so a count of 4 allows three peels: p = 1,
    // 2, 3 with c = 1, 0, 1. With a count of 1 the loop is skipped and c stays 0, the set cleared
    // above.
    for (int p = 1; p < passes; ++p) {
        c = p % 2;
        const int q = 1 - c;
        ClearBuffers({frontBuffer(c), backTempBuffer(c)}, 0, 0, 0, 0);
        // The depth pair of the last pass would only feed a pass that never comes (the final
        // program reads the front and back colours alone): it is neither cleared nor written.
        const bool last = p + 1 == passes;
        if (!last)
            ClearBuffers({depthBuffer(c)}, -1, -1, 0, 0);
        // GL_NONE keeps the slot occupied, so the program's outputs 1 and 2 still land in the
        // front and back temp textures on the last pass.
        const GLenum targets[3] = {last ? GLenum(GL_NONE) : depthBuffer(c), frontBuffer(c), backTempBuffer(c)};
        glDrawBuffers(3, targets);
        // Must be set again in each pass, because the blend step below leaves GL_FUNC_ADD active.
        glBlendEquation(GL_MAX);
        if (Shader* work = PeelShader(PeelWork)) {
            work->Use();
            // The textures come from set q while set c is being written; sampling a texture that
            // is also a render target would give undefined results.
            BindRectangle(*work, "DepthBlenderTex", t.depth[size_t(q)], 0);
            BindRectangle(*work, "FrontBlenderTex", t.front[size_t(q)], 1);
            const ScopedPassWindow seen(window);
            DrawScene3D();
            work->UseNone();
        }
        glDrawBuffer(BackBlenderBuffer);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Counts the samples the blend quad passes, as a measure of how much this peel still
        // added. If the program is absent the count is 0.
        glBeginQuery(GL_SAMPLES_PASSED, t.query);
        if (Shader* blend = PeelShader(PeelBlend)) {
            blend->Use();
            BindRectangle(*blend, "TempTex", t.backTemp[size_t(c)], 0);
            DrawPeelingQuad();
            blend->UseNone();
        }
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        // Waits for the graphics card to finish the count, since the choice to go on has to be
        // made before the next pass.
        glGetQueryObjectuiv(t.query, GL_QUERY_RESULT, &samples);
        ++lastPasses;
        // Leaving here keeps c on the set just written, which is the one the final program has to
        // read.
        if (samples < threshold)
            break;
    }
    // The final quad and the depth draw must run under the caller's scissor, not the rectangle of
    // the passes.
    scissor.Restore();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (toWindow) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(CurrentDrawBuffer.load(std::memory_order_relaxed));
    } else if (DepthFrameBuffer != nullptr && DepthFrameBuffer->depthTextures.size() > size_t(StructureTarget)) {
        glBindFramebuffer(GL_FRAMEBUFFER, DepthFrameBuffer->frameBuffer);
        AttachDepthTarget(*DepthFrameBuffer, StructureTarget);
    }
    if (Shader* final = PeelShader(PeelFinal)) {
        final->Use();
        BindRectangle(*final, "DepthBlenderTex", t.depth[size_t(c)], 0);
        BindRectangle(*final, "FrontBlenderTex", t.front[size_t(c)], 1);
        BindRectangle(*final, "BackBlenderTex", t.backBlender, 2);
        DrawPeelingQuad();
        final->UseNone();
    }
    // Counts down so that unit 0 is the active one at the end.
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    // The structures' depth, for whatever is drawn next.
    GL::ScopedAttrib depthPass(GL_ALL_ATTRIB_BITS);
    // Colour and stencil are masked, so this draw changes depth alone. It is needed because the
    // peel passes ran without the depth test and left no depth in the destination.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilMask(0);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    Shader* depthOnly = ShadersEnabled ? ElementShaders()[2].get() : nullptr;
    if (depthOnly != nullptr)
        depthOnly->Use();
    // PeelPassWindow is empty by now, so the scene is not held to the rectangle of the peel
    // passes.
    DrawScene3D();
    if (depthOnly != nullptr)
        depthOnly->UseNone();
}

// First peels the structures into the "FBO_3D" target that the ray caster reads, then draws each
// shown volume, and finally stretches the ray-cast colours over the viewport. It returns early if
// the volume, its renderer or target 3 is absent.
void BodyArea::DrawVolumeRendering() {
    const auto volume = AtlasView != nullptr ? AtlasView->GetVolume() : AtlasVolumeSet;
    const auto renderer = volume != nullptr ? volume->GetRenderer() : nullptr;
    const auto frameBuffer = DepthFrameBuffer;
    if (renderer == nullptr || frameBuffer == nullptr || frameBuffer->depthTextures.size() <= size_t(RayCastTarget))
        return;
    // At least 1, because it is used as a divisor below. With k = 2 an 800 x 600 buffer is drawn
    // at 400 x 300.
    const int32_t k = std::max(1, InteractionScale);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
    AttachDepthTarget(*frameBuffer, StructureTarget);
    {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
        // DrawDualPeeling derives its rectangle from this viewport, so its passes shrink with k as
        // well.
        glViewport(0, 0, frameBuffer->width / k, frameBuffer->height / k);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        DrawDualPeeling(false);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
    // Gives the ray pass a cleared target of its own while the structures' colour and depth stay
    // intact in target 2. glClear ignores the viewport, so the reduced size does not limit it.
    AttachDepthTarget(*frameBuffer, RayCastTarget);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(CurrentDrawBuffer.load(std::memory_order_relaxed));
    for (const auto& entry : volume->GetVolumes())
        if (entry != nullptr && !entry->hidden)
            renderer->Draw(entry);
    glMatrixMode(GL_MODELVIEW);
    // The quad below is given in viewport pixels, so no scene transform may remain. This happens
    // outside a matrix scope, so the caller's model-view matrix is not put back.
    glLoadIdentity();
    glColor4ub(255, 255, 255, 255);
    GL::ScopedAttrib composite(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    {
        GL::ScopedMatrix projection;
        glLoadIdentity();
        // Top down, as DrawTexturedQuad expects: the target's first row (the bottom of the ray
        // pass) lands on the viewport's bottom row, where the plain pass draws it.
        glOrtho(0.0, ViewportSize.width, ViewportSize.height, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        EnableTexturing();
        glBindTexture(GL_TEXTURE_2D, frameBuffer->colorTextures[size_t(RayCastTarget)]);
        // Only the lower 1/k of the texture in each direction was drawn: k = 2 samples 0..0.5 and
        // stretches it over the full viewport.
        DrawTexturedQuad(0.0, 1.0 / k, 0.0, 1.0 / k, 0.0, double(ViewportSize.width), 0.0, double(ViewportSize.height));
        glBindTexture(GL_TEXTURE_2D, 0);
        ReleaseTexturing();
        // The projection matrix has to be the selected one when the scope closes, because a matrix
        // pop acts on the current mode.
        glMatrixMode(GL_PROJECTION);
    }
    glMatrixMode(GL_MODELVIEW);
}
