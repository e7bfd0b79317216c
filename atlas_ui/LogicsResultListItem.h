// LogicsResultListItem: one applying rule on the Results tab. The row shows the side that
// follows (the resolution, or for EQUALS the side that was not met) as a clause tree; a click
// opens the popup "HiddenView" at the pointer with the side that was met. Main thread.
//
// Ownership: the row owns its shown view (a child) and its popup (a root child, destroyed with
// DestroyControl); the popup's content owns the hidden view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atlas_ui/Logic.h"
#include "gui/Panel.h"

class PopupForm;
class SubView;

class LogicsResultListItem : public Panel {
  public:
    // Lines listed per side at most.
    static constexpr int32_t MaxLines = 1000;

    LogicsResultListItem(Control* view, const std::string& name, const LogicResult& result);
    ~LogicsResultListItem() override;

    // An unhandled click opens the popup.
    void OnLeftClick(MouseEventArgs& event) override;
    // The shown view opens the popup; other senders go to the parent.
    void EventOccured(Control* sender) override;
    // Statement view's width plus the resolution view's.
    int32_t GetWidth() override;
    int32_t GetFixedWidth() override;

    // The popup at the current mouse position, shown and in front.
    void OpenPopup();

    SubView* GetStatementView() const { return statementView_; }
    SubView* GetResolutionView() const { return resolutionView_; }
    SubView* GetShownView() const { return shownView_; }
    SubView* GetHiddenView() const { return hiddenView_; }
    PopupForm* GetPopup() const { return popup_; }

  private:
    // A view listing the clause at depth 0, sized to its lines.
    SubView* MakeSideView(const std::string& name, const std::shared_ptr<Clause>& clause);

    ClauseType type_ = ectNone;
    bool leftHeld_ = false;
    bool rightHeld_ = false;
    std::shared_ptr<Logic> statement_;
    SubView* statementView_ = nullptr;
    SubView* resolutionView_ = nullptr;
    SubView* shownView_ = nullptr;
    SubView* hiddenView_ = nullptr;
    PopupForm* popup_ = nullptr;
};
