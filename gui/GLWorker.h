// A job thread with a GL context of its own: when the caller has a GL context current, the
// worker first makes a WorkerGLContext sharing objects with the main one, so the job can upload
// textures and volumes itself. Without one (or when it cannot be made) the job runs all the
// same, and GL work it reaches is deferred by the parts it calls.
#pragma once

#include <functional>
#include <string>

#include "foundation/Workers.h"

// An owned worker (StartWorker): exceptions leaving the job are logged, shutdown joins it with
// JoinWorkers. The worker's context is finished and released after the job, on the worker;
// then a frame is asked for, which shows what the job uploaded.
WorkerHandle StartGLWorker(const std::string& name, std::function<void()> job);
