/*
 * Builds the controls common to volume rows and offers helpers for placing them and for confirming
 * a removal. The constructor makes the controls without laying them out; LayOutRow then sets them
 * beside the buttons and labels it is given, so it has to run after those exist. AskRemoval puts
 * the question and acts later, in the callback that brings the answer.
 */
#include "volume_tools/VolumeTextureInfo.h"

#include "gui/ArrowButtons.h"
#include "gui/AutoLayout.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"

// The kind lands in mid-sentence, so it should be a bare noun: "volume" gives "remove this volume
// from memory?".
std::string RemovalQuestion(const std::string& kind) {
    return "Are you sure you would like to remove this " + kind +
           " from memory?  This will not permanently delete the data from your hard disk or drive.  You can "
           "reload it again if you would like.";
}

VolumeTextureInfo::VolumeTextureInfo(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                     int32_t height)
    : Panel(parent, name, top, left, width, height) {
    moveUp_ = new UpButton(this, "MoveUp", 0, 0, 16, 16);
    moveDown_ = new DownButton(this, "MoveDown", 0, 0, 16, 16);
    visible_ = new ToggleButton(this, "ButtonVisible", 0, 0, "Visible");
    // Bound inverted: the toggle is down while hidden_ is false.
    visible_->BindValue(&hidden_, true);
    delete_ = new Button(this, "ButtonDelete", 0, 0, "Delete");
    colorPreview_ = new ColorExample(this, "ColorPreview", 0, 0, 32, 32, ColorRGBA{}, "");
    SetBorderColor(ColorRGBA{0, 0, 255, 255});
    SetDrawBorder(false);
}

VolumeTextureInfo::~VolumeTextureInfo() {
    if (layout_)
        layout_->ReleaseItems(true);
}

void VolumeTextureInfo::LayOutRow(std::initializer_list<Control*> buttons, std::initializer_list<Control*> labels) {
    const auto column = [](std::initializer_list<Control*> controls, Spacer* (*spacer)()) {
        auto* layout = new VerticalLayout();
        for (Control* control : controls) {
            // A spacer goes before each control but the first: moveUp_ and moveDown_ give up,
            // spacer, down. An empty list gives an empty column.
            if (control != *controls.begin())
                layout->AddControl(spacer());
            layout->AddControl(control);
        }
        return layout;
    };
    auto* row = new HorizontalLayout();
    row->AddLayout(column({moveUp_, moveDown_}, DefaultSpacer));
    row->AddControl(DoubleSpacer());
    row->AddLayout(column(buttons, DefaultSpacer));
    row->AddControl(DoubleSpacer());
    row->AddControl(colorPreview_);
    row->AddControl(DoubleSpacer());
    row->AddLayout(column(labels, TinySpacer));
    row->AddControl(DoubleSpacer());
    SetLayout(row);
    row->AttachItems();
    Arrange(horizontalMargin_, verticalMargin_);
}

void VolumeTextureInfo::AskRemoval(const std::string& kind, std::function<void()> remove,
                                   std::function<void()> forget) {
    std::weak_ptr<int> alive = alive_;
    // Each button offered sets the bit of its own number in the mask.
    ShowMessageBox((1 << MessageBoxYes) | (1 << MessageBoxCancel), RemovalQuestion(kind), nullptr, RemovalCaption,
                   [remove = std::move(remove), forget = std::move(forget), alive](int32_t button) {
                       if (button != MessageBoxYes)
                           return;
                       // Runs even when the row is gone, so remove must not depend on the row. The
                       // token is tested afterwards because the removal itself may destroy the
                       // row; work that needs the row belongs in forget.
                       remove();
                       if (alive.lock())
                           forget();
                   });
}
