/*
 * Lets the user pick one saved file by name and reports the pick to whoever opened the form. Offer
 * only records the request and shows the form; OnUpdate then fills the list, from the pending
 * listing if there is one and then from the save folder, and applies the filter text. A click on a
 * row reaches EventOccured, which runs the callback and hides the form.
 */
#include "app/LoadFileForm.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/FileList.h"
#include "foundation/Paths.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/Layouts.h"
#include "gui/ListBox.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"

LoadFileForm::LoadFileForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    filterBox_ = new TextBox(this, "Filter", 0, 0, 100, false, false, 0);
    filterBox_->SetToolTip("Filter the files by this set of characters.");
    resetButton_ = new Button(this, "Reset", 0, 0, "Reset");
    resetButton_->SetToolTip("Reset the filter.");
    fileList_ = new ListBox(this, "FileListBox", 0, 0, 100, 100);
    fileList_->SetToolTip("Click on a file to load it.");
    scrollBar_ = new Slider(this, "Scrollbar", 0, 0, 16, 100, false);
    scrollBar_->SetPosition(0.0f);
    cancelButton_ = new Button(this, "Cancel", 0, 0, "Cancel");
    cancelButton_->SetToolTip("Cancels loading a file.");
    fileList_->SetScrollSlider(scrollBar_);
    SetText("Select a File to Load");

    // Each row and the column take the fixed items' sizes from the end first, so the stretched
    // filter box and list fill only what is left and Reset, the scroll bar and Cancel stay
    // inside the form.
    auto* filterRow = new HorizontalLayout();
    filterRow->SetAlignToEnd(true);
    filterRow->AddLayout(new StretchLayout(StretchLayout::Horizontally, filterBox_));
    filterRow->AddControls({DefaultSpacer(), resetButton_});
    auto* listRow = new HorizontalLayout();
    listRow->SetAlignToEnd(true);
    listRow->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, fileList_));
    listRow->AddLayout(new StretchLayout(StretchLayout::Vertically, scrollBar_));
    auto* upper = new VerticalLayout();
    upper->AddLayout(new StretchLayout(StretchLayout::Horizontally, filterRow));
    upper->AddControl(DefaultSpacer());
    upper->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, listRow));
    auto* cancelRow = new AlignLayout(AlignLayout::Right, nullptr);
    cancelRow->AddControl(cancelButton_);
    auto* content = new VerticalLayout();
    content->SetAlignToEnd(true);
    content->AddLayout(upper);
    content->AddLayout(cancelRow);
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);
    SetResizable(true, true, true, true);
    fileList_->SetFilter("");
}

// The controls go with the content layout in the Form part.
LoadFileForm::~LoadFileForm() = default;

// Nothing is listed here; the next OnUpdate does that. The user value is kept as a plain pointer
// and handed back unchanged, so what it points to must outlive the pick. A later call replaces the
// whole request.
void LoadFileForm::Offer(void* userValue, Callback callback, const std::string& extension,
                         const std::string& pendingListing) {
    userValue_ = userValue;
    callback_ = std::move(callback);
    extension_ = extension;
    pendingListing_ = pendingListing;
    Show();
}

bool LoadFileForm::Contains(const MouseEventArgs&) {
    return !IsHidden();
}

std::string LoadFileForm::SaveFolder() {
    return "Oculent/Tess/" + UserFolderName + "/";
}

// The text "2\a\b\" gives the count 2 and the rows a and b. Text that does not start with a number
// returns false before the list is cleared, so the old rows stay; a number without any separator
// leaves an empty list.
bool LoadFileForm::TakePendingListing(const std::string& listing) {
    const size_t first = listing.find('\\');
    const std::string countText = listing.substr(0, first);
    errno = 0;
    char* end = nullptr;
    // One 64-bit count (saturated when longer): the loop below ends with the text anyway.
    const long long count = std::strtoll(countText.c_str(), &end, 10);
    if (end == countText.c_str())
        return false;
    fileList_->Clear();
    if (first == std::string::npos)
        return true;
    size_t at = first + 1;
    for (long long i = 0; i < count && at < listing.size(); ++i) {
        // A last name without its closing separator runs to the end of the text and is still
        // added.
        const size_t next = listing.find('\\', at);
        const std::string entry = listing.substr(at, next == std::string::npos ? std::string::npos : next - at);
        fileList_->AddUniqueItem(DropDownItem(entry, entry));
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    return true;
}

// Adds to what the list already holds, so names from a pending listing stay and are sorted
// together with the folder's.
void LoadFileForm::ListSaveFolder() {
    FileList files;
    files.Scan(SaveFolder(), true, "");
    for (size_t i = 0; i < files.Files.size(); ++i) {
        // The name's own extension: a dot in a folder's name is not one.
        const std::string fileName = GetFileName(files.GetFileName(static_cast<int32_t>(i)));
        // The size test keeps the unsigned subtraction below from wrapping around.
        if (GetExtension(fileName) != extension_ || fileName.size() < extension_.size())
            continue;
        // With the extension ".xml", "plan.xml" has 8 characters, and 8 - 4 leaves "plan".
        const std::string bare = fileName.substr(0, fileName.size() - extension_.size());
        fileList_->AddUniqueItem(DropDownItem(bare, bare));
    }
    fileList_->SortByText();
    // A filtered list shows the new order only once its filter is applied again.
    if (const std::string filter = fileList_->GetFilter(); !filter.empty()) {
        fileList_->SetFilter("");
        fileList_->SetFilter(filter);
    }
}

void LoadFileForm::OnUpdate() {
    if (!pendingListing_.empty()) {
        std::string listing;
        // The swap empties the member, so each offered listing is taken once.
        listing.swap(pendingListing_);
        TakePendingListing(listing);
        // Taking the listing clears the list, so the folder has to be scanned again to add its
        // names.
        listed_ = false;
    }
    if (!listed_) {
        listed_ = true;
        ListSaveFolder();
    }
    // The filter is read at every update, which is why Reset needs to do no more than empty the
    // box.
    if (filterBox_ && fileList_)
        fileList_->SetFilter(filterBox_->GetText());
}

void LoadFileForm::EventOccured(Control* sender) {
    if (!sender)
        return;
    if (sender == resetButton_) {
        filterBox_->SetText("");
    } else if (sender == fileList_) {
        // The rows show bare names, so the extension that ListSaveFolder cut off is put back here.
        const std::string name = fileList_->GetSelectedText() + extension_;
        if (callback_)
            callback_(userValue_, name);
        Hide();
    } else if (sender == cancelButton_ || sender == GetCloseBox()) {
        Hide();
    }
}
