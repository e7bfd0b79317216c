// The clipboard backend on SDL2's clipboard (the X CLIPBOARD selection). SDL's clipboard belongs
// to the main thread: a copy from another thread is posted to MainTaskQueue, a paste from another
// thread gives no text and a log line. Other programs read a copied text only while this program
// owns the selection, that is while it runs and pumps its events.
#pragma once

#include "foundation/Clipboard.h"

class SdlClipboardBackend : public ClipboardBackend {
  public:
    // CR LF becomes LF (what other Linux programs expect) and Latin-1 becomes UTF-8.
    void SetText(const std::string& text) override;
    // The UTF-8 text SDL holds.
    std::optional<std::string> GetRawText() override;
    // UTF-8 to Latin-1: each code point above 0xFF and each invalid byte becomes '?'.
    std::string ToSystemText(const std::string& raw) override;
};

// Start-up, after video has started: makes SDL's clipboard the process's clipboard.
void InstallSdlClipboard();
