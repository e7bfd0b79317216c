/*
 * Lets the user pick a shader entry, edit one of its two texts and recompile. The list's row
 * values are positions in the manager's entries; choosing a row makes that entry current, and the
 * Frag and Vert flags decide which text is shown and which is written back. Typed text reaches the
 * entry only through Apply, which stores it before compiling. OnUpdate keeps the rows in step with
 * the registry.
 */
#include "app/ShaderEditorForm.h"

#include "app/ConfigForm.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/DropDownBox.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "render/AtlasViewLink.h"
#include "render/DrawSettings.h"
#include "render/Shader.h"

namespace {

// Sources line up in columns only in the fixed-width font.
class SourceBox : public TextBox {
  public:
    SourceBox(Control* parent, const std::string& name) : TextBox(parent, name, 0, 0, 200, true, false, 0) {
        // Without a fixed-width font the one chosen by TextBox stays.
        if (FixedFont)
            font_ = FixedFont;
        SetHeight(200);
    }
};

} // namespace

ShaderEditorForm::ShaderEditorForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    // Each toggle is bound to a member of this form by address, so the flag has to outlive the
    // toggle. EventOccured reads the flags as the toggles leave them.
    fragmentToggle_ = new ToggleButton(this, "FragmentToggle", 0, 0, "Frag");
    fragmentToggle_->BindValue(&fragmentOn_, false);
    vertexToggle_ = new ToggleButton(this, "VertexToggle", 0, 0, "Vert");
    vertexToggle_->BindValue(&vertexOn_, false);
    shaderList_ = new DropDownBox(this, "ShaderDropdown", 0, 0, 200);
    editor_ = new SourceBox(this, "EditorTextbox");
    verticalScrollbar_ = new Slider(this, "VerticalScrollbar", 0, 0, 16, 100, false);
    horizontalScrollbar_ = new Slider(this, "HorizontalScrollbar", 0, 0, 100, 16, true);
    editor_->SetScrollSliders(verticalScrollbar_, horizontalScrollbar_);
    applyButton_ = new Button(this, "ApplyButton", 0, 0, "Apply");

    auto* buttonRow = new HorizontalLayout();
    buttonRow->AddControls({fragmentToggle_, vertexToggle_, shaderList_, applyButton_});
    auto* editorRow = new HorizontalLayout();
    editorRow->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, editor_));
    editorRow->AddLayout(new StretchLayout(StretchLayout::Vertically, verticalScrollbar_));
    // The scroll bar takes its width from the right end and the text box fills what is left;
    // stretched from the left, the box would take the whole row and push the bar out of the form.
    editorRow->SetAlignToEnd(true);
    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchLayout::Horizontally, buttonRow));
    content->AddControl(DefaultSpacer());
    // Likewise the horizontal scroll bar takes its height from the bottom and the editor row fills
    // what is left above it.
    auto* editorColumn = new VerticalLayout();
    editorColumn->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, editorRow));
    editorColumn->AddLayout(new StretchLayout(StretchLayout::Horizontally, horizontalScrollbar_));
    editorColumn->SetAlignToEnd(true);
    content->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, editorColumn));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);
}

// The controls go with the content layout in the Form part.
ShaderEditorForm::~ShaderEditorForm() {
    // Drops just this form's share of the entry; it lives on while the manager or another owner
    // holds it.
    current_.reset();
}

void ShaderEditorForm::OnUpdate() {
    // Comparing counts avoids rebuilding the list on every pass. If the list is missing, the count
    // is not recorded, so a later pass would still fill it.
    const int32_t count = ShaderUsersChangeCount();
    if (lastChangeCount_ == count || !shaderList_)
        return;
    lastChangeCount_ = count;
    // Clearing keeps no selection: the selected row is found again by its index value.
    const std::string selected = shaderList_->GetSelectedValue();
    shaderList_->Clear();
    if (ShaderManagerInstance) {
        for (size_t i = 0; i < ShaderManagerInstance->entries.size(); ++i) {
            // A null entry still gets a row, with an empty name, so that the row value "3" always
            // means entries[3].
            const auto& entry = ShaderManagerInstance->entries[i];
            shaderList_->AddItem(
                DropDownItem(entry ? entry->name : std::string(), FormatString("%lu", static_cast<unsigned long>(i))));
        }
    }
    if (!selected.empty())
        shaderList_->TrySelectByValue(selected);
}

// Replaces everything in the box, including typing that was not applied. It is called after each
// change of entry or toggle; with no current entry the box is left alone.
void ShaderEditorForm::ShowSource() {
    if (!current_)
        return;
    if (fragmentOn_)
        editor_->SetText(current_->fragment);
    else if (vertexOn_)
        editor_->SetText(current_->vertex);
}

// Keeps the 2D and 3D switches as they were across the compile: they are read first and written
// back last. The false used when there are no settings is never written, because the restore has
// the same null test.
void ShaderEditorForm::Apply() {
    const std::shared_ptr<AtlasViewLink> atlas = GetAtlasViewLink();
    const std::shared_ptr<DrawSettings> settings = atlas ? atlas->GetDrawSettings() : nullptr;
    const bool enabled2D = settings ? settings->Enabled2D : false;
    const bool enabled3D = settings ? settings->Enabled3D : false;
    if (current_) {
        // Has to choose in the same order as ShowSource, or the text would go into the other
        // shader stage.
        if (fragmentOn_)
            current_->fragment = editor_->GetText();
        else if (vertexOn_)
            current_->vertex = editor_->GetText();
        // CompileAll takes no argument, so the edit reaches it only through the entry stored just
        // above.
        if (ShaderManagerInstance)
            ShaderManagerInstance->CompileAll();
        // Only an entry of kind Full that has a program can report here; others fail silently in
        // this form. The shift turns the button's number into its bit in the button mask.
        if (current_->kind == ShaderManager::Full && current_->program && !current_->program->ok)
            ShowMessageBox(1 << MessageBoxOk, current_->name + "\n\n" + current_->program->infoLog, nullptr,
                           "Shader Init Error");
    }
    if (settings) {
        settings->Enabled2D = enabled2D;
        settings->Enabled3D = enabled3D;
    }
}

void ShaderEditorForm::EventOccured(Control* sender) {
    if (!sender)
        return;
    if (sender == fragmentToggle_) {
        // The other flag takes the opposite value, so exactly one is on after a click: switching
        // Frag off switches Vert on.
        vertexOn_ = !fragmentOn_;
        ShowSource();
    } else if (sender == vertexToggle_) {
        fragmentOn_ = !vertexOn_;
        ShowSource();
    } else if (sender == shaderList_) {
        // The row value is text and may be out of date, so it is parsed and checked against the
        // present count, with the sign tested before the unsigned cast. With 5 entries, "4" is
        // accepted and "5" is not. A rejected value clears the current entry but leaves the box's
        // text, and Apply then stores nothing.
        int64_t index = -1;
        const size_t count = ShaderManagerInstance ? ShaderManagerInstance->entries.size() : 0;
        if (ParseWholeInt64(shaderList_->GetSelectedValue(), index) && index >= 0 &&
            static_cast<uint64_t>(index) < count) {
            current_ = ShaderManagerInstance->entries[static_cast<size_t>(index)];
            ShowSource();
        } else {
            current_.reset();
        }
    } else if (sender == editor_) {
        // Edits stay in the box until "Apply".
    } else if (sender == applyButton_) {
        Apply();
    } else {
        // Senders not handled here go to the base form.
        Form::EventOccured(sender);
    }
}
