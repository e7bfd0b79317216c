// The page view of the content browser: a knowledge page, either handed over whole or the page
// of one atlas structure fetched from the remote hosts while a waiting page is shown, built
// into one item per line (text, element link, address link, picture, rule) stacked in a
// scrolling view.
//
// Threads: building, drawing and input run on the main thread. Fetched pages arrive on the
// remote client's threads in the TextReply of their request; each request has its own reply,
// so a late answer to an earlier request lands where nobody reads. The pending text is guarded
// by pendingMutex_, which is taken alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gui/SubView.h"

class TextReply;

class TextControl : public SubView {
  public:
    TextControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    // Shows the waiting page of the structure and asks the remote hosts for its page; when no
    // host can give it, the page that says why replaces the waiting page.
    virtual void ShowElementPage(int32_t id);
    // Shows a ready page; the current element becomes -1.
    virtual void SetContent(const std::string& text);

    // Builds the pending page, or the current request's reply once it has changed.
    void OnUpdate() override;
    // Every item gets the width max(100, width - 30), then the view is arranged.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    // Three lines per notch, one with Shift, upwards for a positive amount; never past either
    // end, and nothing moves while the page fits.
    void OnMouseWheel(MouseEventArgs& event) override;
    // Whatever child reported, the parent hears of the view itself.
    void EventOccured(Control* sender) override;
    // The page view keeps nothing of its own.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    // Builds a page text into items now (main thread).
    void BuildPage(const std::string& page);

    int32_t GetCurrentElement() const { return currentElement_; }
    // The last page handed over by SetContent.
    const std::string& GetHandedOverText() const { return handedOver_; }
    std::string GetPendingText();
    const std::shared_ptr<TextReply>& GetCurrentRequest() const { return request_; }

  private:
    int32_t currentElement_ = -1;
    std::string handedOver_;
    std::mutex pendingMutex_;
    std::string pending_;
    std::shared_ptr<TextReply> request_;
    uint64_t requestChangesSeen_ = 0;
};

// Opens a web address from a page: refused (logged "Refused link '…'") unless it is http or
// https with a host; otherwise handed to the opener below. Returns whether it was handed on.
bool OpenWebAddress(const std::string& address);
// What hands a checked address to the desktop; tests replace it.
std::function<int(const std::string&)>& WebAddressOpener();
