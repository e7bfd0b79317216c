/*
 * Shows the structure hierarchy under Clear, Save and Load buttons, and stores the view and the
 * expanded items in an XML file or brings them back. A button opens its file dialog
 * asynchronously; the chosen path comes back through SaveInfo or LoadInfo, which post the real
 * work to the main task queue. The posted work runs only while the form's liveness token exists.
 * Saving writes the view's state and then the tree's under one root element, and loading reads
 * them in that order after clearing the current state.
 */
#include "atlas_ui/InfoForm.h"

#include <tinyxml.h>

#include <filesystem>

#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas/HierarchyItem.h"
#include "atlas_ui/HierarchyControl.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "render/SaveDirectory.h"

namespace {

// Description and pattern pairs, each ended by a zero character, and one more at the end.
const std::string InfoFilter("Info Files (*.info)\0*.info\0All Files (*.*)\0*.*\0\0", 49);
constexpr const char* SaveCaption = "Save Notification";
constexpr const char* LoadCaption = "Load Notification";
// A deeper .info would run TinyXML's recursive parser out of stack; such a file counts as not XML.
constexpr int32_t MaxInfoNesting = 64;

// The zero position is a placeholder; the form's layouts place the button. The same picture number
// fills both picture arguments.
PictureButton* MakeButton(Control* parent, const char* name, const char* text, uint16_t picture, const char* toolTip) {
    auto* button = new PictureButton(parent, name, 0, 0, 0, 0, picture, picture, text);
    button->SetToolTip(toolTip);
    return button;
}

} // namespace

InfoForm::InfoForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : MinimalForm(parent, name, top, left, width, height), saveDialog_(this, &InfoForm::SaveInfo),
      openDialog_(this, &InfoForm::LoadInfo) {
    const std::string folder = GetSaveDirectory();
    for (FileDialog* dialog : {&saveDialog_, &openDialog_}) {
        dialog->SetFilter(InfoFilter);
        dialog->SetInitialDirectory(folder);
    }
    saveDialog_.SetTitle("Save Info Panel As...");
    openDialog_.SetTitle("Open Info Panel File...");
    SetText("Info");

    tree_ = new HierarchyControl(this, "InfoList", 0, 0, width - 20, height - 20);
    clearButton_ = MakeButton(this, "ButtonClear", "Clear", 175, "Clears all enabled items in the hierarchy.");
    saveButton_ = MakeButton(this, "SaveButton", "Save", 173, "Saves the current info panel for later.");
    loadButton_ = MakeButton(this, "ButtonLoad", "Load", 174, "Loads the current info panel from a file.");
    // Area 0 reads the hierarchy files but chooses no root, so RevealStructure does nothing until
    // an area is loaded.
    tree_->LoadHierarchy(0);

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({clearButton_, QuadSpacer(), saveButton_, DefaultSpacer(), loadButton_});
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(buttons);
    contentLayout_->AddControl(DefaultSpacer());
    // The tree stretches both ways, so it takes up the room left under the buttons.
    contentLayout_->AddLayout(
        new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, static_cast<Control*>(tree_)));
    contentLayout_->AttachItems();
    Arrange(10, 10);

    SetAutoHide(MinimalForm::EdgeRight, false);
    SetMovable(false, false);
    // The hook holds a bare pointer to this form, so the destructor has to clear it. It is set
    // last, when the tree exists.
    GetAtlasHooks().revealStructure = [this](int32_t id) { RevealStructure(id); };
}

InfoForm::~InfoForm() {
    // Tasks already posted fail to lock the token after this and leave the form alone.
    alive_.reset();
    GetAtlasHooks().revealStructure = nullptr;
}

// Enables Save and Load again once their dialogs are no longer busy; EventOccured only disables
// them. One edge can be resized at any time, the other three only while the form floats.
void InfoForm::OnUpdate() {
    saveDialog_.IsBusy() ? saveButton_->Disable() : saveButton_->Enable();
    openDialog_.IsBusy() ? loadButton_->Disable() : loadButton_->Enable();
    SetText(infoTitle_.empty() ? std::string("Info") : "Info - " + infoTitle_);
    const bool floating = IsFloating();
    SetResizable(true, floating, floating, floating);
    MinimalForm::OnUpdate();
}

void InfoForm::EventOccured(Control* sender) {
    if (sender == clearButton_) {
        Element::ResetAll();
    } else if (sender == saveButton_) {
        Log("Info Save Button Hit");
        if (!saveDialog_.IsBusy()) {
            FileDialog::ShowSaveAsync(&saveDialog_, nullptr);
            // Disabled at once instead of at the next OnUpdate. The busy test above still guards
            // against a second dialog.
            saveButton_->Disable();
        }
    } else if (sender == loadButton_) {
        Log("Info Load Button Hit");
        if (!openDialog_.IsBusy()) {
            FileDialog::ShowOpenAsync(&openDialog_, nullptr);
            loadButton_->Disable();
        }
    } else {
        MinimalForm::EventOccured(sender);
    }
}

