/*
 * Shows the connection state in a short form or, after a shift-click, as a detailed report.
 * OnUpdate refills the labels from the server client and the capture device on every pass, then
 * fits the form to the new text. The capture label belongs to the layout only if a device existed
 * at construction, and the destructor depends on that choice.
 */
#include "app/VuzodaRadForm.h"

#include "app/Globals.h"
#include "foundation/Locks.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/WindowConfig.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "remote/ServerInterface.h"
#include "remote/SystemReport.h"

namespace {

// The last package number looked for; the search runs from B1 to B10.
constexpr int32_t PackageCount = 10;

// The cast makes the argument's type match %ld, as a variable argument list requires.
std::string Number(int64_t value) {
    return FormatString("%ld", static_cast<long>(value));
}

} // namespace

VuzodaRadForm::VuzodaRadForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    // Leaves a margin on both sides: a width of 300 with margins of 10 gives labels of 280.
    const int32_t labelWidth = width - 2 * GetHorizontalMargin();
    statusLabel_ = new Label(this, "MMStatus", 0, 0, labelWidth, "Status: NOT CONNECTED", LabelAlignLeft);
    runnerLabel_ = new Label(this, "RunnerStatus", 0, 0, labelWidth, "", LabelAlignLeft);
    captureLabel_ = new Label(this, "CaptureStatus", 0, 0, labelWidth, "", LabelAlignLeft);
    SetText("Network");
    auto* content = new VerticalLayout();
    content->AddControls({statusLabel_, DefaultSpacer(), runnerLabel_});
    // Decided once, here. A label without a place in the layout is detached from the form, but its
    // pointer stays valid because later updates and clicks still use it.
    if (CaptureDevice.load())
        content->AddControl(captureLabel_);
    else
        RemoveChild(captureLabel_);
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);
}

VuzodaRadForm::~VuzodaRadForm() {
    // Only the content layout's controls go with the Form part.
    bool inLayout = false;
    // The layout itself is searched, since the capture device may have changed since construction.
    // Deleting a label that the layout holds would free it twice.
    for (const AutoLayout::Item& item : contentLayout_->GetItems())
        inLayout = inLayout || item.item == captureLabel_;
    if (!inLayout)
        delete captureLabel_;
}

std::string VuzodaRadForm::DetailText() {
    std::string text;
    for (int32_t n = 1; n <= PackageCount; ++n) {
        // Both package kinds are tested for each number, so area 3 gets two lines when B3.zip and
        // B3.zip.tiny both exist.
        for (const char* suffix : {".zip", ".zip.tiny"}) {
            const std::string path = "Oculent/Tess/B" + std::to_string(n) + suffix;
            if (FileExists(path))
                text += Number(n) + " Last Update: " + GetFileModifiedTime(path) + "\n";
        }
    }
    text += "Local Address: " + LocalAddressText + " (" + LocalHostText + ")" + "\n";
    if (ServerInterface* client = ServerInterfaceInstance) {
        text += "Servers: " + Number(client->ServerCount()) + "\n";
        text += client->GetStatusText() + "\n";
        text += client->GetRequestLog() + "\n";
    }
    text += "Semaphores: " + Number(LiveSemaphoreCount.load()) + "\n";
    text += "Critical Sections: " + Number(LiveCriticalSectionCount.load()) + "\n";
    text += "\n" + BuildSystemReport();
    return text;
}

void VuzodaRadForm::OnUpdate() {
    // Without a client the status and runner labels keep their last text, at first "Status: NOT
    // CONNECTED".
    if (ServerInterface* client = ServerInterfaceInstance) {
        if (!detail_) {
            statusLabel_->SetText(client->AnyConnected() ? "Status: CONNECTED" : "Status: NOT CONNECTED");
            // A runner that is neither busy nor finished leaves its label unchanged.
            if (const UpdateRunner* runner = client->Runner()) {
                if (runner->Busy())
                    runnerLabel_->SetText("Downloading Updates");
                else if (runner->Finished())
                    runnerLabel_->SetText(runner->Succeeded() ? "New Updates Available" : "Update Completed");
            }
        } else {
            statusLabel_->SetText(DetailText());
        }
    }
    const CaptureDeviceBase* device = CaptureDevice.load();
    if (device && detail_)
        captureLabel_->SetText("Grabbed: " + Number(device->FramesGrabbed.load()) + "\n" +
                               "Drawn: " + Number(device->FramesDrawn.load()));
    else
        captureLabel_->SetText("");
    // The first pass measures the new text, the form is then sized from the result, and the second
    // pass places the content in the resized form. A content width of 280 with margins of 10 makes
    // the form 300 wide.
    Arrange(10, 10);
    SetWidth(contentLayout_->GetWidth() + 2 * GetHorizontalMargin());
    SetHeight(contentLayout_->GetHeight() + 2 * GetVerticalMargin() + TitleBandHeight);
    Arrange(10, 10);
}

void VuzodaRadForm::OnLeftClick(MouseEventArgs&) {
    // 0x80 is the key-down bit of a Windows key-state byte; a plain click does nothing.
    if (!KeyState || !(KeyState[VK_SHIFT] & 0x80))
        return;
    detail_ = !detail_;
    if (detail_) {
        runnerLabel_->Show();
        captureLabel_->Show();
    } else {
        runnerLabel_->Hide();
        captureLabel_->Hide();
    }
}

// A null sender is refused first, as it would otherwise equal a missing close box.
void VuzodaRadForm::EventOccured(Control* sender) {
    // The other forms' close boxes hide them; this one does the same.
    if (sender && sender == GetCloseBox())
        Hide();
}
