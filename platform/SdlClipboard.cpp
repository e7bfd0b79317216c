/*
 * Carries text between the program's Latin-1 and SDL's UTF-8 clipboard. A copy is converted on the
 * calling thread and just the SDL call moves to the main thread; a paste has no such detour and
 * must start there. Fetching the raw text and converting it are separate steps, GetRawText and
 * then ToSystemText.
 */
#include "platform/SdlClipboard.h"

#include <SDL2/SDL.h>

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "platform/TextEncoding.h"

namespace {

void PutOnClipboard(const std::string& utf8) {
    if (SDL_SetClipboardText(utf8.c_str()) != 0)
        Log(std::string("SDL_SetClipboardText failed: ") + SDL_GetError());
}

} // namespace

void SdlClipboardBackend::SetText(const std::string& text) {
    std::string utf8 = Latin1ToUtf8(ReplaceAll("\n", "\r\n", text));
    if (IsMainThread()) {
        PutOnClipboard(utf8);
        return;
    }
    MainTaskQueue().Post([utf8 = std::move(utf8)] { PutOnClipboard(utf8); });
}

std::optional<std::string> SdlClipboardBackend::GetRawText() {
    if (!IsMainThread()) {
        Log("PasteTextFromClipboard: the clipboard is read on the main thread only");
        return std::nullopt;
    }
    if (!SDL_HasClipboardText())
        return std::nullopt;
    // The buffer comes from SDL's allocator, so it is copied and then released with SDL_free.
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    std::string raw(text);
    SDL_free(text);
    if (raw.empty())
        return std::nullopt;
    return raw;
}

std::string SdlClipboardBackend::ToSystemText(const std::string& raw) {
    std::string text;
    // Malformed bytes come as U+FFFD, which is above 0xFF and so takes the '?' branch as well.
    for (uint32_t point : Utf8CodePoints(raw))
        text.push_back(point > 0xFF ? '?' : static_cast<char>(point));
    return text;
}

void InstallSdlClipboard() {
    InstallClipboardBackend(std::make_shared<SdlClipboardBackend>());
}
