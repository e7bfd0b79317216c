/*
 * Builds the page that opens, refreshes and closes the link to the navigation server and that
 * saves or loads a session. The constructor creates the controls, fills the host and port from the
 * connection file and then publishes the page. EventOccured tells the buttons apart by pointer and
 * passes the work to Start, SaveSession, the file dialog or, for stopping, a task on the main
 * queue. A chosen manifest comes back through OnManifestChosen, which empties the other pages and
 * the scene before it loads. The handlers fetch the shared session when they need it; the page
 * keeps no reference.
 */
#include "navigation/IGTLConnectionForm.h"

#include <tinyxml.h>

#include <cstring>

#include "foundation/FileDialog.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/CharacterFilters.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t AlignRight = 8;
constexpr int32_t AlignRightBottom = 10;
constexpr int32_t HighestPort = 65535;

// Two pairs of description and pattern, each part ended by a zero, then two more zeros.
const std::string ManifestFilter("Manifest File (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0\0", 50);

std::string ProgramFolder() {
    return WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
}

// Does nothing while the navigation window is unpublished, which is the case during its
// constructor and once its destructor has begun.
void SetWindowTitle(const std::string& title) {
    if (IGTLForm* window = FindNavigationWindow())
        window->SetText(title);
}

constexpr const char* EventFunction = "IGTLConnectionForm::EventOccured";

// A row of a field label, a spacer and the box, stretched to the full width.
AutoLayout* FieldRow(Label* label, TextBox* box) {
    auto* row = new HorizontalLayout();
    row->AddControl(label);
    row->AddControl(DefaultSpacer());
    row->AddLayout(new StretchLayout(StretchWidth, box));
    return new StretchLayout(StretchWidth, row);
}

// Spacers go between the buttons, not before the first: three buttons give two spacers.
AutoLayout* ButtonRow(int32_t flags, std::initializer_list<Button*> buttons) {
    auto* row = new HorizontalLayout();
    bool first = true;
    for (Button* button : buttons) {
        if (!first)
            row->AddControl(DefaultSpacer());
        row->AddControl(button);
        first = false;
    }
    return new AlignLayout(flags, row);
}

} // namespace

int IsFileNameChar(int code) {
    return IsFileNameCharacter(code);
}

int IsPortChar(int code) {
    return code >= '0' && code <= '9' ? 1 : 0;
}

// Builds the number digit by digit and leaves at the first value above the limit, so a long run of
// digits cannot overflow. For "65536" the value reaches 6553, then 6553 * 10 + 6 = 65536, and the
// result is -1; "0080" gives 80.
int32_t ParsePortText(const std::string& text) {
    int64_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        port = port * 10 + (c - '0');
        if (port > HighestPort)
            return -1;
    }
    return static_cast<int32_t>(port);
}

std::string IGTLConnectionForm::ConnectionFilePath() {
    return ProgramFolder() + "/IGTLConnect.xml";
}

