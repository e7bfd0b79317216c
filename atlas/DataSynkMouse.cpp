// The atlas view's mouse routing to the body area's handlers, the view mapping, and its
// saved state.
#include <tinyxml.h>

#include <cinttypes>
#include <cstdio>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "gui/DisplayState.h"
#include "render/DrawSettings.h"
#include "render/ObjectColor.h"

MouseEventArgs AtlasMouseEvent;

// The event is changed in place, so the controls see the doubled x as well: 300 becomes 600. The
// copy is taken before routing, and so before MapToView overwrites x and y; AtlasMouseEvent
// therefore keeps window coordinates.
void DataSynk::DispatchMouse(MouseEventArgs& event) {
    if (TwoViewStereo)
        event.x *= 2.0;
    AtlasMouseEvent = event;
    Control::DispatchMouse(event);
}

// Overwrites the event's position, so it must run once per event: a second call would apply
// viewMatrix again. The matrix is the one from the last OnUpdate. Without settings or an area the
// position stays in window coordinates.
void DataSynk::MapToView(MouseEventArgs& event) const {
    if (drawSettings_ == nullptr || bodyArea_ == nullptr)
        return;
    const glm::dvec4 mapped = viewMatrix * glm::dvec4(event.x, event.y, 0.0, 1.0);
    event.x = mapped.x;
    event.y = mapped.y;
}

// Maps the event into the view, then hands it to the 2-D and the 3-D handler of the views shown.
void DataSynk::RouteToViews(MouseEventArgs& event, void (BodyArea::*axial)(MouseEventArgs&),
                            void (BodyArea::*view3D)(MouseEventArgs&)) {
    if (bodyArea_ == nullptr)
        return;
    MapToView(event);
    if (drawSettings_ == nullptr)
        return;
    // Both handlers run when both views are shown, the axial one first. They share one event
    // object, so a change made by the first is seen by the second.
    if (drawSettings_->Enabled2D)
        (bodyArea_.get()->*axial)(event);
    if (drawSettings_->Enabled3D)
        (bodyArea_.get()->*view3D)(event);
}

void DataSynk::OnMouseMove(MouseEventArgs& event) {
    RouteToViews(event, &BodyArea::OnHoverAxial, &BodyArea::OnHover3D);
}

void DataSynk::OnLeftClick(MouseEventArgs& event) {
    RouteToViews(event, &BodyArea::OnClickAxial, &BodyArea::OnClick3D);
}

void DataSynk::OnRightClick(MouseEventArgs& event) {
    RouteToViews(event, &BodyArea::OnContextClickAxial, &BodyArea::OnContextClick3D);
}

// Unlike moves and clicks, a left drag does not go through RouteToViews: it reaches the axial
// handler whichever views are enabled.
void DataSynk::OnLeftDrag(MouseEventArgs& event) {
    if (bodyArea_ == nullptr)
        return;
    MapToView(event);
    bodyArea_->OnDragAxial(event);
}

void DataSynk::OnRightDrag(MouseEventArgs& event) {
    if (bodyArea_ == nullptr)
        return;
    MapToView(event);
    bodyArea_->OnRightDrag(event);
    // OnRightDrag has run by now whatever is shown; the 3-D handler is an addition for when that
    // view is enabled.
    if (drawSettings_ != nullptr && drawSettings_->Enabled3D)
        bodyArea_->OnDrag3D(event);
}

void DataSynk::OnMouseWheel(MouseEventArgs& event) {
    if (bodyArea_ == nullptr)
        return;
    MapToView(event);
    bodyArea_->OnWheel(event);
}

namespace {

// The text read as one 64-bit integer, then as an int; false when either read fails.
bool ReadId(const char* text, int32_t& id) {
    // Reading stops at the first character that is not part of the number, so "12abc" gives 12
    // while "abc" fails. On failure id is left untouched.
    long long wide = 0;
    if (text == nullptr || std::sscanf(text, "%lld", &wide) != 1)
        return false;
    int narrow = 0;
    if (std::sscanf(text, "%d", &narrow) != 1)
        return false;
    id = narrow;
    return true;
}

// A missing attribute or one that is not a number keeps the flag's present value; any number other
// than 0 sets it.
void ReadFlag(const TiXmlElement& object, const char* name, bool& flag) {
    const char* text = object.Attribute(name);
    int value = 0;
    if (text != nullptr && std::sscanf(text, "%d", &value) == 1)
        flag = value != 0;
}

} // namespace

// Saving and restoring run in the same order: area, settings, then the list of structures. A false
// return does not undo earlier steps, so the node may hold a partly filled "Synk", or the area and
// settings may already be restored.
bool DataSynk::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (node == nullptr)
        return false;
    TiXmlElement* synk = nullptr;
    if (save) {
        synk = new TiXmlElement("Synk");
        // The node now owns the element and frees it, so there is no delete here, not even on the
        // early returns below.
        node->LinkEndChild(synk);
    } else {
        synk = node->FirstChildElement("Synk");
        if (synk == nullptr)
            return false;
    }
    // Having no area or no settings is not a failure; that part is skipped.
    if (bodyArea_ != nullptr && !bodyArea_->SerializeState(save, synk))
        return false;
    if (drawSettings_ != nullptr && !DrawSettings::SerializeState(*drawSettings_, save, synk))
        return false;
    if (save) {
        auto* list = new TiXmlElement("VisibilityList");
        synk->LinkEndChild(list);
        // Held for the whole walk, so the element list is read under its lock.
        ScopedLock lock(ElementLock());
        for (Element* element : AllElements()) {
            // An element hidden on both sides gets no entry. The restore loop visits listed
            // entries alone, so it leaves the flags of such an element as they are.
            if (!element->shownLeft && !element->shownRight)
                continue;
            auto* object = new TiXmlElement("Object");
            object->SetAttribute("UID", element->id);
            object->SetAttribute("ShowLeft", element->shownLeft ? 1 : 0);
            object->SetAttribute("ShowRight", element->shownRight ? 1 : 0);
            uint8_t colour[4] = {element->color.red, element->color.green, element->color.blue, element->color.alpha};
            SerializeXmlColor(object, colour, true);
            list->LinkEndChild(object);
        }
        return true;
    }
    const TiXmlElement* list = synk->FirstChildElement("VisibilityList");
    if (list == nullptr)
        return false;
    for (const TiXmlElement* object = list->FirstChildElement("Object"); object != nullptr;
         object = object->NextSiblingElement("Object")) {
        int32_t id = 0;
        // An unreadable UID, or one that Lookup does not find, skips just this entry; the rest of
        // the list is still restored.
        if (!ReadId(object->Attribute("UID"), id))
            continue;
        Element* element = Element::Lookup(id, true);
        if (element == nullptr)
            continue;
        ReadFlag(*object, "ShowLeft", element->shownLeft);
        ReadFlag(*object, "ShowRight", element->shownRight);
        if (object->FirstChildElement("Color") != nullptr) {
            // Starts from the present colour, so a channel that the call leaves unwritten keeps
            // its value.
            uint8_t colour[4] = {element->color.red, element->color.green, element->color.blue, element->color.alpha};
            SerializeXmlColor(const_cast<TiXmlElement*>(object), colour, false);
            element->color = ColorRGBA{colour[0], colour[1], colour[2], colour[3]};
        }
    }
    return true;
}
