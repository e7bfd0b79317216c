// Character filters of the forms' text boxes.
#pragma once

#include <cstring>

// The digits and '.', nothing else, whatever the locale: numbers in the system's text use '.'.
inline int IsNumberCharacter(int code) {
    return (code >= '0' && code <= '9') || code == '.' ? 1 : 0;
}

// "0" to "9" only: sizes and counts.
inline int IsDigitCharacter(int code) {
    return code >= '0' && code <= '9' ? 1 : 0;
}

// The digits and "-": positions that may lie left of or above the window.
inline int IsDigitOrMinusCharacter(int code) {
    return (code >= '0' && code <= '9') || code == '-' ? 1 : 0;
}

// ASCII letters and digits, as isalnum answers in the "C" locale: Latin-1 letters are refused.
inline int IsAsciiLetterOrDigit(int code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ? 1 : 0;
}

// Codes 32 and above except the characters a file name cannot hold on the systems the stored
// names travel to: " * / : < > ? |.
inline int IsFileNameCharacter(int code) {
    if (code < 32)
        return 0;
    return std::strchr("\"*/:<>?|", code) == nullptr ? 1 : 0;
}