IGTLConnectionForm::IGTLConnectionForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : Panel(parent, name, top, left, width, height) {
    dialog_ = std::make_unique<FileDialog>(this, &IGTLConnectionForm::OnManifestChosen);
    // The filter has zeros inside it, so it is built with an explicit length of 50; without that
    // the string would end at the first zero, after the first description.
    dialog_->SetFilter(ManifestFilter);
    dialog_->SetTitle("Open Draw File...");
    dialog_->SetInitialDirectory(ProgramFolder() + "/Images/");

    heading_ =
        new Label(this, "LabelConnection", 0, 0, 0, "Configure the IGTL Connection Information:", LabelAlignLeft);
    manifestLabel_ = new Label(this, "LabelManifestFilename", 0, 0, 150, "Manifest:", LabelAlignRight);
    hostLabel_ = new Label(this, "LabelHostname", 0, 0, 150, "Hostname:", LabelAlignRight);
    portLabel_ = new Label(this, "LabelPort", 0, 0, 150, "Port:", LabelAlignRight);
    manifestBox_ = new TextBox(this, "TextManifestFilename", 0, 0, 200, false, false, 0);
    manifestBox_->SetCharacterFilter(IsFileNameChar);
    hostBox_ = new TextBox(this, "TextHostname", 0, 0, 200, false, false, 0);
    portBox_ = new TextBox(this, "TextPort", 0, 0, 200, false, false, 0);
    portBox_->SetCharacterFilter(IsPortChar);
    startButton_ = new Button(this, "ButtonConnect", 0, 0, "Start");
    refreshButton_ = new Button(this, "ButtonRefresh", 0, 0, "Refresh");
    stopButton_ = new Button(this, "ButtonDisconnect", 0, 0, "Stop");
    loadButton_ = new Button(this, "ButtonLoadManifest", 0, 0, "Load");
    saveButton_ = new Button(this, "ButtonSaveManifest", 0, 0, "Save");

    int64_t now = 0;
    // The current date is the default manifest name. LoadConnection leaves it alone, since the
    // connection file holds just the host and the port.
    manifestBox_->SetText(FormatTime("%Y-%m-%d", GetCurrentTime64(now)));

    auto* fields = new VerticalLayout();
    fields->AddLayout(FieldRow(manifestLabel_, manifestBox_));
    fields->AddControl(DefaultSpacer());
    fields->AddLayout(FieldRow(hostLabel_, hostBox_));
    fields->AddControl(DefaultSpacer());
    fields->AddLayout(FieldRow(portLabel_, portBox_));
    fields->AddControl(DefaultSpacer());
    fields->AddLayout(ButtonRow(AlignRight, {startButton_, refreshButton_, stopButton_}));
    fields->AddControl(DefaultSpacer());
    fields->AddLayout(ButtonRow(AlignRightBottom, {loadButton_, saveButton_}));
    auto* body = new HorizontalLayout();
    body->AddLayout(fields);
    auto* page = new VerticalLayout();
    page->AddLayout(new StretchLayout(StretchWidth, heading_));
    page->AddControl(DefaultSpacer());
    page->AddLayout(body);
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ArrangeDefault();

    // The boxes must exist before the saved values go in, and the page is published last so that
    // whoever reads ConnectionPage finds it complete.
    LoadConnection();
    ConnectionPage.store(this);
}

