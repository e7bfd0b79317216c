// A two-state control that shows and toggles a bool, usually someone else's (a setting, a
// display switch), optionally read inverted. A click changes the bool, fires the change
// signal with the box, then tells the parent (EventOccured), in that order. Layouts never
// resize it.
#pragma once

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "gui/Control.h"
#include "gui/ControlLook.h"

class ClassPicture;

class CheckBox : public Control {
  public:
    using ChangeSignal = boost::signals2::signal<void(Control*)>;

    // 12 x 12, or line height + 4 square when textured (drawn with the class pictures 129
    // and 131 instead of an outline and a cross). A null flag binds the box's own state.
    CheckBox(Control* parent, const std::string& name, int32_t top, int32_t left, bool* flag, bool inverted,
             bool textured);
    ~CheckBox() override;

    // A null flag binds the own state and clears inverted.
    void BindValue(bool* flag, bool inverted);
    // The same for a flag other threads read too (a control's hidden flag).
    void BindValue(std::atomic<bool>* flag, bool inverted);
    void BindValue(std::nullptr_t, bool inverted) { BindValue(static_cast<bool*>(nullptr), inverted); }
    // The bound flag, negated when inverted.
    bool IsChecked() const { return RawFlag() != inverted_; }
    // Checked, or pressed while the left button is down over it.
    bool LooksChecked();
    virtual void SetTextColor(const ColorRGBA& color) { textColor_ = color; }
    const ColorRGBA& GetTextColor() const { return textColor_; }

    void DrawContent() override;
    // Toggles the raw flag (inverted or not), fires the signal, tells the parent.
    void OnLeftClick(MouseEventArgs& event) override;
    // As a button's: the context menu (also while disabled), and drag releases over the box
    // counting as clicks.
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // "Checked" = the raw flag as 0 or 1; a restore without the element or a readable
    // attribute leaves the state as it was.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    // Its slots get the box and run after the flag changed, before the parent is told.
    ChangeSignal& OnChange() { return changed_; }
    bool* GetFlag() const { return flag_; }
    bool IsInverted() const { return inverted_; }
    bool IsTextured() const { return textured_; }
    static const ClassPicture& CheckedPicture();
    static const ClassPicture& UncheckedPicture();

  protected:
    bool RawFlag() const { return atomicFlag_ ? atomicFlag_->load() : *flag_; }
    void SetRawFlag(bool value);

    bool ownState_ = false;
    bool* flag_ = &ownState_;
    // When set, the bound flag instead of flag_.
    std::atomic<bool>* atomicFlag_ = nullptr;
    bool inverted_ = false;
    bool textured_ = false;
    ColorRGBA textColor_;
    ChangeSignal changed_;
    // Cleared by the destructor: a slot may delete the box that raised it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
