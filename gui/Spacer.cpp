/*
 * Blank layout gaps whose size setters do nothing, with four program-wide instances built by
 * function-local statics on first call and recognised again by address.
 */
#include "gui/Spacer.h"

Spacer::Spacer(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height) {}

void Spacer::SetWidth(int32_t) {}

void Spacer::SetHeight(int32_t) {}

int32_t Spacer::GetFixedWidth() {
    return width_;
}

int32_t Spacer::GetFixedHeight() {
    return height_;
}

// Never destroyed: layouts of forms that live to the end of the program still list them.
Spacer* TinySpacer() {
    static Spacer* const spacer = new Spacer(nullptr, "TinySpacer", 0, 0, 2, 2);
    return spacer;
}

Spacer* DefaultSpacer() {
    static Spacer* const spacer = new Spacer(nullptr, "DefaultSpacer", 0, 0, 4, 4);
    return spacer;
}

Spacer* DoubleSpacer() {
    static Spacer* const spacer = new Spacer(nullptr, "DoubleSpacer", 0, 0, 8, 8);
    return spacer;
}

Spacer* QuadSpacer() {
    static Spacer* const spacer = new Spacer(nullptr, "QuadSpacer", 0, 0, 16, 16);
    return spacer;
}

bool IsSharedSpacer(const Control* control) {
    // Compares addresses, so another spacer of the same size or name does not count.
    // SubView::DeleteChildren relies on this to leave the shared spacers alive when it destroys
    // rows.
    return control && (control == TinySpacer() || control == DefaultSpacer() || control == DoubleSpacer() ||
                       control == QuadSpacer());
}
