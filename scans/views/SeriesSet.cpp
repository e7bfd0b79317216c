#include "scans/views/SeriesSet.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/oflog/oflog.h>

#include <itkImage.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "foundation/LargeBuffers.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/MessageBoxForm.h"
#include "platform/Cursors.h"
#include "render/LoadingScreen.h"
#include "render/PatientFrame.h"
#include "render/SeriesVolume.h"
#include "render/VolumeFile.h"
#include "scans/DicomCodecs.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"

namespace {

constexpr const char* UnableToLoadText =
    "Unable to load selected volume. Make sure the images are a properly formatted and aligned dicom image series.";

// A key of one or two ASCII digits names a body area; anything else is a UID.
bool IsAreaKey(const std::string& key) {
    return !key.empty() && key.size() < 3 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file below the program's scans folder ("scans" and "Scans" both resolve).
std::string ScansFile(const std::string& relative) {
    return NativePath(WorkingDirectory + "/Oculent/Scans/" + relative);
}

bool LoadXml(const std::string& path, TiXmlDocument& document) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool loaded = document.LoadFile(file);
    std::fclose(file);
    return loaded;
}

// A window bound clamped to 0..1 (a value not above 0 gives 0, not below 1 gives 1; NaN 0).
float ClampWindow(double value) {
    if (!(value > 0.0))
        return 0.0f;
    if (value >= 1.0)
        return 1.0f;
    return static_cast<float>(value);
}

// The folder scan reads thousands of headers; DCMTK's own warnings about odd files would bury
// the system's log.
void QuietDcmtkReading() {
    static std::once_flag once;
    std::call_once(once, [] { OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::FATAL_LOG_LEVEL); });
}

} // namespace

SeriesSet::SeriesSet() {
    SetKeepVoxels(true);
}

std::string SeriesSet::FolderCachePath(const std::string& folder, const std::string& key) {
    return folder + "/" + SeriesCacheName(key);
}

std::string SeriesSet::ProgramCachePath(const std::string& key) {
    return WorkingDirectory + "/Images/" + SeriesCacheName(key);
}

bool SeriesSet::Load(const std::string& folder, const std::string& key) {
    if (!IsMainThread()) {
        Log(FormatString("* %d|SeriesSet::Load Not on the main thread", __LINE__));
        return false;
    }
    return LoadSeries(folder, key, true);
}

bool SeriesSet::LoadSeries(const std::string& folder, const std::string& key, bool areaKeyAllowed) {
    if (areaKeyAllowed && IsAreaKey(key)) {
        const int32_t area = std::stoi(key);
        const std::string uid = ReadSeriesInstanceUid(area);
        // The nested load takes whatever the file names as a UID, so "7" naming "7" ends.
        if (uid.empty() || !LoadSeries(folder, uid, false))
            return false;
        ApplySliceThicknessWindow(*this, area);
        return true;
    }
    const auto self = std::static_pointer_cast<BasicVolumeTexture>(weak_from_this().lock());
    if (!self) {
        Log(FormatString("* %d|SeriesSet::Load Not held by a shared pointer", __LINE__));
        return false;
    }
    bool loaded = LoadVolumeFile(FolderCachePath(folder, key), self);
    if (!loaded) {
        loaded = LoadVolumeFile(ProgramCachePath(key), self);
        if (loaded)
            Log("Loaded the series from a set file");
    }
    if (!loaded && !ImportSeries(folder, key))
        return false;
    // The voxels rise in slice location (as every cache holds them) along patient LPS axes: the
    // head end goes toward the area's last slice.
    SetPlacementMatrix(PatientToBodyMatrix(PatientConvention::LPS));
    // Caches of earlier versions name the series UID.
    name = SeriesSetName;
    GetIdentity();
    return true;
}

