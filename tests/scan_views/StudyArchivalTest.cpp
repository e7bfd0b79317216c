// Archiving a study from the browser without GL: the form that asks for the new identity (its
// filters, answers and placement), and the job that writes the archive, tells the user and puts
// the patient into the archive list in the same run.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "BrowserTesting.h"
#include "RtStudyTesting.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "gui/SubView.h"
#include "gui/TextBox.h"
#include "platform/Session.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ArchiveStudyForm.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/PatientSummary.h"
#include "scans/views/StorePatientSelectionForm.h"
#include "scans/views/StudyArchival.h"

namespace fs = std::filesystem;

namespace {

// Compared whole against what follows "MESSAGE = " in the log, so a change of a single character
// in the job's wording fails the tests. Steps reads line by line, so both texts have to stay on
// one log line.
constexpr const char* ArchivedText = "The study has been archived for viewing next time the program runs.";
constexpr const char* FailedText = "The study has failed to be archived.  Possibly the study hasn't finished loading "
                                   "or some of the files are corrupt.";

// The patient IDs of the archive list's rows.
std::multiset<std::string> ArchiveRowIds(PatientSelectionPanel* panel) {
    // A multiset keeps duplicates, so a patient listed twice shows up as two equal entries, while
    // the order of the rows plays no part. Children of the list that are not PatientSummary rows
    // are passed over.
    std::multiset<std::string> ids;
    for (Control* child : panel->GetList()->GetChildren()) {
        if (auto* row = dynamic_cast<PatientSummary*>(child))
            ids.insert(row->GetLabel(1)->GetText());
    }
    return ids;
}

// Looks at direct children only and returns the first one with that name, or null if there is
// none. Null entries in the child list are skipped.
Control* Child(Control* parent, const std::string& name) {
    for (Control* child : parent->GetChildren()) {
        if (child && child->GetName() == name)
            return child;
    }
    return nullptr;
}

// Counts as an index every entry directly in the folder with the extension ".xml"; subfolders are
// not entered. A folder that does not exist gives an empty list instead of an exception, so an
// empty result alone does not prove that the folder is there.
std::vector<std::string> IndexFiles(const std::string& archive) {
    std::vector<std::string> names;
    std::error_code error;
    // Both the constructor and increment() report through the error code; a plain ++it would
    // throw. An error on the way ends the loop and keeps the names found so far.
    for (fs::directory_iterator it(archive, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".xml")
            names.push_back(it->path().filename().string());
    }
    return names;
}

// The logged progress texts and message captions, in the order they came.
std::vector<std::string> Steps(const std::string& log) {
    std::vector<std::string> steps;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        // A last line without a newline still counts: end becomes the size of the log, and start =
        // end + 1 then ends the loop.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // The step is cut from the marker onwards, so whatever the logger writes in front of it
        // drops out: "prefix CAPTION = Study Archived" gives "CAPTION = Study Archived". Lines
        // without a marker add nothing, which keeps unrelated logging out of the comparison.
        for (const char* marker : {"ArchiveProgressBarForm: ", "CAPTION = ", "MESSAGE = "}) {
            const size_t at = line.find(marker);
            if (at != std::string::npos)
                steps.push_back(line.substr(at));
        }
        start = end + 1;
    }
    return steps;
}

// The patient name of every image data set of the study, read from the data sets themselves.
std::vector<std::string> ImageNames(ImportDicomStudy& study) {
    std::vector<std::string> names;
    for (const auto& series : study.GetSeries()) {
        // The series is not asked for its number of images; the first null image ends the loop.
        for (int32_t i = 0;; ++i) {
            auto image = series->GetImage(i);
            if (!image)
                break;
            auto dataset = image->GetDataset();
            // An image without a data set still adds an entry, so a data set lost between two
            // calls shows as a difference instead of shortening the list.
            names.push_back(dataset ? dataset->GetString(DCM_PatientName) : "<no data set>");
        }
    }
    return names;
}

class StudyArchivalTest : public BrowserTest {
  protected:
    // Wide characters, and an odd screen: the centring divides with truncation.
    StudyArchivalTest() : BrowserTest(8, PixelSize{1281, 1023}) {}
    // DeliverKey names no target, so the box has to hold the focus before the first key and gives
    // it up after the last. The loop variable is unsigned because a Latin-1 byte such as 0xE9 has
    // to arrive as 233; as a signed char it would be -23.
    static void Type(TextBox* box, const std::string& text) {
        Control::SetFocus(box);
        for (unsigned char c : text)
            DeliverKey(c);
        Control::SetFocus(nullptr);
    }
    Control* RootChild(const std::string& name) { return Child(&root_, name); }

