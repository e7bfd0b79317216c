// LoadFileForm: the modal picker "Select a File to Load" over the user's save folder. It lists
// every file there (sub-folders included) with the offered extension by its bare name, sorted,
// narrowed by a filter box; a click on a row hands "<row><extension>" to the caller's callback
// and hides the form. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/Form.h"

class Button;
class ListBox;
class Slider;
class TextBox;

class LoadFileForm : public Form {
  public:
    using Callback = std::function<void(void* userValue, const std::string& name)>;

    LoadFileForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LoadFileForm() override;

    // Sets what a pick reports and shows the form. The pending listing is "<count>\" followed
    // by count names, each ended by "\"; its names join the folder's at the next update.
    void Offer(void* userValue, Callback callback, const std::string& extension, const std::string& pendingListing);

    // Modal: every point is the form's while it is visible.
    bool Contains(const MouseEventArgs& event) override;
    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    // "Oculent/Tess/<user folder>/", relative to the program folder (the working directory).
    static std::string SaveFolder();

    TextBox* FilterBox() const { return filterBox_; }
    Button* ResetButton() const { return resetButton_; }
    ListBox* FileListBox() const { return fileList_; }
    Slider* ScrollBar() const { return scrollBar_; }
    Button* CancelButton() const { return cancelButton_; }
    bool IsListed() const { return listed_; }

  private:
    // Replaces the list with the listing's names; false when its count is no number.
    bool TakePendingListing(const std::string& listing);
    void ListSaveFolder();

    TextBox* filterBox_ = nullptr;
    Button* resetButton_ = nullptr;
    ListBox* fileList_ = nullptr;
    Slider* scrollBar_ = nullptr;
    Button* cancelButton_ = nullptr;
    bool listed_ = false;
    void* userValue_ = nullptr;
    Callback callback_;
    std::string pendingListing_;
    // Dot included; empty offers only files without an extension.
    std::string extension_;
};