IGTLConnectionForm::~IGTLConnectionForm() {
    // The exchange needs a variable it may overwrite on failure, hence self. It clears the pointer
    // only while it still names this page, so a page published later stays registered.
    IGTLConnectionForm* self = this;
    ConnectionPage.compare_exchange_strong(self, nullptr);
    // Ends a dialog still open (its callback is skipped) before the controls go.
    dialog_.reset();
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLConnectionForm::LogLine(int line, const std::string& text) {
    if (auto session = GetIGTLInterface())
        LogSessionLine(*session, EventFunction, line, text);
}

void IGTLConnectionForm::EventOccured(Control* sender) {
    const std::shared_ptr<IGTLInterface> session = GetIGTLInterface();
    if (!session || !sender)
        return;
    if (sender == startButton_) {
        Start();
    } else if (sender == refreshButton_) {
        // The name reaches the session even without a connection; the request for data needs one.
        session->SetManifestName(manifestBox_->GetText());
        if (session->IsConnected())
            session->RequestAll();
    } else if (sender == stopButton_) {
        // Disconnect waits for the client's threads: never under the tree lock a click holds.
        MainTaskQueue().Post([session] {
            // The task holds its own reference to the session and none to this page, so it can
            // still run after the page is gone. A nonzero result adds a message, but the title and
            // the log line follow either way.
            if (session->Disconnect() != 0)
                ShowMessage("An error occurred closing the IGT Link connection.  The server has been disconnected.",
                            "Error!");
            SetWindowTitle("DICONNECTED");
            LogSessionLine(*session, EventFunction, __LINE__, "IGTL Disconnected");
        });
    } else if (sender == manifestBox_) {
        session->SetManifestName(manifestBox_->GetText());
    } else if (sender == loadButton_) {
        // A press while the dialog is open is ignored. OnUpdate enables the button again once the
        // dialog is no longer busy.
        if (dialog_ && !dialog_->IsBusy()) {
            FileDialog::ShowOpenAsync(dialog_.get(), nullptr);
            loadButton_->Disable();
        }
    } else if (sender == saveButton_) {
        SaveSession("Manifest.xml");
    }
}

void IGTLConnectionForm::Start() {
    const std::shared_ptr<IGTLInterface> session = GetIGTLInterface();
    // Comes before the connection check, so pressing Start while connected still passes on a
    // changed manifest name.
    session->SetManifestName(manifestBox_->GetText());
    if (session->IsConnected())
        return;
    // Saved before the attempt, so the typed host and port are kept even when connecting fails.
    SaveConnection();
    const std::string host = hostBox_->GetText();
    // "70000" gives -1, so Connect is skipped and the result is 1; an empty box gives 0, which
    // does go to Connect.
    const int32_t port = ParsePortText(portBox_->GetText());
    // A port out of range fails like a refused connection, without connecting.
    const int32_t result = port < 0 ? 1 : session->Connect(host, port);
    if (result == 0) {
        SetWindowTitle("CONNECTED");
        return;
    }
    LogSessionLine(*session, EventFunction, __LINE__, "Failed Interface->Connect");
    ShowMessage("An error occurred opening the Navigation connection.", "Error!");
}

// Unlike the Stop branch, this disconnects directly in the caller's thread and ignores the result.
// The title and the log line are written whenever a session exists, connected or not.
void IGTLConnectionForm::CloseAtShutdown() {
    const std::shared_ptr<IGTLInterface> session = FindIGTLInterface();
    if (!session)
        return;
    if (session->IsConnected())
        session->Disconnect();
    SetWindowTitle("DICONNECTED");
    LogSessionLine(*session, EventFunction, __LINE__, "IGTL Disconnected");
}

// Polls the dialog instead of waiting for OnManifestChosen, so the button comes back however the
// dialog ends.
void IGTLConnectionForm::OnUpdate() {
    if (!dialog_)
        return;
    if (dialog_->IsBusy())
        loadButton_->Disable();
    else
        loadButton_->Enable();
}

void IGTLConnectionForm::SaveConnection() {
    TiXmlDocument document;
    // LinkEndChild hands the node to the document tree, which deletes it with itself; the elements
    // created here must not be deleted separately.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("PreviousConnection");
    root->SetAttribute("Version", 1);
    document.LinkEndChild(root);
    auto* host = new TiXmlElement("Hostname");
    host->SetAttribute("Value", hostBox_->GetText());
    root->LinkEndChild(host);
    auto* port = new TiXmlElement("Port");
    // The text is stored as typed; ParsePortText checks it when Start reads the box.
    port->SetAttribute("Value", portBox_->GetText());
    root->LinkEndChild(port);
    document.SaveFile(ConnectionFilePath());
}

// With no readable file or no PreviousConnection element, both boxes stay as they were. The
// Version attribute is not looked at.
void IGTLConnectionForm::LoadConnection() {
    TiXmlDocument document;
    if (!document.LoadFile(ConnectionFilePath()))
        return;
    TiXmlElement* root = document.FirstChildElement("PreviousConnection");
    if (!root)
        return;
    // A missing element leaves its box as it is; a missing attribute empties it.
    if (TiXmlElement* host = root->FirstChildElement("Hostname")) {
        // Attribute returns null when the attribute is missing; the fallback keeps that null out
        // of SetText.
        const char* value = host->Attribute("Value");
        hostBox_->SetText(value ? value : "");
    }
    if (TiXmlElement* port = root->FirstChildElement("Port")) {
        const char* value = port->Attribute("Value");
        portBox_->SetText(value ? value : "");
    }
}

void IGTLConnectionForm::SaveSession(const std::string& manifestFileName) {
    const std::shared_ptr<IGTLInterface> session = GetIGTLInterface();
    if (!session)
        return;
    // Set here as well, so the session is saved under the text now in the box, whatever events
    // came before.
    session->SetManifestName(manifestBox_->GetText());
    if (!session->SaveManifest(manifestFileName))
        ShowMessage("The navigation session could not be saved.", "Error!");
}

void IGTLConnectionForm::OnManifestChosen(std::string path) {
    const std::shared_ptr<IGTLInterface> session = GetIGTLInterface();
    if (!session)
        return;
    // The old rows go before LoadManifest, since the load delivers rows of its own and clearing
    // afterwards would delete them. A page that does not exist is skipped.
    if (IGTLImageForm* images = ImagePage.load())
        images->Clear();
    if (IGTLObjectForm* objects = ObjectPage.load())
        objects->Clear();
    if (IGTLPointForm* points = PointPage.load())
        points->ReceivePoints({});
    if (IGTLTrajectoryForm* trajectories = TrajectoryPage.load())
        trajectories->ReceiveTrajectories({});
    // The scene finds these by their records' keys, and the session's records come back under
    // new numbers: no new row could reach what the emptied rows put there.
    if (const std::shared_ptr<IGTLSet> scene = NavigationScene())
        scene->RemoveSessionObjects();
    // If this fails, the pages and the scene have already been emptied and stay so. The history
    // rows are read only after a successful load.
    if (!session->LoadManifest(path)) {
        ShowMessage("The navigation session could not be loaded.", "Error!");
        return;
    }
    IGTLTrackingForm::LoadHistoryRows();
}