    // Initialised after the base class, so program_ is already set. The worker test hands no
    // archive path to the job and yet looks for its index here.
    std::string archive_ = program_ + "/Archive";
};

} // namespace

TEST_F(StudyArchivalTest, TheBrowserMakesAHiddenModalWindowOfItsOwn) {
    // Each round closes the browser at its end, so the second one starts from a new window and the
    // two modes cannot mix.
    for (bool thinClient : {false, true}) {
        SCOPED_TRACE(thinClient);
        Open(thinClient);
        ArchiveStudyForm* form = GetArchiveStudyForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form, browser_->GetArchiveForm());
        EXPECT_EQ(form->GetParent(), &root_);
        EXPECT_EQ(form->GetName(), "ArchiveStudyForm");
        EXPECT_EQ(form->GetText(), "Study Archival");
        EXPECT_TRUE(form->IsModal());
        EXPECT_TRUE(form->IsHidden());
        ASSERT_NE(form->GetCloseBox(), nullptr);

        // Texts are collected in the order of the name list and compared in one go. The caption's
        // entry is compared with the text from GetCaption(), which only shows that both ways reach
        // the same label; its wording is checked separately below.
        std::vector<std::string> texts;
        for (const char* name : {"LabelCaption", "LabelPatientID", "TextPatientID", "LabelPatientDescription",
                                 "TextPatientDescription", "ButtonArchive", "ButtonCancel"}) {
            Control* control = Child(form, name);
            ASSERT_NE(control, nullptr) << name;
            texts.push_back(control->GetText());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{form->GetCaption()->GetText(), "Patient ID: ", "",
                                                   "Description: ", "", "Archive", "Cancel"}));
        // rfind with position 0 can match only at the very start, so this tests the beginning of
        // the hint and leaves the rest of its wording free.
        EXPECT_EQ(
            form->GetCaption()->GetText().rfind("Please enter a Patient ID and a Description for this study; ", 0), 0u);
        EXPECT_GT(form->GetCaption()->GetLines().size(), 1u) << "the hint wraps";
        // Laid out top to bottom: hint, ID row, description row, buttons side by side.
        EXPECT_LT(form->GetCaption()->GetTop(), form->GetPatientIdBox()->GetTop());
        EXPECT_LT(form->GetPatientIdBox()->GetTop(), form->GetDescriptionBox()->GetTop());
        EXPECT_LT(form->GetDescriptionBox()->GetTop(), form->GetArchiveButton()->GetTop());
        EXPECT_EQ(form->GetArchiveButton()->GetTop(), form->GetCancelButton()->GetTop());
        EXPECT_LT(form->GetArchiveButton()->GetLeft(), form->GetCancelButton()->GetLeft());
        Close();
    }
}

TEST_F(StudyArchivalTest, TheBoxesDropTheCharactersTheirFiltersRefuse) {
    Open();
    ArchiveStudyForm* form = GetArchiveStudyForm();
    struct Case {
        const char* name;
        bool idBox;
        std::string typed;
        std::string kept;
    };
    // Keys go in one at a time, so the filter judges each character by itself: "A-1 b" loses the
    // hyphen and the blank and leaves "A1b". The control code case is split into two literals
    // because a hex escape takes all hex digits that follow, and "\x1Fb" would be read as one
    // escape.
    for (const Case& c : {
             Case{"id: hyphen and blank dropped", true, "A-1 b", "A1b"},
             Case{"id: punctuation and Latin-1 letters dropped", true, "x.y_z\\\xE9\xC0Q9", "xyzQ9"},
             Case{"description: the refused eight dropped", false, "L/R: GBM*?", "LR GBM"},
             Case{"description: quotes, angles and bar dropped", false, "\"a\" <b> |c|", "a b c"},
             Case{"description: blanks, hyphens and backslash kept", false, "Left - Occ\\Lobe", "Left - Occ\\Lobe"},
             Case{"description: control codes dropped, Latin-1 kept", false,
                  "a\x1F"
                  "b\x1C\xE9",
                  "ab\xE9"},
         }) {
        SCOPED_TRACE(c.name);
        // Opening again empties both boxes, so each case starts without the text of the one
        // before. The answer is of no interest here, hence the empty callback.
        form->Open("", [](std::string, std::string) {});
        TextBox* box = c.idBox ? form->GetPatientIdBox() : form->GetDescriptionBox();
        Type(box, c.typed);
        EXPECT_EQ(box->GetText(), c.kept);
    }
}

