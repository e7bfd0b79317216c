// Saving and loading a navigation session: a folder below "Images" with an XML manifest, one
// record file per image and voxel object, and list files of points, trajectories and tracking.
#include "navigation/NavigationSessionFiles.h"

#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "navigation/NavigationInterface.h"
#include "navigation/NavigationRecordList.h"
#include "navigation/RecordStream.h"

namespace {

// The caller passes its own __LINE__, so the log names the step that failed. The prefix is fixed
// to SaveManifest, which leaves this helper useful to that method alone.
std::string SaveLine(int line, const std::string& text) {
    return FormatString("NavigationInterface::SaveManifest(%d):  ", line) + text;
}

// The file named by a manifest entry, or "" when the value is not a plain name: every file of a
// session lies in the manifest's own folder.
std::string ManifestFilePath(const std::string& folder, const std::string& file) {
    // A missing "File" attribute arrives here as an empty string and is refused together with
    // separators and "..", before a path is built from it.
    if (!IsPlainName(file))
        return {};
    // Joining can drop the folder: on Windows "C:x" passes IsPlainName, yet operator/ lets its
    // drive replace the folder, and the parent check below then refuses it. The comparison needs a
    // folder without a trailing separator, as GetPathFolder returns it; "a/" would not equal the
    // parent "a".
    const std::filesystem::path joined = std::filesystem::path(folder) / file;
    if (joined.parent_path() != std::filesystem::path(folder))
        return {};
    return joined.string();
}

// A null element and a missing attribute both give "", which ManifestFilePath refuses, so callers
// need no check of their own.
std::string FileAttribute(const TiXmlElement* element) {
    const char* value = element ? element->Attribute("File") : nullptr;
    return value ? value : "";
}

// The record file's manifest entry. The IMAGE header's coordinate field is not part of the
// record's bytes: an entry whose record came in LPS says so ("Coordinates"); none means RAS, the
// protocol's default, so RAS sessions keep the manifest they always had.
TiXmlElement* RecordEntry(const char* elementName, const std::string& file, const NavigationImageBase& record) {
    // The entry is a raw pointer until the caller links it into a list element, which then owns
    // and deletes it.
    auto* entry = new TiXmlElement(elementName);
    entry->SetAttribute("File", file);
    if (record.Coordinates == PatientConvention::LPS)
        entry->SetAttribute("Coordinates", "LPS");
    return entry;
}

// Any value other than exactly "LPS", or no attribute, reads as RAS.
PatientConvention CoordinatesAttribute(const TiXmlElement* entry) {
    const char* value = entry->Attribute("Coordinates");
    return value && std::string(value) == "LPS" ? PatientConvention::LPS : PatientConvention::RAS;
}

// Logs the name as the manifest gives it, because a refused name has no path to show.
void LogMissingFile(const std::string& manifestName, const std::string& file) {
    Log("Unable to open file from manifest: " + manifestName + " - " + file);
}

// Reads only the first element of that name. No such element means an empty list without a log
// line; a refused name or an unreadable file also gives an empty list, but is logged.
template <typename Record>
std::vector<Record> LoadList(const TiXmlElement* root, const char* elementName, const std::string& folder,
                             const std::string& manifestName) {
    const TiXmlElement* element = root->FirstChildElement(elementName);
    if (!element)
        return {};
    const std::string file = FileAttribute(element);
    const std::string path = ManifestFilePath(folder, file);
    NavigationRecordList<Record> list;
    if (path.empty() || !list.ReadFromFile(path)) {
        LogMissingFile(manifestName, file);
        return {};
    }
    return list.GetLoaded();
}

// Loads every child of the list element, whatever the child is called, and keys each record by the
// DeviceName found in its file, not by anything in the manifest. A file that fails is logged and
// skipped, and the others still load.
template <typename Record>
std::map<std::string, std::shared_ptr<Record>> LoadRecordFiles(const TiXmlElement* root, const char* listName,
                                                               const std::string& folder,
                                                               const std::string& manifestName) {
    std::map<std::string, std::shared_ptr<Record>> records;
    const TiXmlElement* list = root->FirstChildElement(listName);
    for (const TiXmlElement* entry = list ? list->FirstChildElement() : nullptr; entry;
         entry = entry->NextSiblingElement()) {
        const std::string file = FileAttribute(entry);
        const std::string path = ManifestFilePath(folder, file);
        auto record = std::make_shared<Record>();
        if (path.empty() || !record->LoadFromFile(path)) {
            LogMissingFile(manifestName, file);
            continue;
        }
        // Set after the load, because the file's bytes do not carry the convention.
        record->Coordinates = CoordinatesAttribute(entry);
        // With two files for one DeviceName, the later entry replaces the earlier one.
        records[record->DeviceName] = record;
    }
    return records;
}

// TinyXML's own file reading takes a folder's reported size at face value; read only regular
// files, and only as many bytes as they hold.
bool ReadManifestText(const std::string& path, std::string& text) {
    // The error_code overload reports a missing or unreachable path as false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    std::ostringstream content;
    content << stream.rdbuf();
    // An empty file sets the fail bit on content, not on stream, so it passes here with empty
    // text; the parser then reports the empty document as an error.
    if (stream.bad())
        return false;
    text = content.str();
    return true;
}

// The whole text is built in memory first, so the callback has one write to do and answers with
// the stream's state.
bool WriteManifest(const TiXmlDocument& document, const std::string& path) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string text = printer.Str();
    return WriteFileReplacing(path, [&text](std::ostream& stream) {
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        return static_cast<bool>(stream);
    });
}

} // namespace

