// Shared parts of the "Import All" tests: a study filed from chosen folders of an "rt-study"
// study in that order, a volume set that records its re-initialisations, and a study row's
// button wired as the row does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/StudyImportAll.h"

namespace study_import_all_testing {

struct FiledStudy {
    std::shared_ptr<DicomDirectory> directory;
    std::shared_ptr<ImportDicomStudy> study;
};

// The series folders of rt-study/<study>, filed one after the other: the study lists its series
// in that order.
inline FiledStudy FileStudy(const std::string& study, const std::vector<std::string>& folders) {
    FiledStudy filed;
    filed.directory = std::make_shared<DicomDirectory>();
    for (const auto& folder : folders)
        scans_test::FileFolder(*filed.directory, scans_test::FixtureSet("rt-study") + "/" + study + "/" + folder);
    const auto patients = filed.directory->GetPatients();
    if (patients.size() == 1 && patients[0]->GetStudies().size() == 1)
        filed.study = patients[0]->GetStudies()[0];
    return filed;
}

// Records the thread of every InitializeVolumes; runs the real one only with a GL context.
class CountingSet : public VolumeTexture {
  public:
    explicit CountingSet(bool withContext) : VolumeTexture(nullptr, nullptr), withContext_(withContext) {}
    void InitializeVolumes() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
        }
        if (withContext_)
            VolumeTexture::InitializeVolumes();
    }
    std::vector<std::thread::id> InitializeThreads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    size_t InitializeCount() { return InitializeThreads().size(); }

  private:
    const bool withContext_;
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

// A study row's "ButtonImportAll" as the row wires it: a press while the button is disabled is
// ignored; the job's enabling is posted to the main thread, so within one frame the button stays
// disabled. Every call of the setter is recorded.
class ImportAllRow {
  public:
    explicit ImportAllRow(std::shared_ptr<ImportDicomStudy> rowStudy) : study(std::move(rowStudy)) {}
    ~ImportAllRow() {
        // Posted enables may outlive the row in the queue; they only touch the liveness token.
        *alive_ = false;
    }

    void Press() {
        if (button.IsDisabled())
            return;
        StartImportAllSeries(study, [this, alive = alive_](bool enabled) {
            Record(enabled);
            if (!enabled) {
                button.Disable();
                return;
            }
            MainTaskQueue().Post([this, alive] {
                if (*alive)
                    button.Enable();
            });
        });
    }
    std::vector<bool> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::thread::id LastCallThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastThread_;
    }

    std::shared_ptr<ImportDicomStudy> study;
    Button button{nullptr, "ButtonImportAll", 0, 0, "Import All"};

  private:
    void Record(bool enabled) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(enabled);
        lastThread_ = std::this_thread::get_id();
    }

    // Read on the main thread only, where the posted task runs and the row is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::vector<bool> calls_;
    std::thread::id lastThread_;
};

} // namespace study_import_all_testing