TEST_F(StudyArchivalTest, OnlyTheLastOpenerIsAnsweredWithTheTextsAsTheyStand) {
    Open();
    ArchiveStudyForm* form = GetArchiveStudyForm();
    // Both vectors are filled by reference from the callbacks, so each shows whether its own
    // opener was answered; an empty vector means it was not.
    std::vector<std::string> first;
    std::vector<std::string> second;
    form->Open("FIRST", [&](std::string id, std::string description) { first = {id, description}; });
    Type(form->GetDescriptionBox(), "typed for the first");
    form->Open("P-2 x", [&](std::string id, std::string description) { second = {id, description}; });
    // Typed, the hyphen and the blank would have been dropped, leaving "P2x". Filters work on
    // keys, so an ID handed to Open has to arrive unchanged, and it is later answered unchanged
    // too.
    EXPECT_EQ(form->GetPatientIdBox()->GetText(), "P-2 x") << "the given ID is not filtered";
    EXPECT_EQ(form->GetDescriptionBox()->GetText(), "") << "emptied by the second Open";
    EXPECT_FALSE(form->IsHidden());
    // The expected value has to round as the form does: with 823 pixels to spare, integer division
    // gives 411 and drops the half.
    EXPECT_EQ(form->GetTop(), (GuiSize.height - form->GetHeight()) / 2);
    EXPECT_EQ(form->GetLeft(), (GuiSize.width - form->GetWidth()) / 2);
    EXPECT_EQ(root_.GetChildren().front(), form) << "in front";

    Type(form->GetDescriptionBox(), "Left Occipital Lobe GBM PostOp");
    // The button is passed straight in as the sender, so no mouse position or hit test is
    // involved.
    form->EventOccured(form->GetArchiveButton());
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"P-2 x", "Left Occipital Lobe GBM PostOp"}));
    EXPECT_TRUE(form->IsHidden());

    // Empty texts are passed on as they are.
    second.clear();
    // With the vector cleared first, two empty strings can come only from a new answer, since no
    // answer would leave no elements at all.
    form->Open("", [&](std::string id, std::string description) { second = {id, description}; });
    form->EventOccured(form->GetArchiveButton());
    EXPECT_EQ(second, (std::vector<std::string>{"", ""}));
}

TEST_F(StudyArchivalTest, CancelAndTheCloseBoxHideWithoutAnswering) {
    Open();
    ArchiveStudyForm* form = GetArchiveStudyForm();
    // The casts give the three pointers one common type, without which the braced list has no
    // deducible element type. The description box stands for a sender that is neither button and
    // must leave the form open.
    for (Control* sender : {static_cast<Control*>(form->GetCancelButton()), static_cast<Control*>(form->GetCloseBox()),
                            static_cast<Control*>(form->GetDescriptionBox())}) {
        SCOPED_TRACE(sender->GetName());
        int answers = 0;
        form->Open("ID", [&](std::string, std::string) { ++answers; });
        form->EventOccured(sender);
        EXPECT_EQ(form->IsHidden(), sender != form->GetDescriptionBox()) << "other senders are ignored";
        EXPECT_EQ(answers, 0);
    }
}

// Here the form goes before the browser: the getter has to stop handing out the deleted pointer,
// and Close has to cope with the form being gone. The first test of this file closes the browser
// while the form still exists.
TEST_F(StudyArchivalTest, TheFormGoesSafelyWhicheverIsDeletedFirst) {
    Open();
    // A root that goes takes its children first: the browser then leaves the form alone.
    delete GetArchiveStudyForm();
    EXPECT_EQ(GetArchiveStudyForm(), nullptr);
    Close();
}