// "/a/b/s.xml" gives "/a/b" without a trailing separator, and a bare "s.xml" gives "", which
// ManifestFilePath can still join and compare.
std::string GetPathFolder(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // fall below 0x20 and get accented names refused.
    for (unsigned char character : name) {
        if (character == '/' || character == '\\' || character < 0x20 || character == 0x7F)
            return false;
    }
    return true;
}

// The saved list is flat, so a repeated name is the only sign of a new frame. The names A, B, A,
// C, B give the frames [A, B] and [A, C, B]; neighbouring frames that share no name come back as
// one.
std::vector<std::vector<NavigationTrackingData>>
GroupTrackingFrames(const std::vector<NavigationTrackingData>& records) {
    std::vector<std::vector<NavigationTrackingData>> frames;
    std::vector<NavigationTrackingData> frame;
    std::set<std::string> names;
    for (const NavigationTrackingData& record : records) {
        if (names.count(record.Name)) {
            frames.push_back(std::move(frame));
            // A moved-from vector has no guaranteed content, so it is cleared before it is filled
            // again.
            frame.clear();
            names.clear();
        }
        names.insert(record.Name);
        frame.push_back(record);
    }
    // No repeated name closes the last frame, so it is added here; without records there are no
    // frames at all.
    if (!frame.empty())
        frames.push_back(std::move(frame));
    return frames;
}

// Checks both names, makes the folder, writes the record files list by list and the manifest last.
// A record file that fails is logged and left out while the save goes on; false means a bad name,
// no folder or no manifest. The list locks are taken one after another, so the lists may stem from
// slightly different moments.
bool NavigationInterface::SaveManifest(std::string fileName) {
    if (fileName.empty()) {
        Log(SaveLine(__LINE__, "Unable to create Manifest Directory (Manifest Filename was Empty)"));
        return false;
    }
    const std::string manifestName = GetManifestName();
    if (manifestName.empty()) {
        Log(SaveLine(__LINE__, "Unable to create Manifest Directory (Prefix was Empty)"));
        return false;
    }
    // Both names come from outside and become path components: they must stay in "Images".
    if (!IsPlainName(manifestName)) {
        Log(SaveLine(__LINE__, "Unable to create Manifest Directory (Prefix was not a plain folder name)"));
        return false;
    }
    if (!IsPlainName(fileName)) {
        Log(SaveLine(__LINE__, "Unable to create Manifest Directory (Manifest Filename was not a plain file name)"));
        return false;
    }
    const std::string programFolder = WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
    const std::string folder = programFolder + "/Images/" + manifestName + "/";
    std::error_code error;
    // The return value is ignored because it is also false for a folder that already exists. The
    // error code and the directory test decide, so a second save under the same prefix reuses the
    // folder.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        Log(SaveLine(__LINE__, "Unable to create Manifest Directory: " + folder));
        return false;
    }

    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    // The root is a raw pointer until the document takes it near the end; an early return in
    // between would leak it with everything linked below it.
    auto* root = new TiXmlElement("Manifest");
    root->SetAttribute("Prefix", manifestName);

    {
        // Held while the files are written, because the loop walks the live map.
        ScopedLock lock(imageLock_);
        if (!images_.empty()) {
            auto* list = new TiXmlElement("Images");
            int32_t position = 0;
            for (const auto& [deviceName, image] : images_) {
                // The number is used up even by a null entry: with the second of three images
                // null, the files are "Image 0.igti" and "Image 2.igti". Gaps do not matter, since
                // loading takes the names from the manifest.
                const std::string name = FormatString("Image %d.igti", position++);
                if (!image)
                    continue;
                if (image->SaveToFile(folder + name)) {
                    // Only a file that was written gets an entry, so the manifest does not point
                    // at a failed one.
                    list->LinkEndChild(RecordEntry("Image", name, *image));
                } else {
                    Log(SaveLine(__LINE__, "Unable To Save Image: " + folder + name));
                }
            }
            root->LinkEndChild(list);
        }
    }
    {
        // The image lock is already released here, so the two are not held together.
        ScopedLock lock(objectLock_);
        if (!objects_.empty()) {
            auto* list = new TiXmlElement("VoxelObjects");
            int32_t position = 0;
            for (const auto& [deviceName, object] : objects_) {
                const std::string name = FormatString("Object %d.igto", position++);
                if (!object)
                    continue;
                if (object->SaveToFile(folder + name)) {
                    list->LinkEndChild(RecordEntry("Object", name, *object));
                } else {
                    Log(SaveLine(__LINE__, "Unable To Save Object: " + folder + name));
                }
            }
            root->LinkEndChild(list);
        }
    }
    // Generic because each list holds another record type. All lists log the same line number from
    // here, so the failure text has to tell them apart.
    const auto saveList = [&](auto& list, const char* elementName, const char* file, const char* failure) {
        if (list.WriteToFile(folder + file)) {
            auto* entry = new TiXmlElement(elementName);
            entry->SetAttribute("File", file);
            root->LinkEndChild(entry);
        } else {
            Log(SaveLine(__LINE__, failure + folder + file));
        }
    };
    {
        ScopedLock lock(pointLock_);
        // An empty list gets neither file nor element, and LoadList turns the missing element back
        // into an empty list.
        if (!points_.empty()) {
            NavigationRecordList<NavigationPoint> list;
            list.Append(points_);
            saveList(list, "Points", "Points.pts", "Unable To Save Points: ");
        }
    }
    {
        ScopedLock lock(trajectoryLock_);
        if (!trajectories_.empty()) {
            NavigationRecordList<NavigationTrajectory> list;
            list.Append(trajectories_);
            saveList(list, "Trajectories", "Trajectories.traj", "Unable To Save Trajectories: ");
        }
    }
    {
        ScopedLock lock(trackingLock_);
        if (!trackingHistory_.empty()) {
            NavigationRecordList<NavigationTrackingData> list;
            // Frames are appended in order, which GroupTrackingFrames relies on to split them
            // again.
            for (const TrackingFrame& frame : trackingHistory_)
                list.Append(frame);
            saveList(list, "TrackingData", "TrackingData.ihst", "Unable To Save Tracking Data: ");
        }
    }

    document.LinkEndChild(root);
    const std::string manifestPath = folder + fileName;
    if (!WriteManifest(document, manifestPath)) {
        Log(SaveLine(__LINE__, "Unable To Save Manifest File itselt: " + manifestPath));
        return false;
    }
    return true;
}

