/*
 * Loads a page's picture only once ConfinedPicturePath has accepted its name; a refused name is
 * logged and never reaches SetPicture.
 */
#include "atlas_ui/PictureInfo.h"

#include "atlas_ui/PageMarkup.h"
#include "foundation/Log.h"

PictureInfo::PictureInfo(Control* parent, int32_t top, int32_t left, int32_t width, int32_t height)
    : PictureControl(parent, "PictureControl", top, left, width, height) {}

bool PictureInfo::LoadPagePicture(const std::string& name, const std::string& programFolder) {
    const std::optional<std::string> path = ConfinedPicturePath(name, programFolder);
    if (!path) {
        Log("Refused picture '" + name + "'");
        return false;
    }
    return SetPicture(*path);
}

// Calls Control's handler directly, so any wheel handling in PictureControl is bypassed.
void PictureInfo::OnMouseWheel(MouseEventArgs& event) {
    Control::OnMouseWheel(event);
}