bool SeriesSet::ImportSeries(const std::string& folder, const std::string& key) {
    auto directory = std::make_shared<DicomDirectory>();
    LoadingScreen& screen = LoadingScreen::Get();
    screen.SetMessage(4, "Loading Scans...", "  SeriesSet::Load");
    // An empty folder would make the scan start at the file system's root.
    if (!folder.empty())
        ForEachFile(folder + "/", true,
                    [&directory](const std::string& path) { AddDicomFileToDirectory(*directory, path); });
    screen.Step();
    const std::shared_ptr<ImportDicomSeries> series = directory->FindSeries(key);
    if (!series) {
        ShowMessage("There was no Series matching the requested Series Instance UID found in: " + folder,
                    "File Not Found");
        SetMouseCursor(0);
        return false;
    }
    // A series that is not monochrome has no float volume to show: it fails as an empty image.
    FloatVolumePointer image;
    if (series->IsMonochrome)
        image = series->LoadImageVolume();
    screen.Step();
    directory.reset();
    if (!image) {
        ShowMessage(UnableToLoadText, "Error");
        SetMouseCursor(0);
        return false;
    }
    // Named before the cache is written, so the file and every set loaded from it carry the
    // name the set has in memory, and a loaded set saves the file it was read from.
    SetSeriesImage(SeriesSetName, image);
    screen.Step();

    const std::string cache = ProgramCachePath(key);
    std::error_code error;
    std::filesystem::create_directories(NativePath(WorkingDirectory + "/Images"), error);
    const auto self = std::static_pointer_cast<BasicVolumeTexture>(shared_from_this());
    // Deflating the voxels takes seconds: the file is written behind from the normalised image,
    // which equals the voxels and is kept until then.
    const size_t count = image->GetBufferedRegion().GetNumberOfPixels();
    const std::shared_ptr<const float> written(std::make_shared<FloatVolumePointer>(image), image->GetBufferPointer());
    image = nullptr;
    if (!SaveVolumeFileBehind(cache, self, written, count, [](bool saved) {
            if (!saved)
                Log("Unable to save the series to a set file");
        }))
        Log("Unable to save the series to a set file");
    SetMouseCursor(0);
    return true;
}

bool SeriesSet::SetSeriesImage(const std::string& newName, FloatVolumePointer& image) {
    if (!image)
        return false;
    ScopedLock lock(volumeLock);
    name = newName;
    // The import gives modality values (CT -1024..3071): they are normalised, not clamped.
    const FloatImageRange range = NormalizeFloatImage(image, true);
    SetNormalizedFloatValues(*this, range, range.minimum, range.maximum);
    const auto imageSpacing = image->GetSpacing();
    const auto size = image->GetBufferedRegion().GetSize();
    spacing = glm::dvec3(imageSpacing[0], imageSpacing[1], imageSpacing[2]);
    width = static_cast<int32_t>(size[0]);
    height = static_cast<int32_t>(size[1]);
    depth = static_cast<int32_t>(size[2]);
    const size_t count = static_cast<size_t>(size[0]) * size[1] * size[2];
    const float* pixels = image->GetBufferPointer();
    voxels.reserve(count);
    FaultInPages(voxels.data(), count * sizeof(float));
    voxels.assign(pixels, pixels + count);
    textureReady = false;
    cachedSlice = -1;
    GetIdentity();
    return true;
}

void SeriesSet::ApplySliceThicknessWindow(BasicVolumeTexture& volume, int32_t area) {
    TiXmlDocument document;
    if (!LoadXml(ScansFile("SliceThicknesses.xml"), document))
        return;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "SliceThicknesses")
        return;
    const std::string wanted = std::to_string(area);
    for (const TiXmlElement* entry = root->FirstChildElement("BodyArea"); entry;
         entry = entry->NextSiblingElement("BodyArea")) {
        const char* areaText = entry->Attribute("Area");
        if ((areaText ? std::string(areaText) : std::string()) != wanted)
            continue;
        const TiXmlElement* texture = entry->FirstChildElement("Texture");
        if (!texture)
            continue;
        double centre = 0.0, width = 0.0, threshold = 0.0;
        if (texture->QueryDoubleAttribute("WindowCenter", &centre) != TIXML_SUCCESS)
            centre = 0.0;
        if (texture->QueryDoubleAttribute("WindowWidth", &width) != TIXML_SUCCESS)
            width = 0.0;
        // Stored as floats.
        const double c = static_cast<float>(centre);
        const double w = static_cast<float>(width);
        volume.SetWindowMinimum(ClampWindow(c - w * 0.5));
        volume.SetWindowMaximum(ClampWindow(c + w * 0.5));
        if (texture->QueryDoubleAttribute("ScanThreshold", &threshold) == TIXML_SUCCESS)
            volume.threshold = static_cast<float>(threshold);
        return;
    }
}

std::string ReadSeriesInstanceUid(int32_t area) {
    const std::string path = ScansFile(std::to_string(area) + "/SeriesInstanceUID.xml");
    if (!FileExists(path))
        return {};
    TiXmlDocument document;
    if (!LoadXml(path, document))
        return {};
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "DicomSeries")
        return {};
    const char* uid = root->Attribute("SeriesInstanceUID");
    const std::string text = uid ? uid : "";
    Log("Series Instance UID: " + text);
    return text;
}

void AddDicomFileToDirectory(DicomDirectory& directory, const std::string& path) {
    QuietDcmtkReading();
    PrepareDicomParsing();
    auto file = std::make_shared<DcmFileFormat>();
    if (file->loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 32, ERM_autoDetect).bad())
        return;
    OFString sopInstanceUid;
    if (file->getDataset()->findAndGetOFString(DCM_SOPInstanceUID, sopInstanceUid).bad() || sopInstanceUid.empty())
        return;
    directory.AddFile(file);
}
