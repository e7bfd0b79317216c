// The modal form that asks for the patient ID and the description a study is archived under.
// It is made once by the browser (a window of its own under the root) and reused: each Open
// answers only its own caller.
#pragma once

#include <boost/signals2/signal.hpp>

#include <functional>
#include <string>

#include "gui/Form.h"

class Button;
class Label;
class TextBox;

class ArchiveStudyForm : public Form {
  public:
    using ArchiveSignal = boost::signals2::signal<void(std::string, std::string)>;

    // The hint, the two labelled boxes with their character filters and the two buttons;
    // modal, with a close box, hidden. Registered as the process-wide archival form.
    ArchiveStudyForm(Control* parent, const std::string& name);
    ~ArchiveStudyForm() override;

    // Fills the ID, empties the description, makes the callable the only answer, centres the
    // form on the screen and shows it in front. Main thread.
    void Open(const std::string& patientId, std::function<void(std::string, std::string)> callable);
    // "ButtonArchive" answers with the two texts and hides; "ButtonCancel" and the close box
    // hide; nothing else is looked at.
    void EventOccured(Control* sender) override;

    Label* GetCaption() const { return caption_; }
    TextBox* GetPatientIdBox() const { return patientId_; }
    TextBox* GetDescriptionBox() const { return description_; }
    Button* GetArchiveButton() const { return archive_; }
    Button* GetCancelButton() const { return cancel_; }

    // Raised with (patient ID, description); its slots run on the thread that pressed.
    ArchiveSignal ArchiveRequested;

  private:
    // Owned through the content layout.
    Label* caption_ = nullptr;
    Label* patientIdLabel_ = nullptr;
    TextBox* patientId_ = nullptr;
    Label* descriptionLabel_ = nullptr;
    TextBox* description_ = nullptr;
    Button* archive_ = nullptr;
    Button* cancel_ = nullptr;
};

// The one archival form; null before the browser made it and after it is gone.
ArchiveStudyForm* GetArchiveStudyForm();
