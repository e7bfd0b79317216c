// Text exchange through the system clipboard: the text boxes' cut, copy and paste and the copied
// report text. The functions keep the clipboard's text form (every line ended by CR LF on the
// clipboard, LF only inside the system) and hand the text to the backend installed for the
// process (SDL's clipboard in the product, installed by start-up; tests install their own).
// Without a backend a copy does nothing and a paste gives "".
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// Largest clipboard size a paste accepts, counted with the terminating zero.
constexpr size_t MaxClipboardSize = 1048576;

class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    // Puts the 8-bit text (lines ended by CR LF) on the clipboard.
    virtual void SetText(const std::string& text) = 0;
    // The clipboard's text in the backend's own encoding, unconverted (its size is checked
    // before any conversion); none when the clipboard holds no text.
    virtual std::optional<std::string> GetRawText() = 0;
    // A raw text turned into the system's 8-bit text.
    virtual std::string ToSystemText(const std::string& raw) { return raw; }
};

// Makes the backend the process's clipboard (null removes it). Any thread.
void InstallClipboardBackend(std::shared_ptr<ClipboardBackend> backend);
std::shared_ptr<ClipboardBackend> InstalledClipboardBackend();

// Every line of the text ended by CR LF on the clipboard.
void CopyTextToClipboard(const std::string& text);
// The clipboard's text without carriage returns and trailing zero bytes; "" when there is no
// text, and "" with the log line "Too much data on the clipboard!!!" when it is larger than
// MaxClipboardSize.
std::string PasteTextFromClipboard();