// Reads all files into locals before taking a list lock, then swaps the lists in. A manifest that
// cannot be read or parsed leaves the session as it was; missing record files are only logged, and
// the result is still true.
bool NavigationInterface::LoadManifest(std::string path) {
    if (path.empty())
        return false;
    const std::string folder = GetPathFolder(path);
    std::string text;
    if (!ReadManifestText(path, text))
        return false;
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error())
        return false;
    const TiXmlElement* root = document.FirstChildElement("Manifest");
    if (!root)
        return false;
    const char* prefix = root->Attribute("Prefix");
    // Building a string from a null pointer is undefined, hence the test. Without the attribute
    // the name becomes empty, which SaveManifest refuses.
    const std::string manifestName = prefix ? prefix : "";
    SetManifestName(manifestName);

    auto images = LoadRecordFiles<NavigationImage>(root, "Images", folder, manifestName);
    auto objects = LoadRecordFiles<NavigationObject>(root, "VoxelObjects", folder, manifestName);
    auto points = LoadList<NavigationPoint>(root, "Points", folder, manifestName);
    auto trajectories = LoadList<NavigationTrajectory>(root, "Trajectories", folder, manifestName);
    auto tracking = LoadList<NavigationTrackingData>(root, "TrackingData", folder, manifestName);

    // The callback lock first, then one list lock at a time: the session's lock order.
    ScopedLock callbacks(callbackLock_);
    {
        ScopedLock lock(imageLock_);
        // The loaded map replaces the old one completely, so images absent from the manifest are
        // gone. The callbacks fire with the callback lock and this list's lock held.
        images_ = std::move(images);
        for (const auto& [deviceName, image] : images_)
            FireImage(image);
    }
    {
        ScopedLock lock(objectLock_);
        objects_ = std::move(objects);
        for (const auto& [deviceName, object] : objects_)
            FireObject(object);
    }
    {
        ScopedLock lock(pointLock_);
        points_ = std::move(points);
        // A list that loads empty still replaces the old one, but fires no callback.
        if (!points_.empty())
            FirePoints(points_);
    }
    {
        ScopedLock lock(trajectoryLock_);
        trajectories_ = std::move(trajectories);
        if (!trajectories_.empty())
            FireTrajectories(trajectories_);
    }
    {
        ScopedLock lock(trackingLock_);
        // Tracking is regrouped into frames, so the history is refilled instead of moved over, and
        // no callback fires for it.
        trackingHistory_.clear();
        for (auto& frame : GroupTrackingFrames(tracking))
            trackingHistory_.push_back(std::move(frame));
    }
    return true;
}
