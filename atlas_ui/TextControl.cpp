/*
 * Turns page texts into a scrolling column of links, pictures, rules and text. ShowElementPage and
 * SetContent merely store a text in pending_ under its mutex; the next OnUpdate takes it out and
 * has BuildPage replace the children, line by line. A server reply is polled through its change
 * count, not pushed, and a pending text goes before it. Web addresses pass a check before they
 * reach the replaceable opener.
 */
#include "atlas_ui/TextControl.h"

#include <algorithm>
#include <optional>

#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas_ui/ElementLink.h"
#include "atlas_ui/PageMarkup.h"
#include "atlas_ui/PictureInfo.h"
#include "atlas_ui/TextInfo.h"
#include "atlas_ui/URLLink.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "gui/AutoLayout.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "gui/HR.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "platform/KeyState.h"
#include "platform/ShellOpen.h"
#include "platform/WindowMessages.h"
#include "remote/ServerInterface.h"
#include "remote/TextReply.h"

namespace {

int32_t LineHeight() {
    // The fallback of 16 keeps the rule's height and the wheel step above zero while there is no
    // font.
    return TextFont ? TextFont->lineHeight : 16;
}

} // namespace

// Hands out a reference to the one shared function, so a caller can replace the opener by
// assigning to it; until then it is ShellOpen.
std::function<int(const std::string&)>& WebAddressOpener() {
    static std::function<int(const std::string&)> opener = ShellOpen;
    return opener;
}

bool OpenWebAddress(const std::string& address) {
    if (!IsOpenableWebAddress(address)) {
        Log("Refused link '" + address + "'");
        return false;
    }
    // An empty opener is skipped. The result true means that the address was accepted, not that it
    // was opened, as the opener's return value is dropped.
    if (const auto& opener = WebAddressOpener())
        opener(address);
    return true;
}

TextControl::TextControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : SubView(parent, name, top, left, width, height, false, 0, 0) {}

void TextControl::ShowElementPage(int32_t id) {
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_ = WaitingPageText(id);
    }
    GetVerticalScrollbar()->MoveTo(0.0f);
    GetHorizontalScrollbar()->MoveTo(0.0f);
    // Each page gets a reply object of its own, so an answer that arrives late for an earlier page
    // lands in an object this control no longer reads. The seen count restarts with it.
    request_ = std::make_shared<TextReply>();
    requestChangesSeen_ = 0;
    // Without a server the reply is failed on the spot, which leaves it to OnUpdate to turn the
    // reason into a page text.
    if (ServerInterfaceInstance != nullptr)
        ServerInterfaceInstance->GetText(id, request_);
    else
        request_->Fail(TextFailure::NoHost);
    currentElement_ = id;
    if (AtlasView != nullptr) {
        const std::string name = Element::GetStructureName(id);
        if (Form* form = dynamic_cast<Form*>(GetParent()); form && !name.empty())
            form->SetText(name);
    }
    BringToFront();
}

void TextControl::SetContent(const std::string& text) {
    GetVerticalScrollbar()->MoveTo(0.0f);
    GetHorizontalScrollbar()->MoveTo(0.0f);
    // The text belongs to no structure, and -1 replaces the id of the page shown before.
    currentElement_ = -1;
    handedOver_ = text;
    // A reply still on its way belongs to the page this one replaces.
    request_.reset();
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_ = text;
    }
    BringToFront();
}

// Returns a copy made under the lock; it is empty once OnUpdate has taken the text.
std::string TextControl::GetPendingText() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_;
}

void TextControl::OnUpdate() {
    std::string page;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // The swap empties pending_, so a text is built once, and it keeps the lock short:
        // BuildPage runs after the release.
        page.swap(pending_);
    }
    // A reply has to wait while a text is pending. Its change is not lost, because the seen count
    // stays as it was: one update builds the waiting page, a later one the answer.
    if (page.empty() && request_) {
        // The count is read before the content, so a change that arrives in between shows up as a
        // new count at the next update.
        const uint64_t changes = request_->Changes();
        if (changes != requestChangesSeen_) {
            requestChangesSeen_ = changes;
            const std::optional<TextFailure> failure = request_->Failure();
            page = failure ? FailedPageText(currentElement_, TextFailureReason(*failure)) : request_->Get();
        }
    }
    // An empty reply leaves the present page standing.
    if (!page.empty())
        BuildPage(page);
}

