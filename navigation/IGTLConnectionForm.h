// The "Connect" page of the navigation window: the navigation server's host and port (kept in
// "IGTLConnect.xml" in the program folder), Start, Refresh and Stop of the connection, and
// Save and Load of a whole navigation session under its manifest name.
//
// Main thread, except OnManifestChosen (the manifest dialog's worker) and the posted "Stop".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Panel.h"

class Button;
class FileDialog;
class Label;
class TextBox;

// False for codes below 32 and for " * / : < > ? |; the backslash is allowed.
int IsFileNameChar(int code);
// Decimal digits only.
int IsPortChar(int code);
// The port box's text as a port: empty gives 0; -1 for anything but digits, or above 65535.
int32_t ParsePortText(const std::string& text);

class IGTLConnectionForm : public Panel {
  public:
    IGTLConnectionForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
    ~IGTLConnectionForm() override;

    void EventOccured(Control* sender) override;
    // Keeps "Load" disabled while the manifest dialog is open.
    void OnUpdate() override;

    void SaveConnection();
    void LoadConnection();
    // Saves the session under the manifest box's name; a failure shows a message.
    void SaveSession(const std::string& manifestFileName);
    // The manifest dialog's callback (its worker): loads the chosen session.
    void OnManifestChosen(std::string path);
    // At program end: disconnects when connected, sets the title and logs as "Stop" does, never
    // shows a message.
    void CloseAtShutdown();

    TextBox* ManifestBox() const { return manifestBox_; }
    TextBox* HostBox() const { return hostBox_; }
    TextBox* PortBox() const { return portBox_; }
    Button* StartButton() const { return startButton_; }
    Button* RefreshButton() const { return refreshButton_; }
    Button* StopButton() const { return stopButton_; }
    Button* LoadButton() const { return loadButton_; }
    Button* SaveButton() const { return saveButton_; }
    FileDialog* ManifestDialog() const { return dialog_.get(); }

    static std::string ConnectionFilePath();

  private:
    void Start();
    void LogLine(int line, const std::string& text);

    std::unique_ptr<FileDialog> dialog_;
    Label* heading_ = nullptr;
    Label* manifestLabel_ = nullptr;
    Label* hostLabel_ = nullptr;
    Label* portLabel_ = nullptr;
    TextBox* manifestBox_ = nullptr;
    TextBox* hostBox_ = nullptr;
    TextBox* portBox_ = nullptr;
    Button* startButton_ = nullptr;
    Button* refreshButton_ = nullptr;
    Button* stopButton_ = nullptr;
    Button* loadButton_ = nullptr;
    Button* saveButton_ = nullptr;
};
