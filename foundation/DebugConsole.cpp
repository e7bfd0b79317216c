/*
 * Flushes pending output before switching the three standard streams to unbuffered, then keeps the
 * line count in an atomic that needs no lock.
 */
#include "foundation/DebugConsole.h"

#include <atomic>
#include <cstdio>
#include <iostream>

namespace {
std::atomic<int32_t> consoleLines{0};
}

void OpenDebugConsole(int32_t lines) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    consoleLines.store(lines);
}

int32_t DebugConsoleLines() {
    return consoleLines.load();
}
