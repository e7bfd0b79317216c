// InfoForm: the auto-hiding panel docked at the right edge that holds the structure hierarchy of
// the current body area ("InfoList") with the buttons Clear, Save and Load. Save writes the atlas
// view's state and the expanded tree items to an XML ".info" file; Load reads one back.
//
// The dialogs run on their workers; their callbacks (SaveInfo, LoadInfo) only post the whole file
// job to MainTaskQueue, which runs it on the main thread under the form's liveness token, so the
// atlas state and the rows are never changed while the main thread draws.
#pragma once

#include <memory>
#include <string>

#include "foundation/FileDialog.h"
#include "gui/MinimalForm.h"

class HierarchyControl;
class PictureButton;

class InfoForm : public MinimalForm {
  public:
    InfoForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~InfoForm() override;

    void EventOccured(Control* sender) override;
    // Buttons disabled while their dialog is busy, the title, the resizable edges.
    void OnUpdate() override;

    // With a current root: expands the path to the structure's item and rebuilds the rows.
    void RevealStructure(int32_t structureId);
    // The dialogs' callbacks (any thread): post the job and return.
    void SaveInfo(std::string path);
    void LoadInfo(std::string path);
    // The jobs themselves (main thread).
    void SaveInfoNow(std::string path);
    void LoadInfoNow(std::string path);

    void SetInfoTitle(const std::string& title) { infoTitle_ = title; }
    const std::string& GetInfoTitle() const { return infoTitle_; }
    HierarchyControl* GetTree() const { return tree_; }
    FileDialog& GetSaveDialog() { return saveDialog_; }
    FileDialog& GetOpenDialog() { return openDialog_; }
    PictureButton* GetClearButton() const { return clearButton_; }
    PictureButton* GetSaveButton() const { return saveButton_; }
    PictureButton* GetLoadButton() const { return loadButton_; }

    // ".info" appended unless the path holds ".info" starting within its last five characters.
    static std::string WithInfoExtension(const std::string& path);

  private:
    FileDialog saveDialog_;
    FileDialog openDialog_;
    std::string infoTitle_;
    HierarchyControl* tree_ = nullptr;
    PictureButton* clearButton_ = nullptr;
    PictureButton* saveButton_ = nullptr;
    PictureButton* loadButton_ = nullptr;
    // Reset first in the destructor; posted jobs hold it weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
