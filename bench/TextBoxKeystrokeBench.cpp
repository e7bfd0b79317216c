// Typing into a text box that holds 64 KiB of lines: the time per typed character (insert,
// history entry and relayout of the whole text), with and without word wrap, beside one word
// wrap of the same text by the font, measured in the same run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/Font.h"
#include "gui/TextBox.h"

namespace {

constexpr int Keystrokes = 200;

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string SampleText() {
    std::string text;
    for (int line = 0; text.size() < 64 * 1024; ++line)
        text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
    return text.substr(0, 64 * 1024);
}

double MillisecondsPerKeystroke(const std::string& text, bool wrap) {
    TextBox box(nullptr, "Box", 0, 0, 600, true, wrap, 0);
    box.SetText(text);
    box.SetCaretAndAnchor(static_cast<int32_t>(text.size() / 2), static_cast<int32_t>(text.size() / 2));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Keystrokes; ++i)
        box.OnKey('a' + i % 26);
    return Milliseconds(std::chrono::steady_clock::now() - start) / Keystrokes;
}

} // namespace

int main() {
    // Measuring needs no GL: a font of the GUI font's typical advance and line height.
    TextFont = Font::FromMetrics(7, 16, 10, 8, 2);
    const std::string text = SampleText();
    const double plain = MillisecondsPerKeystroke(text, false);
    const double wrapped = MillisecondsPerKeystroke(text, true);
    std::vector<std::string> lines;
    const auto start = std::chrono::steady_clock::now();
    TextFont->WrapText(lines, text, 600 - 8);
    const double wrapOnce = Milliseconds(std::chrono::steady_clock::now() - start);
    std::printf("text box, 64 KiB text: %.3f ms per typed character without wrap, %.3f ms with wrap\n", plain, wrapped);
    std::printf("Font::WrapText of the same text once: %.3f ms (%zu lines)\n", wrapOnce, lines.size());
    TextFont.reset();
    return 0;
}
