// DrawToolsForm: "Draw Tools", the free-hand drawing's line width, colour, on/off and eraser
// switches, erasing the cursor slice's strokes, and saving and loading .draw files locally and
// on the remote service hosts.
//
// Threads: SaveDraw and LoadDraw run on the file dialogs' worker. Every change of the title,
// the drawings and the atlas is a task posted to the main thread; the worker waits for the
// save's task (giving up once its dialog stop is set, so shutdown never waits on an ended
// loop) and does the network transfer itself with that stop as its stop query.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/Form.h"
#include "gui/GuiTheme.h"

class ColorExample;
struct DrawSettings;
class FileDialog;
class Label;
class PictureButton;
class PictureToggleButton;
class Slider;

class DrawToolsForm : public Form {
  public:
    static constexpr const char* SaveCaption = "Save Notification";
    static constexpr const char* LoadCaption = "Load Notification";

    DrawToolsForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~DrawToolsForm() override;

    // While visible: the form or any of its children.
    bool Contains(const MouseEventArgs& event) override;
    void DispatchMouse(MouseEventArgs& event) override;
    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    // The dialogs' callbacks (their worker).
    void SaveDraw(std::string path);
    void LoadDraw(std::string path);
    // The colour picker's callback.
    void ColorPicked(ColorRGBA* color);

    // ".draw" appended unless the path holds ".draw" starting within its last five characters.
    static std::string WithDrawExtension(const std::string& path);

    Slider* WidthSlider() const { return widthSlider_; }
    ColorExample* Swatch() const { return swatch_; }
    PictureToggleButton* EnableButton() const { return enableButton_; }
    PictureToggleButton* EraseButton() const { return eraseButton_; }
    PictureButton* NewButton() const { return newButton_; }
    PictureButton* SaveButton() const { return saveButton_; }
    PictureButton* LoadButton() const { return loadButton_; }
    FileDialog& GetSaveDialog() const { return *saveDialog_; }
    FileDialog& GetOpenDialog() const { return *openDialog_; }
    float GetLineWidth() const { return lineWidth_; }

  private:
    // Runs the task on the main thread and waits for it; false when the dialog's stop ended
    // the wait first (the task then does nothing).
    bool RunOnMainThread(std::function<void()> task);

    float lineWidth_ = 3.0f;
    Label* widthLabel_ = nullptr;
    Slider* widthSlider_ = nullptr;
    Label* colorLabel_ = nullptr;
    ColorExample* swatch_ = nullptr;
    PictureToggleButton* enableButton_ = nullptr;
    PictureToggleButton* eraseButton_ = nullptr;
    PictureButton* newButton_ = nullptr;
    PictureButton* saveButton_ = nullptr;
    PictureButton* loadButton_ = nullptr;
    std::unique_ptr<FileDialog> openDialog_;
    std::unique_ptr<FileDialog> saveDialog_;
    // Lets posted tasks see that the form is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(1);
    // The settings the toggles are bound to, kept alive while they are.
    std::shared_ptr<DrawSettings> boundSettings_;
};
