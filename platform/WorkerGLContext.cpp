/*
 * Gives a worker thread its own GL context that shares objects with the main one, made current on
 * a tiny off-screen pbuffer. The constructor goes through display, configuration, pbuffer, context
 * and making it current, undoing the earlier steps when a later one fails; a failure is kept in
 * error_ and logged, not thrown. A context is current per thread, so the object must be created,
 * used and destroyed on the same thread.
 */
#include "platform/WorkerGLContext.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include "foundation/Log.h"
#include "platform/VideoInternal.h"

namespace {

// Prefers the main context's own configuration, since sharing needs compatible contexts, and falls
// back to any RGBA one with 8 bits per colour when that one cannot draw to a pbuffer. Null when
// neither is found.
GLXFBConfig ChoosePbufferConfig(Display* display, GLXContext shareWith) {
    const int screen = DefaultScreen(display);
    int configId = 0;
    if (glXQueryContext(display, shareWith, GLX_FBCONFIG_ID, &configId) == Success && configId != 0) {
        const int byId[] = {GLX_FBCONFIG_ID, configId, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, byId, &count);
        if (configs && count > 0) {
            int drawables = 0;
            glXGetFBConfigAttrib(display, configs[0], GLX_DRAWABLE_TYPE, &drawables);
            GLXFBConfig config = configs[0];
            // This frees only the array GLX returned; the configuration handle copied from it
            // stays valid.
            XFree(configs);
            if (drawables & GLX_PBUFFER_BIT)
                return config;
        } else if (configs) {
            XFree(configs);
        }
    }
    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                          GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
    if (!configs || count < 1) {
        if (configs)
            XFree(configs);
        return nullptr;
    }
    GLXFBConfig config = configs[0];
    XFree(configs);
    return config;
}

GLXContext CreateSharedContext(Display* display, GLXFBConfig config, GLXContext shareWith) {
    // The entry point belongs to an extension, so it is looked up at run time; if it is absent or
    // creates nothing, the older glXCreateNewContext is tried.
    auto createWithAttributes = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (createWithAttributes) {
        // The same kind of context as the main one, so the two may share.
        const int attributes[] = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
        if (GLXContext context = createWithAttributes(display, config, shareWith, True, attributes))
            return context;
    }
    return glXCreateNewContext(display, config, GLX_RGBA_TYPE, shareWith, True);
}

} // namespace

WorkerGLContext::WorkerGLContext() {
    auto* display = static_cast<Display*>(MainX11Display());
    auto* shareWith = static_cast<GLXContext>(MainGLXContext());
    if (!display || !shareWith) {
        error_ = "no main GL context to share with";
    } else if (GLXFBConfig config = ChoosePbufferConfig(display, shareWith); !config) {
        error_ = "no pbuffer frame-buffer configuration";
    } else {
        // GLX wants a drawable to make the context current; one pixel is enough for that.
        const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        GLXPbuffer pbuffer = glXCreatePbuffer(display, config, size);
        GLXContext context = pbuffer ? CreateSharedContext(display, config, shareWith) : nullptr;
        if (!pbuffer) {
            error_ = "glXCreatePbuffer failed";
        } else if (!context) {
            error_ = "cannot create a shared GL context";
            glXDestroyPbuffer(display, pbuffer);
        } else if (!glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
            error_ = "cannot make the worker GL context current";
            glXDestroyContext(display, context);
            glXDestroyPbuffer(display, pbuffer);
        } else {
            // The members are set only once all steps have succeeded, so a non-null context_ marks
            // a usable object and tells the destructor there is something to free.
            display_ = display;
            context_ = context;
            pbuffer_ = pbuffer;
            // Row-by-row uploads rely on tight rows.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // Pixel storage belongs to the current context, so it is set after
            // glXMakeContextCurrent. Under GL's default alignment of 4, a row of 5 bytes would be
            // read as 8.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        }
    }
    if (!context_)
        Log("WorkerGLContext: " + error_);
}

WorkerGLContext::~WorkerGLContext() {
    if (!context_)
        return;
    auto* display = static_cast<Display*>(display_);
    glFlush();
    // Waits until the worker's commands are complete, so that shared objects it filled are
    // finished before its context goes.
    glFinish();
    // Released first, because GLX puts off destroying a context while it is still current.
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, static_cast<GLXContext>(context_));
    glXDestroyPbuffer(display, pbuffer_);
}
