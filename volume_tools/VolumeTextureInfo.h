// The common part of a volume list row: move up and down, the "Visible" toggle, "Delete" and a
// colour preview, in a blue-bordered panel. A row never owns its item: the derived rows hold it
// weakly, and every handler and callback locks it again, so a row or a callback that outlives
// its item does nothing.
//
// Built on the list's worker (any thread); updated, drawn and clicked on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "gui/Panel.h"

class Button;
class ColorExample;
class DownButton;
class ToggleButton;
class UpButton;

// The question "Delete" asks; the kind is "volume" or "object".
std::string RemovalQuestion(const std::string& kind);
constexpr const char* RemovalCaption = "Confirm Volume Removal";

class VolumeTextureInfo : public Panel {
  public:
    VolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                      int32_t height);
    // Deletes the controls its layout places.
    ~VolumeTextureInfo() override;

    UpButton* GetMoveUpButton() const { return moveUp_; }
    DownButton* GetMoveDownButton() const { return moveDown_; }
    ToggleButton* GetVisibleToggle() const { return visible_; }
    Button* GetDeleteButton() const { return delete_; }
    ColorExample* GetColorPreview() const { return colorPreview_; }

  protected:
    // The toggle shows the row's own copy of the item's hidden flag (down while it is false):
    // the item may go while the row stays, and a toggle bound to it would then read freed
    // memory. OnUpdate copies the flag in; a click writes it back through a locked reference.
    void ShowHiddenFlag(bool hidden) { hidden_ = hidden; }
    bool HiddenFlagOfToggle() const { return hidden_; }
    // A click on the toggle already flipped the copy; with the item gone it is put back.
    void UndoToggle() { hidden_ = !hidden_; }
    // Lays the row out: the arrows, the buttons, the colour preview and the labels in columns.
    void LayOutRow(std::initializer_list<Control*> buttons, std::initializer_list<Control*> labels);
    // Asks RemovalQuestion(kind); on Yes runs remove, then forget if the row still exists (a
    // rebuild may delete it while the question is shown).
    void AskRemoval(const std::string& kind, std::function<void()> remove, std::function<void()> forget);

    UpButton* moveUp_ = nullptr;
    DownButton* moveDown_ = nullptr;
    ToggleButton* visible_ = nullptr;
    Button* delete_ = nullptr;
    ColorExample* colorPreview_ = nullptr;
    // Reset first by the derived destructors, so that a callback finds the row gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  private:
    bool hidden_ = false;
};