TEST_F(StudyArchivalTest, ASuccessfulArchivalTellsTheUserAndFillsTheArchiveList) {
    Open();
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/axial");
    auto patient = directory->GetPatients().at(0);
    auto study = patient->GetStudies().at(0);
    // Names are read before the job runs, to be compared afterwards. They are also required to be
    // non-empty, or the comparison could pass on two empty results.
    const std::string recordName = patient->GetTag(DCM_PatientName);
    const std::vector<std::string> imageNames = ImageNames(*study);
    ASSERT_FALSE(imageNames.empty());
    ASSERT_FALSE(recordName.empty());

    scans_test::LogWatch log;
    // Runs on the test's own thread, so everything can be checked on return, without joining a
    // worker or running the task queue.
    RunStudyArchival(study, "ANON7", "Left Occipital Lobe GBM PostOp", dirs_, archive_);
    EXPECT_EQ(Steps(log.NewText()),
              (std::vector<std::string>{"ArchiveProgressBarForm: Anonymizing Study...",
                                        "ArchiveProgressBarForm: Saving Archive to File...", "CAPTION = Study Archived",
                                        std::string("MESSAGE = ") + ArchivedText, "ArchiveProgressBarForm: Done!"}));
    EXPECT_EQ(ArchiveRowIds(browser_->GetArchivePanel()), (std::multiset<std::string>{"ANON7"}))
        << "in the list in the same run";
    EXPECT_EQ(IndexFiles(archive_).size(), 1u);
    EXPECT_EQ(RootChild("ArchiveProgressBarForm"), nullptr) << "the job's form went with it";
    EXPECT_EQ(patient->GetTag(DCM_PatientName), recordName);
    EXPECT_EQ(ImageNames(*study), imageNames) << "the live data sets keep their values";
}

TEST_F(StudyArchivalTest, AReadOnlyArchiveFolderFailsWithItsMessage) {
    Open();
    auto loaded = rt_study_testing::LoadStudy("study");
    ASSERT_TRUE(loaded.study);
    // The folder has to exist before its permissions can be cut. Read and execute without write
    // still let it be listed, but no file can be created in it.
    fs::create_directories(archive_);
    fs::permissions(archive_, fs::perms::owner_read | fs::perms::owner_exec);
    scans_test::LogWatch log;
    {
        // A process that may override permission bits, as root may, would write in spite of them
        // and the job would succeed. The scope covers just the run.
        scans_test::ScopedWithoutPermissionOverride readOnly;
        RunStudyArchival(loaded.study, "ANON8", "Read Only", dirs_, archive_);
    }
    // Write permission comes back before the checks, so that the folder can be cleared away even
    // if one of them fails.
    fs::permissions(archive_, fs::perms::owner_all);
    // A failure passes through the same two progress steps and also ends with "Done!"; only the
    // caption and the message differ from a success.
    EXPECT_EQ(Steps(log.NewText()),
              (std::vector<std::string>{"ArchiveProgressBarForm: Anonymizing Study...",
                                        "ArchiveProgressBarForm: Saving Archive to File...",
                                        "CAPTION = Study Archival Failed", std::string("MESSAGE = ") + FailedText,
                                        "ArchiveProgressBarForm: Done!"}));
    EXPECT_TRUE(ArchiveRowIds(browser_->GetArchivePanel()).empty());
    EXPECT_TRUE(IndexFiles(archive_).empty());
}

TEST_F(StudyArchivalTest, ConfirmingWithEmptyTextsArchivesOnAWorker) {
    Open();
    auto loaded = rt_study_testing::LoadStudy("study");
    ASSERT_TRUE(loaded.study);
    ArchiveStudyForm* form = GetArchiveStudyForm();
    {
        // StartStudyArchival gets no archive path, so the working directory decides where the
        // archive lands. This scope ends before the worker is joined, so the test relies on the
        // place being settled while the job is started.
        testing_support::ScopedWorkingDirectory inside(program_);
        form->Open("", [&](std::string id, std::string description) {
            StartStudyArchival(loaded.study, std::move(id), std::move(description), dirs_);
        });
        form->EventOccured(form->GetArchiveButton());
    }
    // Join first, then run the queue: only after the worker has ended are all its posted tasks
    // queued. The other way round, RunAll could miss them and the row would be absent.
    EXPECT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    // One row whose ID is empty, which is not the same as no rows.
    EXPECT_EQ(ArchiveRowIds(browser_->GetArchivePanel()), (std::multiset<std::string>{""}));
    EXPECT_EQ(IndexFiles(archive_).size(), 1u);
    EXPECT_EQ(RootChild("ArchiveProgressBarForm"), nullptr);
}