void TextControl::BuildPage(const std::string& page) {
    DeleteChildren();
    // Leaves 30 units of the control's width free but does not go below 100: 400 gives 370, while
    // 110 gives 100. Arrange uses the same formula, and the two should stay equal.
    const int32_t width = std::max(100, GetWidth() - 30);
    const std::string folder = GetWorkingDirectory();
    for (const std::string& line : SplitPageLines(PreparePageText(page))) {
        const PageLine parsed = ParsePageLine(line);
        Control* item = nullptr;
        bool spacer = true;
        switch (parsed.kind) {
        case PageItemKind::ElementLink: {
            const std::string text =
                ElementLinkText(parsed.hasCaption ? parsed.text : Element::GetStructureName(parsed.elementId));
            item = new ElementLink(this, 0, 0, width, text, parsed.elementId);
            // A link without text gets no gap after it, so it does not leave an extra space in the
            // column.
            spacer = !text.empty();
            break;
        }
        case PageItemKind::AddressLink:
            item = new URLLink(this, 0, 0, width, "\t" + parsed.text, parsed.address);
            break;
        case PageItemKind::Picture: {
            auto* picture = new PictureInfo(this, 0, 0, 0, 0);
            picture->LoadPagePicture(parsed.picture, folder);
            item = picture;
            break;
        }
        case PageItemKind::Rule:
            item = new HR(this, "HR", 0, 0, GetWidth(), LineHeight() / 2);
            break;
        case PageItemKind::Text:
            item = new TextInfo(this, 0, 0, width, parsed.text);
            break;
        }
        AddControl(item);
        if (spacer) {
            // The spacer goes straight into the content layout, so the tree lock is taken here.
            ScopedLock lock(GuiTreeLock);
            GetContentLayout()->AddControl(TinySpacer());
        }
    }
    Arrange(0, 0);
}

void TextControl::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    // Code that needs both locks must take them in this order, the tree before the screen, or two
    // threads could block each other.
    ScopedLock lock(GuiTreeLock);
    ScopedLock own(Screen);
    const int32_t width = std::max(100, GetWidth() - 30);
    for (Control* child : GetChildren()) {
        if (child == nullptr)
            continue;
        // The width is set before a label arranges itself, and the view places the children last,
        // when their sizes are settled.
        child->SetWidth(width);
        if (auto* label = dynamic_cast<Label*>(child))
            label->Arrange(0, 0);
    }
    SubView::Arrange(horizontalMargin, verticalMargin);
}

void TextControl::OnMouseWheel(MouseEventArgs& event) {
    // Set before the early return, so the wheel is consumed here even when there is nothing to
    // scroll.
    event.handled = true;
    Slider* bar = GetVerticalScrollbar();
    const int32_t contentHeight = GetContentLayout()->GetHeight();
    // A content height of 0 must not reach the division below.
    if (bar->IsHidden() || contentHeight <= 0 || event.wheel == 0.0)
        return;
    const float lines = (KeyState[VK_SHIFT] & 0x80) != 0 ? 1.0f : 3.0f;
    // The bar runs from 0 to 1, so the step is a share of the content: 3 lines of 16 in a content
    // of 960 give 0.05, and one line with Shift about 0.017.
    const float step = lines * static_cast<float>(LineHeight()) / static_cast<float>(contentHeight);
    const float direction = event.wheel > 0.0 ? -1.0f : 1.0f;
    const float position = std::clamp(bar->RefreshedPosition() + direction * step, 0.0f, 1.0f);
    bar->MoveTo(position);
    bar->NotifyParent();
}

// Passes the event on with this control as the sender, so the parent does not see which child
// raised it.
void TextControl::EventOccured(Control*) {
    if (parent_ != nullptr)
        parent_->EventOccured(this);
}

// Stores and restores nothing; the result only tells whether there was a node.
bool TextControl::SerializeState(bool, int32_t, TiXmlNode* node) {
    return node != nullptr;
}
