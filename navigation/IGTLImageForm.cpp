/*
 * Connects the session's image callbacks to a list of rows. The session gets static functions with
 * the page as context; ImageCallback casts it back and AddImage builds the row. Rows hand their
 * loader threads to the page, which joins them before the list is released.
 */
#include "navigation/IGTLImageForm.h"

#include "gui/SubView.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"

IGTLImageForm::IGTLImageForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Panel(parent, name, top, left, width, height) {
    const PageHeadingList parts = AddHeadingAndList(this, "LabelImages", "Images", "ListImages");
    heading_ = parts.heading;
    list_ = parts.list;
    // Records can arrive from the session thread at once: the list they fill exists first.
    InstallSessionCallback(&IGTLInterface::SetImageMetaCallback, this, &IGTLImageForm::ImageMetaCallback);
    InstallSessionCallback(&IGTLInterface::SetImageCallback, this, &IGTLImageForm::ImageCallback);
    ImagePage.store(this);
}

// The order matters: the page is unpublished and the callbacks removed so that no new work is
// directed here, then the loaders are joined, and the list goes last because they were started
// with its rows' state.
IGTLImageForm::~IGTLImageForm() {
    ForgetPage(ImagePage, this);
    ClearSessionCallback(&IGTLInterface::SetImageMetaCallback);
    ClearSessionCallback(&IGTLInterface::SetImageCallback);
    workers_.JoinAll();
    ReleasePageList(this, list_);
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
    // The row copies Meta while image is still valid; the move follows. The row joins the list
    // once it has its image.
    auto* row = new IGTLImageListItem(list_, "IGTLImageListItem", 0, 0, 0, 0, image->Meta);
    row->SetImage(std::move(image));
    list_->AddControl(row);
}

void IGTLImageForm::Clear() {
    if (list_)
        list_->DeleteChildren();
}
