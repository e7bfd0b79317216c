// KeyForm: the small docked window beside the atlas with the sagittal and coronal keys of the
// current body area, slice stepping, the name of the highlighted structure and the toggle that
// opens the alignment tool ("KeyAlignForm"). It auto-hides at the left screen edge.
//
// The highlighted text arrives through AtlasHooks::keyFormText, on any thread and with
// ElementLock held; it is kept under the form's own text lock, which is never held while
// waiting for ElementLock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "gui/MinimalForm.h"

class KeyControlCoronal;
class KeyControlSagittal;
class Label;
class PictureButton;
class PictureToggleButton;
struct DrawSettings;

class KeyForm : public MinimalForm {
  public:
    // Fills AtlasHooks::keyFormText.
    KeyForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Clears AtlasHooks::keyFormText.
    ~KeyForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // Docks the form again to the left edge, as at construction, and re-arranges it.
    virtual void ResetDocking();

    // Any thread.
    void SetHighlightedText(const std::string& text);
    std::string GetHighlightedText();

    KeyControlSagittal* GetSagittalKey() const { return sagittalKey_; }
    KeyControlCoronal* GetCoronalKey() const { return coronalKey_; }
    PictureButton* GetUpButton() const { return upButton_; }
    PictureButton* GetDownButton() const { return downButton_; }
    PictureToggleButton* GetAlignToggle() const { return alignToggle_; }
    PictureToggleButton* GetRecenterToggle() const { return recenterToggle_; }
    Label* GetLabel() const { return label_; }

  private:
    std::mutex textLock_;
    std::string highlightedText_;
    std::string shownText_;
    KeyControlSagittal* sagittalKey_ = nullptr;
    KeyControlCoronal* coronalKey_ = nullptr;
    PictureButton* upButton_ = nullptr;
    PictureButton* downButton_ = nullptr;
    PictureToggleButton* alignToggle_ = nullptr;
    PictureToggleButton* recenterToggle_ = nullptr;
    Label* label_ = nullptr;
    // The record the recentre toggle points into, kept alive until the next binding.
    std::shared_ptr<DrawSettings> bound_;
};
