#include "platform/SystemMessageBox.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/Log.h"
#include "platform/TextEncoding.h"
#include "platform/VideoInternal.h"

namespace {

std::mutex providerMutex;
MessageBoxProvider provider;

bool IsHeadless() {
    const char* value = std::getenv("OCULENT_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

MessageBoxAnswer DefaultAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::OK;
}

} // namespace

MessageBoxAnswer SystemMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons) {
    MessageBoxProvider answerer;
    {
        std::lock_guard<std::mutex> lock(providerMutex);
        answerer = provider;
    }
    if (answerer)
        return answerer(caption, text, buttons);
    if (IsHeadless()) {
        Log("Message box (headless): " + caption + ": " + text);
        return DefaultAnswer(buttons);
    }
    const std::string utf8Caption = Latin1ToUtf8(caption);
    const std::string utf8Text = Latin1ToUtf8(text);
    SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
                                "OK"};
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData data{};
    data.flags = buttons == MessageBoxButtons::YesNo ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    data.window = MainSdlWindow();
    data.title = utf8Caption.c_str();
    data.message = utf8Text.c_str();
    if (buttons == MessageBoxButtons::YesNo) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = &ok;
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        Log("Message box failed (" + std::string(SDL_GetError()) + "): " + caption + ": " + text);
        return DefaultAnswer(buttons);
    }
    if (pressed == 1)
        return MessageBoxAnswer::Yes;
    if (pressed == 2)
        return MessageBoxAnswer::No;
    return DefaultAnswer(buttons);
}

void SetMessageBoxProvider(MessageBoxProvider newProvider) {
    std::lock_guard<std::mutex> lock(providerMutex);
    provider = std::move(newProvider);
}
