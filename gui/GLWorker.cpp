#include "gui/GLWorker.h"

#include <memory>

#include "foundation/Log.h"
#include "gui/GLWindow.h"
#include "gui/Redraw.h"
#include "platform/WorkerGLContext.h"

WorkerHandle StartGLWorker(const std::string& name, std::function<void()> job) {
    // Asked on the calling thread: only a caller that has a context has one to share.
    const bool shareContext = GL::HasCurrentContext();
    return StartWorker(name, [name, shareContext, job = std::move(job)] {
        std::unique_ptr<WorkerGLContext> context;
        if (shareContext) {
            context = std::make_unique<WorkerGLContext>();
            if (!context->IsCurrent()) {
                Log(name + " runs without a GL context: " + context->Error());
                context.reset();
            }
        }
        job();
        // Finished with its context, the job's uploads are whole: the frame after shows them.
        context.reset();
        RequestRedraw();
    });
}
