// The file chooser of the Linux desktop: runs zenity, else kdialog, with an argument vector
// (never a shell) and reads the chosen path from its output. Cancel, a failure or a missing
// program mean "no path".
#pragma once

#include <string>
#include <vector>

#include "foundation/FileChooser.h"

class ProgramFileChooser : public FileChooser {
  public:
    // With honourHeadless, OCULENT_HEADLESS=1 answers "no path" at once (nothing waits for a
    // person); tests that drive a real or fake program pass false.
    explicit ProgramFileChooser(bool honourHeadless = true) : honourHeadless_(honourHeadless) {}

    std::optional<std::string> Choose(const FileChooserRequest& request, ChooserStop& stop) override;

  private:
    bool honourHeadless_;
};

// The argument vectors (UTF-8) for each program; program[0] is its name.
std::vector<std::string> ZenityArguments(const FileChooserRequest& request);
std::vector<std::string> KdialogArguments(const FileChooserRequest& request);
// UTF-8 to Latin-1; false when a character has no Latin-1 form or the text is malformed.
bool Utf8ToLatin1(const std::string& text, std::string& latin1);

// Start-up: installs ProgramFileChooser and the GL hooks of the dialog workers
// (HasCurrentGLContext, WorkerGLContext).
void InstallPlatformDialogs();
