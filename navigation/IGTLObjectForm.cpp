/*
 * Fills a list with a row for each object the session delivers. The constructor builds the list,
 * installs the callbacks with itself as context and registers the page; ObjectCallback leads to
 * AddObject, and the rows give their load workers to the page, which joins them when it is
 * destroyed.
 */
#include "navigation/IGTLObjectForm.h"

#include "gui/SubView.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLObjectListItem.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationPages.h"
#include "render/AtlasViewLink.h"

IGTLObjectForm::IGTLObjectForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Panel(parent, name, top, left, width, height) {
    const PageHeadingList parts = AddHeadingAndList(this, "LabelVoxelObjects", "Voxel Objects", "ListObjects");
    heading_ = parts.heading;
    list_ = parts.list;
    // Records can arrive from the session thread at once: the list they fill exists first.
    InstallSessionCallback(&IGTLInterface::SetObjectMetaCallback, this, &IGTLObjectForm::ObjectMetaCallback);
    InstallSessionCallback(&IGTLInterface::SetObjectCallback, this, &IGTLObjectForm::ObjectCallback);
    ObjectPage.store(this);
}

IGTLObjectForm::~IGTLObjectForm() {
    // The order matters: first the page can no longer be found and no new object arrives, then the
    // running loaders are joined, and only then do the list and its rows go.
    ForgetPage(ObjectPage, this);
    ClearSessionCallback(&IGTLInterface::SetObjectMetaCallback);
    ClearSessionCallback(&IGTLInterface::SetObjectCallback);
    workers_.JoinAll();
    ReleasePageList(this, list_);
}

void IGTLObjectForm::ObjectCallback(void* context, std::shared_ptr<NavigationObject> object) {
    if (context)
        static_cast<IGTLObjectForm*>(context)->AddObject(std::move(object));
}

void IGTLObjectForm::ObjectMetaCallback(void*, std::vector<NavigationObjectMeta>) {
    // The session asks for every listed object itself; each arriving object adds its row.
}

// A null object adds no row. The row is built from object->Meta before the pointer is moved into
// it; after the move, object is empty.
void IGTLObjectForm::AddObject(std::shared_ptr<NavigationObject> object) {
    if (!object)
        return;
    auto* row = new IGTLObjectListItem(list_, "IGTLObjectListItem", 0, 0, 0, 0, object->Meta);
    row->SetObject(std::move(object));
    list_->AddControl(row);
}

void IGTLObjectForm::Clear() {
    if (list_)
        list_->DeleteChildren();
}

void IGTLObjectForm::OnUpdate() {
    UpdateListEnabled(list_);
}
