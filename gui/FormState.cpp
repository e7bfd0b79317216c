// Form's saved state: an element "<name>Base" holding "Hidden", "Modal", "Top", "Left" and
// "Text", inside an element named after the form.
#include <tinyxml.h>

#include "foundation/StringHelpers.h"
#include "gui/Form.h"

namespace {

// The attribute when it reads as an integer.
bool ReadInteger(const TiXmlElement& element, const char* name, int32_t& value) {
    const char* text = element.Attribute(name);
    if (!text || !IsInteger(text))
        return false;
    value = ToInt(text);
    return true;
}

} // namespace

bool Form::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (!node)
        return false;
    const std::string baseName = GetName() + "Base";
    if (save) {
        if (node->ValueStr() != GetName()) {
            auto* own = new TiXmlElement(GetName());
            node->LinkEndChild(own);
            node = own;
        }
        auto* element = new TiXmlElement(baseName);
        element->SetAttribute("Hidden", IsHidden() ? 1 : 0);
        element->SetAttribute("Modal", modal_ ? 1 : 0);
        element->SetAttribute("Top", GetTop());
        element->SetAttribute("Left", GetLeft());
        element->SetAttribute("Text", GetText());
        node->LinkEndChild(element);
        return true;
    }
    if (node->ValueStr() != GetName()) {
        node = node->FirstChildElement(GetName());
        if (!node)
            return false;
    }
    const TiXmlElement* element = node->FirstChildElement(baseName);
    if (!element)
        return true;
    int32_t value = 0;
    // The flag is set directly: loading does not raise the form.
    if (ReadInteger(*element, "Hidden", value)) {
        if (value != 0) {
            Control::Hide();
        } else {
            AttachToPendingParent();
            Control::Show();
        }
    }
    if (ReadInteger(*element, "Modal", value))
        modal_ = value != 0;
    // Taken as saved: ToggleVisible brings back a form that ended up off the screen.
    if (ReadInteger(*element, "Top", value))
        SetTop(value);
    if (ReadInteger(*element, "Left", value))
        SetLeft(value);
    const char* text = element->Attribute("Text");
    SetText(text ? text : "");
    return true;
}
