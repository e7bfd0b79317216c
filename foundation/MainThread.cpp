/*
 * Keeps the thread id seen during static initialisation and compares callers with it.
 */
#include "foundation/MainThread.h"

#include <thread>

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

} // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}
