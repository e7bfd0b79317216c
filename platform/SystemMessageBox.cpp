/*
 * Asks the user a blocking question or reports an error, trying three routes in order: an
 * installed provider, the logged headless answer, then SDL's box. Text stays Latin-1 up to the SDL
 * route, where it is wrapped before it is converted, so that columns count characters and not
 * UTF-8 bytes.
 */
#include "platform/SystemMessageBox.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/Log.h"
#include "platform/TextEncoding.h"
#include "platform/VideoInternal.h"

namespace {

// Guards provider, which one thread may replace while another opens a box.
std::mutex providerMutex;
MessageBoxProvider provider;

bool IsHeadless() {
    const char* value = std::getenv("OCULENT_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

// Also the answer when SDL fails or its box is closed without a button, so a question is never
// taken as Yes by accident.
MessageBoxAnswer DefaultAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::OK;
}

// About 500 pixels of the box's font: well inside the smallest screen the program runs on.
constexpr size_t MessageColumns = 70;

} // namespace

// Adds word by word: with 5 columns, "ab cd ef" fills the first line with "ab cd" (2 + 1 + 2), and
// "ef" would make 8, so it starts a new line.
std::string WrapMessageText(const std::string& text, size_t columns) {
    std::string wrapped;
    size_t lineLength = 0;
    size_t start = 0;
    // The <= admits an empty last word; start then becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string word = text.substr(start, end - start);
        if (lineLength > 0 && lineLength + 1 + word.size() > columns) {
            wrapped += '\n';
            lineLength = 0;
        } else if (start > 0 && wrapped.size() > 0 && wrapped.back() != '\n') {
            // No blank is put at the start of a line, so blanks right after a break vanish, while
            // double blanks inside a line stay.
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        if (end < text.size() && text[end] == '\n') {
            wrapped += '\n';
            lineLength = 0;
        }
        start = end + 1;
    }
    return wrapped;
}

MessageBoxAnswer SystemMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons) {
    MessageBoxProvider answerer;
    {
        // The provider is copied and then called outside the lock, so it may itself open a box or
        // replace the provider without deadlocking.
        std::lock_guard<std::mutex> lock(providerMutex);
        answerer = provider;
    }
    if (answerer)
        return answerer(caption, text, buttons);
    if (IsHeadless()) {
        Log("Message box (headless): " + caption + ": " + text);
        return DefaultAnswer(buttons);
    }
    // SDL gets bare pointers into these two strings, so they must live until SDL_ShowMessageBox
    // returns.
    const std::string utf8Caption = Latin1ToUtf8(caption);
    const std::string utf8Text = Latin1ToUtf8(WrapMessageText(text, MessageColumns));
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
    // Ids 1 and 2 are Yes and No; the OK button's 0 and the -1 of a closed box fall through to the
    // default answer.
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
