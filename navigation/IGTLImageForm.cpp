#include "navigation/IGTLImageForm.h"

#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;

} // namespace

IGTLImageForm::IGTLImageForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Panel(parent, name, top, left, width, height) {
    if (const auto session = GetIGTLInterface()) {
        session->SetImageMetaCallback(this, &IGTLImageForm::ImageMetaCallback);
        session->SetImageCallback(this, &IGTLImageForm::ImageCallback);
    }
    heading_ = new Label(this, "LabelImages", 0, 0, 100, "Images", LabelAlignRight);
    list_ = new SubView(this, "ListImages", 0, 0, 300, 200, false, 0, 0);

    auto* headingRow = new HorizontalLayout();
    headingRow->AddControl(heading_);
    headingRow->AddControl(DefaultSpacer());
    auto* page = new VerticalLayout();
    page->AddLayout(new StretchLayout(StretchWidth, headingRow));
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, list_));
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ArrangeDefault();
    ImagePage.store(this);
}

IGTLImageForm::~IGTLImageForm() {
    IGTLImageForm* self = this;
    ImagePage.compare_exchange_strong(self, nullptr);
    // No callback runs once these return (they take the session's callback lock).
    if (const auto session = FindIGTLInterface()) {
        session->SetImageMetaCallback(nullptr, nullptr);
        session->SetImageCallback(nullptr, nullptr);
    }
    workers_.JoinAll();
    list_->DeleteChildren();
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLImageForm::ImageCallback(void* context, std::shared_ptr<NavigationImage> image) {
    if (context)
        static_cast<IGTLImageForm*>(context)->AddImage(std::move(image));
}

void IGTLImageForm::ImageMetaCallback(void*, std::vector<NavigationImageMeta>) {
    // The session asks for every listed image itself; each arriving image adds its row.
}

void IGTLImageForm::AddImage(std::shared_ptr<NavigationImage> image) {
    if (!image)
        return;
    auto* row = new IGTLImageListItem(list_, "IGTLImageListItem", 0, 0, 0, 0, image->Meta);
    row->SetImage(std::move(image));
    list_->AddControl(row);
}

void IGTLImageForm::Clear() {
    if (list_)
        list_->DeleteChildren();
}
