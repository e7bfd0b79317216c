/*
 * Lays out a clip preview beside its settings panel and controls when the window may stay open.
 * The preview is created first because the panel's Populate takes it. The panel's rows in turn
 * decide the preview's size.
 */
#include "volume_tools/ClipPlaneForm.h"

#include <algorithm>

#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "render/Shader.h"
#include "volume_tools/ClipPlaneSettings.h"
#include "volume_tools/ClipPreview.h"

ClipPlaneForm::ClipPlaneForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    SetText("Clip Planes");
    preview_ = new ClipPreview(this, "ClipPreview", 0, 0, 100, 100);
    settings_ = new ClipPlaneSettings(this, 0, 0);
    settings_->Populate(preview_);
    // Read after Populate, since the panel's height is 0 until its rows exist. It makes the
    // preview square, and the panel gets the remaining width but at least PanelWidth.
    const int32_t side = settings_->GetHeight();
    preview_->SetWidth(side);
    preview_->SetHeight(side);
    settings_->SetWidth(std::max(width - side, ClipPlaneSettings::PanelWidth));
    settings_->Arrange(0, 0);

    auto* row = new HorizontalLayout();
    row->AddControl(preview_);
    row->AddControl(DefaultSpacer());
    row->AddLayout(new StretchLayout(StretchLayout::Horizontally, settings_));
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, row));
    contentLayout_->AttachItems();
    SetResizable(true, true, true, true);
    Arrange(10, 10);
}

ClipPlaneForm::~ClipPlaneForm() = default;

void ClipPlaneForm::OnUpdate() {
    Form::OnUpdate();
    // Tested on every update, so the form also closes when shaders are switched off while it is
    // open.
    if (!ShadersEnabled && !IsHidden())
        Hide();
}

void ClipPlaneForm::EventOccured(Control* sender) {
    if (sender == settings_)
        return;
    Form::EventOccured(sender);
}
