/*
 * Builds the root document's windows from two tables, one made at start and one made when the
 * agreement is closed without being declined. Each row holds a name, a function that works out a
 * placement, and optionally a builder and a follow-up step. MakeRows walks a table from top to
 * bottom and registers each form under its name before it moves on. Placements look up earlier
 * forms by that name and read their real bounds, so the order of the rows is part of the layout. A
 * form that is not registered reads as zeros.
 */
#include "app/FormCreation.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/EULAForm.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/NavigationRows.h"
#include "app/SelectionHelpers.h"
#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "foundation/StringHelpers.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/ColorForm.h"
#include "gui/Form.h"
#include "gui/MatrixForm.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/TextureOculentForm.h"

// Filled by the built-in builder of the ProgressBarForm row. The form is also a child of the root,
// so the root's destructor skips it when deleting children and releases this pointer instead.
std::shared_ptr<ProgressBarForm> ProgressForm;

namespace {

// The rows fill this by position, so the order of the fields matters: {0, 0, 250, 100} means top
// 0, left 0, 250 wide and 100 high.
struct Placement {
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What a placement may read: the GUI size and the forms made before it.
struct Sizes {
    int32_t GW = 0;
    int32_t GH = 0;
    int32_t lineHeight = 0;

    // Reads the form as it stands at the time of the call, not as its row placed it. A form that
    // is not registered gives 0, which puts whatever depends on it at the window's edge instead of
    // failing.
    static int32_t Top(const char* name) {
        Form* form = FindToolForm(name);
        return form ? form->GetTop() : 0;
    }
    static int32_t Height(const char* name);
    static int32_t Width(const char* name);
    static int32_t Bottom(const char* name) { return Top(name) + Height(name); }
    static int32_t Right(const char* name);
};

int32_t Sizes::Height(const char* name) {
    Form* form = FindToolForm(name);
    return form ? form->GetHeight() : 0;
}

int32_t Sizes::Width(const char* name) {
    Form* form = FindToolForm(name);
    return form ? form->GetWidth() : 0;
}

int32_t Sizes::Right(const char* name) {
    Form* form = FindToolForm(name);
    return form ? form->GetLeft() + form->GetWidth() : 0;
}

struct FormRow {
    const char* name;
    std::function<Placement(const Sizes&)> place;
    // Runs once the form exists.
    std::function<void(Form&, const Sizes&)> afterwards;
    // The form built here; empty: a registered factory or the stand-in.
    ToolFormFactory builtIn;
};


// A static inside the function is constructed on the first call, so the setter works however early
// it is called.
AtlasViewFactory& AtlasFactory() {
    static AtlasViewFactory factory;
    return factory;
}

// Placements subtract from the window size and can go below zero. In a window 500 wide the
// HTMLForm row asks for 500 - 520 = -20, which becomes 0 here.
Form* MakeStandIn(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height) {
    Form* form = new Form(parent, name, top, left, std::max(width, 0), std::max(height, 0), false);
    form->SetText(name);
    return form;
}

// Forms that size themselves take the placement's width and height only where the table gives
// one above 0 (the matrix form's row gives 0 × 0 and keeps its own size), and never below their
// own: the colour picker's 350 × 250 and the texture form's 240 × 240 are smaller than the
// controls their layouts place, which a form grows only by its fixed-size content.
Form* WithPlacementSize(Form* form, int32_t width, int32_t height) {
    if (width > 0)
        form->SetWidth(std::max(form->GetWidth(), RoundFormWidth(width)));
    if (height > 0)
        form->SetHeight(std::max(form->GetHeight(), height));
    form->Arrange(10, 10);
    return form;
}

// Works from the form's real size, not the one its row asked for. An 800 × 600 form in a 1920 ×
// 1080 window goes to left 560, top 240.
void Centre(Form& form, const Sizes& s) {
    form.SetLeft((s.GW - form.GetWidth()) / 2);
    form.SetTop((s.GH - form.GetHeight()) / 2);
}

// Moves a form that its own controls made larger than its room back inside the window.
void KeepInside(Form& form, const Sizes& s) {
    // The inner minimum pulls in the right or bottom edge, and the outer maximum has the last
    // word, so a form larger than the window starts at 0 and keeps its top left corner in view. A
    // 600 high form with top -50 in a 700 high window gets min(-50, 100) = -50, then 0.
    form.SetLeft(std::max(0, std::min(form.GetLeft(), s.GW - form.GetWidth())));
    form.SetTop(std::max(0, std::min(form.GetTop(), s.GH - form.GetHeight())));
}

// The row of this name must stand before the rows that read its bounds, of which KeyAlignForm is
// the first.
const char* const TB = "SearchForm";

const std::vector<FormRow>& CoreRows() {
    static const std::vector<FormRow> rows = {
        {"ProgressBarForm",
         [](const Sizes& s) {
             // With a 1920 × 1080 window and a line height of 20 this gives top 540 - 10 = 530 and
             // left 960 - 240 = 720.
             return Placement{s.GH / 2 - s.lineHeight / 2, s.GW / 2 - (s.GW / 4) / 2, 300, 0};
         },
         nullptr,
         [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t, int32_t) -> Form* {
             // The raw pointer returned to MakeRows carries no ownership; the shared pointer keeps
             // the form alive.
             ProgressForm = MakeSharedControl<ProgressBarForm>(parent, name, top, left);
             return ProgressForm.get();
         }},
        {"CaptureForm",
         [](const Sizes&) {
             // Top 0 is provisional. The step below uses the form's real height to seat it on the
             // bottom edge: 100 high in a 1080 high window gives top 980.
             return Placement{0, 0, 250, 100};
         },
         [](Form& form, const Sizes& s) { form.SetTop(s.GH - (form.GetTop() + form.GetHeight())); }, nullptr},
        {"CaptureModeForm",
         [](const Sizes&) {
             return Placement{150, 150, 45, 20};
         },
         nullptr, nullptr},
        {"ColorForm",
         [](const Sizes&) {
             // The step below shares the form by a checked cast, so a registered factory that
             // returns another class shares null here. The MessageBox row works the same way.
             return Placement{250, 250, 350, 250};
         },
         [](Form& form, const Sizes&) { SetSharedColorForm(dynamic_cast<ColorForm*>(&form)); },
         [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
            int32_t height) -> Form* { return WithPlacementSize(new ColorForm(parent, name, top, left), width, height); }},
        {"MessageBox",
         [](const Sizes& s) {
             // A quarter in from the top and left and half the window in size, which centres the
             // box.
             return Placement{s.GH / 4, s.GW / 4, s.GW / 2, s.GH / 2};
         },
         [](Form& form, const Sizes&) { SetSharedMessageForm(dynamic_cast<MessageBoxForm*>(&form)); },
         [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
            int32_t height) -> Form* { return new MessageBoxForm(parent, name, top, left, width, height); }},
        {"ConfigForm",
         [](const Sizes&) {
             return Placement{150, 150, 100, 100};
         },
         nullptr, nullptr},
    };
    return rows;
}

// Some rows depend on others above them: ClipPlaneForm on WindowForm, the area of interest forms
// on KeyForm and on each other, DiagnosticForm and OpacityForm on InfoForm, ShaderEditorForm on
// DrawToolsForm. A row moved above the one it reads sees zeros and lands in the wrong place
// without any error.
const std::vector<FormRow>& ToolRows() {
    static const std::vector<FormRow> rows = {
        {"LightingForm",
         [](const Sizes&) {
             return Placement{350, 350, 400, 100};
         },
         nullptr, nullptr},
        {"OverlayImportForm",
         [](const Sizes&) {
             return Placement{200, 200, 300, 300};
         },
         nullptr, nullptr},
        {"WindowForm",
         [](const Sizes&) {
             return Placement{150, 150, 600, 200};
         },
         nullptr, nullptr},
        {"SearchForm",
         [](const Sizes& s) {
             return Placement{0, 0, s.GW, 20};
         },
         nullptr, nullptr},
        {"LogicForm",
         [](const Sizes&) {
             return Placement{75, 75, 600, 600};
         },
         nullptr, nullptr},
        {"KeyForm",
         [](const Sizes& s) {
             return Placement{s.GH - 200, 0, 640, 350};
         },
         nullptr, nullptr},
        {"KeyAlignForm",
         [](const Sizes& s) {
             // A square under the tool bar. With a 1920 × 1080 window and a bar 20 high the side
             // is 1010, top 30 and left 455, which leaves 40 free below. GLDocument::Arrange
             // repeats this formula when the layout is redone, so change both together.
             const int32_t side = s.GH - Sizes::Height(TB) - 50;
             return Placement{Sizes::Height(TB) + 10, (s.GW - side) / 2, side, side};
         },
         nullptr, nullptr},
        {"TextureOculentForm",
         [](const Sizes&) {
             return Placement{120, 120, 240, 240};
         },
         nullptr,
         // It joins the root itself.
         [](Control*, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height) -> Form* {
             return WithPlacementSize(new TextureOculentForm(name, top, left), width, height);
         }},
        {"BodyAreaSelectionForm",
         [](const Sizes& s) {
             // Centres the size asked for; Centre then does it again with the size the form really
             // took.
             return Placement{(s.GH - 200) / 2, (s.GW - 500) / 2, 500, 200};
         },
         Centre, nullptr},
        {"VuzodaRadForm",
         [](const Sizes&) {
             return Placement{Sizes::Bottom(TB), 445, 480, 90};
         },
         nullptr, nullptr},
        {"LoadFileForm",
         [](const Sizes& s) {
             // No taller than the room under the tool bar: a bar over 60 high would push Cancel
             // off the bottom of the window.
             const int32_t top = Sizes::Bottom(TB);
             // In a 1080 high window a bar 20 high leaves min(1020, 1060) = 1020, while a bar 80
             // high leaves min(1020, 1000) = 1000.
             return Placement{top, s.GW / 3, s.GW / 2, std::min(s.GH - 60, s.GH - top)};
         },
         KeepInside, nullptr},
        {"DrawToolsForm",
         [](const Sizes&) {
             return Placement{100, 10, 350, 0};
         },
         nullptr, nullptr},
        {"MatrixForm",
         [](const Sizes& s) {
             return Placement{s.GH / 2, s.GW / 2, 0, 0};
         },
         nullptr,
         [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
            int32_t height) -> Form* { return WithPlacementSize(new MatrixForm(parent, name, top, left), width, height); }},
        {"ScreenShotForm",
         [](const Sizes&) {
             return Placement{400, 400, 50, 50};
         },
         nullptr, nullptr},
        {"ClipPlaneForm",
         [](const Sizes&) {
             // If WindowForm keeps its placement its bottom is 150 + 200 = 350, so this form
             // starts at 360.
             return Placement{Sizes::Bottom("WindowForm") + 10, 10, 500, 100};
         },
         nullptr, nullptr},
        {"HTMLForm",
         [](const Sizes& s) {
             return Placement{Sizes::Bottom(TB) + 10, 10, std::min(s.GW - 520, 640), std::min(s.GH - 400, 480)};
         },
         nullptr, nullptr},
        {"InfoForm",
         [](const Sizes& s) {
             // The height is provisional: the step after DiagnosticForm sets it again.
             return Placement{Sizes::Bottom(TB) + 25, s.GW - 500, 500, s.GH - 225};
         },
         nullptr, nullptr},
        {"AreaOfInterestPreviewForm",
         [](const Sizes&) {
             // Fills the gap between the tool bar and KeyForm with 10 free at each end. With the
             // bar's bottom at 20 and KeyForm's top at 880 it starts at 30, is 840 high and ends
             // at 870.
             return Placement{Sizes::Bottom(TB) + 10, 0, 128, Sizes::Top("KeyForm") - Sizes::Bottom(TB) - 20};
         },
         nullptr, nullptr},
        {"AreaOfInterestForm",
         [](const Sizes&) {
             return Placement{Sizes::Bottom(TB) + 10, Sizes::Right("AreaOfInterestPreviewForm") + 10, 40, 40};
         },
         nullptr, nullptr},
        {"DiagnosticForm",
         [](const Sizes& s) {
             // With the area form at top 30 and 40 high, its bottom is 70. This form then starts
             // at 80 and is 1080 - 70 - 60 = 950 high, ending 50 above the window's bottom.
             const int32_t areasBottom = Sizes::Bottom("AreaOfInterestForm");
             return Placement{areasBottom + 10, Sizes::Right("AreaOfInterestPreviewForm") + 10, 600,
                              s.GH - areasBottom - 60};
         },
         [](Form&, const Sizes& s) {
             // Changes a form made by an earlier row: with a bar 20 high in a 1080 high window
             // InfoForm becomes 1035 high. Its contents are arranged again because they were laid
             // out for the old height.
             if (Form* info = FindToolForm("InfoForm")) {
                 info->SetHeight(s.GH - Sizes::Height(TB) - 25);
                 info->Arrange(10, 10);
             }
         },
         nullptr},
        {"DrillForm",
         [](const Sizes& s) {
             return Placement{s.GH / 2 - 200, s.GW / 2 - 200, 100, 100};
         },
         nullptr, nullptr},
        {"ProximityForm",
         [](const Sizes& s) {
             return Placement{s.GH / 2 - 400, s.GW / 2 - 400, 600, 600};
         },
         // Under 800 high the placement puts its title band and close box above the window.
         KeepInside, nullptr},
        {"OpacityForm",
         [](const Sizes& s) {
             // The right edge meets InfoForm's left: 1920 - 500 - 400 = 1020, plus 400 is 1420.
             // The top is provisional, since the step below seats the form on the bottom edge.
             return Placement{s.GH - 215, s.GW - Sizes::Width("InfoForm") - 400, 400, 100};
         },
         [](Form& form, const Sizes& s) { form.SetTop(s.GH - form.GetHeight()); }, nullptr},
        {"VolumeForm",
         [](const Sizes&) {
             return Placement{0, 0, 1280, 768};
         },
         [](Form& form, const Sizes& s) {
             Centre(form, s);
             form.Hide();
         },
         nullptr},
        {"PACSPreviewForm",
         [](const Sizes& s) {
             // The smaller of the two limits keeps the square inside the window both ways: in 1920
             // × 1080 with the bar's bottom at 20, min(1820, 1010) = 1010.
             const int32_t side = std::min(s.GW - 100, s.GH - Sizes::Bottom(TB) - 50);
             return Placement{Sizes::Bottom(TB) + 10, (s.GW - side) / 2, side, side};
         },
         nullptr, nullptr},
        {"VolumeRegistrationForm",
         [](const Sizes& s) {
             return Placement{100, 100, s.GW - 200, s.GH - 200};
         },
         nullptr, nullptr},
        {"DTIImportForm",
         [](const Sizes& s) {
             const int32_t side = s.GH - Sizes::Height(TB) - 50;
             return Placement{Sizes::Bottom(TB) + 10, 50, side, side};
         },
         nullptr, nullptr},
        {"IGTLForm",
         [](const Sizes&) {
             return Placement{0, 0, 800, 600};
         },
         Centre, nullptr},
        {"DisplacementForm",
         [](const Sizes& s) {
             return Placement{Sizes::Bottom(TB) + s.GH / 2, 0, 400, 100};
         },
         nullptr, nullptr},
        {"SegmentForm",
         [](const Sizes& s) {
             return Placement{Sizes::Bottom(TB) + 20, 0, 400, s.GH - Sizes::Bottom(TB) - 50};
         },
         [](Form& form, const Sizes&) { form.Hide(); }, nullptr},
        {"BodyAreaTextureForm",
         [](const Sizes&) {
             return Placement{Sizes::Bottom("AreaOfInterestForm") + 10, 0, 512, 512};
         },
         nullptr, nullptr},
        {"ShaderEditorForm",
         [](const Sizes& s) {
             return Placement{10, s.GW - 610, 600, s.GH - 20};
         },
         [](Form&, const Sizes&) {
             // Moves DrawToolsForm from its first top of 100 to just under the tool bar, which is
             // 30 for a bar 20 high.
             if (Form* drawTools = FindToolForm("DrawToolsForm"))
                 drawTools->SetTop(Sizes::Bottom(TB) + 10);
         },
         nullptr},
        {"RTForm",
         [](const Sizes& s) {
             return Placement{s.GH / 2 - 300, s.GW / 2 - 400, 250, 400};
         },
         nullptr, nullptr},
    };
    return rows;
}

Sizes CurrentSizes() {
    return Sizes{GuiSize.width, GuiSize.height, TextFont ? TextFont->lineHeight : 0};
}

void MakeRows(Control& root, const std::vector<FormRow>& rows) {
    for (const FormRow& row : rows) {
        const Sizes sizes = CurrentSizes();
        const Placement at = row.place(sizes);
        ToolFormFactory factory = FindToolFormFactory(row.name);
        if (!factory)
            factory = row.builtIn ? row.builtIn : ToolFormFactory(MakeStandIn);
        Form* form = factory(&root, row.name, at.top, at.left, at.width, at.height);
        // The row is dropped and its name stays unregistered, so later placements that read it get
        // 0.
        if (!form)
            continue;
        // Covers builders that did not attach the form to this root, and avoids adding it twice
        // when they did.
        if (form->GetParent() != &root)
            root.AddChild(form);
        // Must come before the follow-up step and the next row, because both find forms by name.
        SetToolForm(row.name, form);
        if (row.afterwards)
            row.afterwards(*form, CurrentSizes());
    }
}

std::vector<std::string> Names(const std::vector<FormRow>& rows) {
    std::vector<std::string> names;
    for (const FormRow& row : rows)
        names.emplace_back(row.name);
    return names;
}

} // namespace

// The factory is read when the tool windows are made, which happens once, so one set after that
// has no effect.
void SetAtlasViewFactory(AtlasViewFactory factory) {
    AtlasFactory() = std::move(factory);
}

std::vector<std::string> CoreFormNames() {
    return Names(CoreRows());
}

std::vector<std::string> ToolFormNames() {
    return Names(ToolRows());
}

bool GLDocument::CreateCoreForms() {
    MakeRows(*this, CoreRows());
    ShowAgreement();
    return true;
}

// Reuses the agreement form if there is one, so showing the agreement again does not make a second
// form.
void GLDocument::ShowAgreement() {
    EULAForm* form = TheAgreementForm();
    if (!form)
        form = new EULAForm(this, "EULAForm", GuiSize.height / 4, GuiSize.width / 4, GuiSize.width / 2,
                            GuiSize.height / 2);
    const std::string text = RemoveAll("\r", LoadTextResource(135));
    ShowAgreementForm(this, &GLDocument::OnAgreementClosed, text);
}

void GLDocument::OnAgreementClosed(int32_t button) {
    // Declining clears the running flag and returns before any tool window or the storage service
    // is started.
    if (button == 5) {
        Log("User declined the terms of the agreement");
        RunningFlag.store(false);
        return;
    }
    if (button == 4)
        Log("User accepted the terms of the agreement");
    if (toolWindowsMade_)
        return;
    // Set before the rows are made, so a second call that arrives while they are being built does
    // not make another set.
    toolWindowsMade_ = true;
    Log("Make Synk");
    // The atlas becomes the fallback control, which GLDocument updates and draws by itself, apart
    // from the child forms.
    if (AtlasFactory())
        SetFallbackControl(AtlasFactory()());
    MakeRows(*this, ToolRows());
    StartStorage();
    for (const char* name : {"BodyAreaSelectionForm", "SearchForm"}) {
        if (Form* form = FindToolForm(name))
            form->Show();
    }
    // These two come after the tool rows and the two forms shown above, so the forms are already
    // registered when they run.
    ApplyTestSelectionFromEnvironment();
    ShowFormsFromEnvironment();
}
