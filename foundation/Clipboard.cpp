/*
 * Converts text between the system's line form and the clipboard's and passes it through one
 * process-wide backend. Each copy or paste takes its own reference under the mutex and calls the
 * backend after releasing it, so a backend replaced meanwhile lives until that call ends.
 */
#include "foundation/Clipboard.h"

#include <mutex>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

std::mutex backendMutex;
std::shared_ptr<ClipboardBackend> installedBackend;

} // namespace

void InstallClipboardBackend(std::shared_ptr<ClipboardBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    installedBackend = std::move(backend);
}

std::shared_ptr<ClipboardBackend> InstalledClipboardBackend() {
    std::lock_guard<std::mutex> lock(backendMutex);
    return installedBackend;
}

void CopyTextToClipboard(const std::string& text) {
    const std::shared_ptr<ClipboardBackend> backend = InstalledClipboardBackend();
    if (!backend)
        return;
    // Carriage returns go first, so text already holding CR LF does not end up with CR CR LF.
    backend->SetText(ReplaceAll("\r\n", "\n", RemoveAll("\r", text)));
}

std::string PasteTextFromClipboard() {
    const std::shared_ptr<ClipboardBackend> backend = InstalledClipboardBackend();
    if (!backend)
        return std::string();
    const std::optional<std::string> raw = backend->GetRawText();
    if (!raw)
        return std::string();
    // The size as the clipboard counts it: the text and its terminating zero.
    if (raw->size() + 1 > MaxClipboardSize) {
        Log("Too much data on the clipboard!!!");
        return std::string();
    }
    std::string text = RemoveAll("\r", backend->ToSystemText(*raw));
    // Zeros inside the text stay; text of nothing but zeros gives npos and becomes empty.
    const size_t end = text.find_last_not_of('\0');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}
