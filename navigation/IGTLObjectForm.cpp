#include "navigation/IGTLObjectForm.h"

#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLObjectListItem.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationPages.h"
#include "render/AtlasViewLink.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;

} // namespace

IGTLObjectForm::IGTLObjectForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Panel(parent, name, top, left, width, height) {
    if (const auto session = GetIGTLInterface()) {
        session->SetObjectMetaCallback(this, &IGTLObjectForm::ObjectMetaCallback);
        session->SetObjectCallback(this, &IGTLObjectForm::ObjectCallback);
    }
    heading_ = new Label(this, "LabelVoxelObjects", 0, 0, 100, "Voxel Objects", LabelAlignRight);
    list_ = new SubView(this, "ListObjects", 0, 0, 300, 200, false, 0, 0);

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
    ObjectPage.store(this);
}

IGTLObjectForm::~IGTLObjectForm() {
    IGTLObjectForm* self = this;
    ObjectPage.compare_exchange_strong(self, nullptr);
    // No callback runs once these return (they take the session's callback lock).
    if (const auto session = FindIGTLInterface()) {
        session->SetObjectMetaCallback(nullptr, nullptr);
        session->SetObjectCallback(nullptr, nullptr);
    }
    workers_.JoinAll();
    list_->DeleteChildren();
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLObjectForm::ObjectCallback(void* context, std::shared_ptr<NavigationObject> object) {
    if (context)
        static_cast<IGTLObjectForm*>(context)->AddObject(std::move(object));
}

void IGTLObjectForm::ObjectMetaCallback(void*, std::vector<NavigationObjectMeta>) {
    // The session asks for every listed object itself; each arriving object adds its row.
}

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
