// A GL context of a worker thread: a 1x1 GLX pbuffer with a compatibility context that shares
// textures and lists with the main one, current on the thread that made it for the object's
// lifetime. Never the main window's drawable, which belongs to the main thread.
#pragma once

#include <string>

class WorkerGLContext {
  public:
    // Made on the worker. On failure the reason is logged and kept; the caller then posts its
    // work to GLTaskQueue instead.
    WorkerGLContext();
    // Flushes, finishes, releases and destroys, on the same thread.
    ~WorkerGLContext();
    WorkerGLContext(const WorkerGLContext&) = delete;
    WorkerGLContext& operator=(const WorkerGLContext&) = delete;

    bool IsCurrent() const { return context_ != nullptr; }
    explicit operator bool() const { return IsCurrent(); }
    const std::string& Error() const { return error_; }

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned long pbuffer_ = 0;
    std::string error_;
};
