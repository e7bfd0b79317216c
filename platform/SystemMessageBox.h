// The system's blocking message box for start-up failures and questions. With
// OCULENT_HEADLESS=1 it logs caption and text and takes the default answer, so nothing
// waits for a person; tests may install a provider that answers instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

enum class MessageBoxButtons { OK, YesNo };
enum class MessageBoxAnswer { OK, Yes, No };

// Caption and text in Latin-1. Owned by the main window when it exists.
MessageBoxAnswer SystemMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons);

// The text broken at blanks into lines of at most `columns` characters (a longer word keeps a
// line of its own); its own line breaks stay. The system's box does not wrap, and a line wider
// than the screen would be cut off at both sides.
std::string WrapMessageText(const std::string& text, size_t columns);

using MessageBoxProvider =
    std::function<MessageBoxAnswer(const std::string& caption, const std::string& text, MessageBoxButtons buttons)>;
// Replaces every box until reset with an empty provider.
void SetMessageBoxProvider(MessageBoxProvider provider);
