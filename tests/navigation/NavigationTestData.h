// Records with known values, byte helpers and the program-folder switch shared by the
// navigation tests.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "navigation/NavigationImage.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationPoint.h"
#include "navigation/NavigationTrackingData.h"
#include "navigation/NavigationTrajectory.h"

namespace navigation_test {

// "01 0a FF" -> the three bytes.
std::string Hex(const std::string& text);

template <typename Record> std::string RecordBytes(const Record& record) {
    std::ostringstream stream;
    record.Write(stream);
    return stream.str();
}

template <typename Record> bool ReadRecord(Record& record, const std::string& bytes) {
    std::istringstream stream(bytes);
    return record.Read(stream);
}

NavigationPoint SamplePoint(const std::string& name);
NavigationTrajectory SampleTrajectory(const std::string& name);
NavigationTrackingData SampleTracking(const std::string& name, float x);
std::shared_ptr<NavigationImage> SampleImage(const std::string& deviceName, size_t voxelCount);
std::shared_ptr<NavigationObject> SampleObject(const std::string& deviceName, size_t voxelCount);
NavigationImageMeta SampleImageMeta(const std::string& name);
NavigationObjectMeta SampleObjectMeta(const std::string& name);

// Points the program folder (WorkingDirectory) at a folder for a scope.
class ScopedProgramFolder {
  public:
    explicit ScopedProgramFolder(const std::string& folder);
    ~ScopedProgramFolder();
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;

  private:
    std::string previous_;
};

} // namespace navigation_test
