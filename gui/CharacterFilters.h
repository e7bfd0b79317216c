// Character filters of the forms' text boxes.
#pragma once

// The digits and '.', nothing else, whatever the locale: numbers in the system's text use '.'.
inline bool IsNumberCharacter(int code) {
    return (code >= '0' && code <= '9') || code == '.';
}
