// ScreenshotForm: series of screenshots into a chosen folder, either every slice of the atlas's
// current body area from the highest down, or a full turn of the 3-D view in 6-degree steps.
// Main thread, except OnFolderChosen (the folder browser's worker), which posts its control
// changes to the main task queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/Form.h"

class Button;
class FolderDialog;
class Label;
class TextBox;
class ToggleButton;

class ScreenshotForm : public Form {
  public:
    // One frame drawn and swapped; the callable runs on the back buffer before the swap.
    using RedrawFunction = std::function<void(std::function<void()> beforeSwap)>;

    ScreenshotForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                   RedrawFunction redraw);
    ~ScreenshotForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // The folder browser's callback (its worker): the chosen folder fills the text box.
    void OnFolderChosen(std::string path);

    // Deletes the system's own shots directly in the folder ("Screen " + 8 digits + " " +
    // 6 digits + " " + at least 5 digits + ".jpg"); other files stay.
    static void DeleteOldShots(const std::string& folder);
    // The folder text's default: $HOME/Korvane, or the program folder's Korvane without HOME.
    static std::string DefaultFolder();
    void SaveSliceSeries();
    void SaveRotationSeries();

    TextBox* FolderBox() const { return folderBox_; }
    Button* BrowseButton() const { return browseButton_; }
    ToggleButton* Toggle2D() const { return toggle2D_; }
    ToggleButton* Toggle3D() const { return toggle3D_; }
    Button* SeriesButton() const { return seriesButton_; }
    Button* MovieButton() const { return movieButton_; }
    FolderDialog* Dialog() const { return dialog_.get(); }
    bool Is2D() const { return show2D_; }
    bool Is3D() const { return show3D_; }

  private:
    // One shot in the frame's back buffer; counts it and its failure.
    void Shoot(const std::string& folder);
    // The message for shots that were not written, then the counts reset.
    void ReportFailures(const std::string& folder);

    RedrawFunction redraw_;
    std::unique_ptr<FolderDialog> dialog_;
    // Lets posted tasks see that the form is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool show2D_ = false;
    bool show3D_ = false;
    int32_t shots_ = 0;
    int32_t failedShots_ = 0;
    Label* label_ = nullptr;
    TextBox* folderBox_ = nullptr;
    Button* browseButton_ = nullptr;
    ToggleButton* toggle2D_ = nullptr;
    ToggleButton* toggle3D_ = nullptr;
    Button* seriesButton_ = nullptr;
    Button* movieButton_ = nullptr;
};
