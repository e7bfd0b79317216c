// ShaderEditorForm: reads and changes the GLSL texts of the shader manager's entries while the
// program runs, and recompiles every program. Main thread only (compiling needs the main
// context, current during event handling).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/Form.h"
#include "render/ShaderManager.h"

class Button;
class DropDownBox;
class Slider;
class TextBox;
class ToggleButton;

class ShaderEditorForm : public Form {
  public:
    ShaderEditorForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                     int32_t height);
    ~ShaderEditorForm() override;

    void EventOccured(Control* sender) override;
    // Refills the list when the registry's change count moved since the last pass.
    void OnUpdate() override;

    ToggleButton* FragmentToggle() const { return fragmentToggle_; }
    ToggleButton* VertexToggle() const { return vertexToggle_; }
    DropDownBox* ShaderList() const { return shaderList_; }
    TextBox* Editor() const { return editor_; }
    Button* ApplyButton() const { return applyButton_; }
    const std::shared_ptr<ShaderInfo>& CurrentEntry() const { return current_; }

  private:
    // The current entry's fragment text with "Frag" on, else its vertex text with "Vert" on.
    void ShowSource();
    void Apply();

    bool fragmentOn_ = true;
    bool vertexOn_ = false;
    ToggleButton* fragmentToggle_ = nullptr;
    ToggleButton* vertexToggle_ = nullptr;
    DropDownBox* shaderList_ = nullptr;
    TextBox* editor_ = nullptr;
    Slider* verticalScrollbar_ = nullptr;
    Slider* horizontalScrollbar_ = nullptr;
    Button* applyButton_ = nullptr;
    std::shared_ptr<ShaderInfo> current_;
    // Unset until the first pass, which therefore always fills the list.
    std::optional<int32_t> lastChangeCount_;
};