void InfoForm::RevealStructure(int32_t structureId) {
    HierarchyItem* root = tree_->GetCurrentRoot();
    if (root == nullptr)
        return;
    // ExpandTo changes only the tree's items; the rows show it after RebuildRows.
    root->ExpandTo(structureId);
    tree_->RebuildRows();
}

// The path stays as it is only when its first ".info" is also its end: "a.info" has it at 1, and 1
// + 5 equals the length 6. "a" becomes "a.info". The match is case-sensitive, so "a.INFO" gets the
// ending too.
std::string InfoForm::WithInfoExtension(const std::string& path) {
    const size_t at = path.find(".info");
    if (at == std::string::npos || at + 5 < path.size())
        return path + ".info";
    return path;
}

// The task holds the token weakly and its own copy of the path. It touches the form only if the
// token can still be locked.
void InfoForm::SaveInfo(std::string path) {
    std::weak_ptr<int> alive = alive_;
    MainTaskQueue().Post([this, alive, path] {
        if (alive.lock())
            SaveInfoNow(path);
    });
}

void InfoForm::LoadInfo(std::string path) {
    std::weak_ptr<int> alive = alive_;
    MainTaskQueue().Post([this, alive, path] {
        if (alive.lock())
            LoadInfoNow(path);
    });
}

void InfoForm::SaveInfoNow(std::string path) {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return;
    Log("Saving: " + path);
    std::error_code ignored;
    const std::string folder = GetDirectoryPart(path);
    // An error here is ignored, since a folder that could not be made shows up when the file is
    // written.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    path = WithInfoExtension(path);

    TiXmlDocument document;
    // The document owns every node linked into it, so the early returns below free the whole tree.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Document");
    int64_t now = 0;
    root->SetAttribute("CreationDateTime", FormatTime("%Y%m%d %H%M%S", GetCurrentTime64(now)).c_str());
    root->SetAttribute("CreationUserName", QueryUserName().c_str());
    root->SetAttribute("CreationHostName", QueryHostName().c_str());
    document.LinkEndChild(root);
    // If the view or the tree fails, the method returns before the file is touched, so an earlier
    // save stays as it was.
    if (!view->SerializeState(true, 0, root)) {
        ShowMessage("Your work has failed to save (1).  Contact your system administrator.", SaveCaption);
        return;
    }
    if (!tree_->SerializeState(true, 0, root)) {
        ShowMessage("Your work has failed to save (2).  Contact your system administrator.", SaveCaption);
        return;
    }
    // The text is completed in memory first, then handed over in one piece to replace the file.
    TiXmlPrinter printer;
    document.Accept(&printer);
    if (SaveFileReplacing(path, printer.Str()))
        ShowMessage("Your work has been saved. (" + path + ")", SaveCaption);
    else
        ShowMessage("Your file has failed to save (3).  Contact your system administrator.", SaveCaption);
}

void InfoForm::LoadInfoNow(std::string path) {
    DataSynk* view = AtlasView;
    if (view == nullptr || tree_ == nullptr)
        return;
    Log("Loading: " + path);
    // Tested before anything is cleared, so a missing or empty file leaves the current state
    // alone. The number in each message tells which step failed.
    if (!FileExists(path) || GetFileLength(path) <= 0) {
        ShowMessage("Your work failed to open (1).  Please try again later.  If the problem persists, please "
                    "contact your system administrator.",
                    LoadCaption);
        return;
    }
    // Clears by way of the button, as a user's click would. A failure after this point leaves the
    // panel cleared.
    clearButton_->PerformClick();
    const std::vector<unsigned char> bytes = ReadWholeFile(NativePath(path));
    const std::string text(bytes.begin(), bytes.end());
    TiXmlDocument document;
    // The nesting test comes first and skips the parser when it fails. Otherwise the comma
    // expression parses and then yields the error flag.
    if (!XmlNestingAtMost(text, MaxInfoNesting) || (document.Parse(text.c_str()), document.Error())) {
        ShowMessage("Your file failed to open (2).  Please try again later.  If the problem persists, please "
                    "contact your system administrator.",
                    LoadCaption);
        return;
    }
    // Has to come before the view is restored, because it turns structures off. It also collapses
    // the tree, so items expanded earlier do not mix with the saved ones.
    tree_->Reset();
    TiXmlElement* root = document.FirstChildElement("Document");
    if (root == nullptr || !view->SerializeState(false, 0, root)) {
        ShowMessage("Your work failed to load (3).  Please try again later.  If the problem persists, please "
                    "contact your system administrator.",
                    LoadCaption);
        return;
    }
    // Counted once the view has restored its state, and even if the tree's part then fails.
    VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
    if (!tree_->SerializeState(false, 0, root)) {
        ShowMessage("Your work failed to load (4).  Please try again later.  If the problem persists, please "
                    "contact your system administrator.",
                    LoadCaption);
        return;
    }
    ShowMessage("Your work was loaded successfully. (" + path + ")", LoadCaption);
}
