/*
 * Sorts a study's series by modality into named float volumes and structure contours, then makes
 * one volume the target's reference image. Load drives this: each series has its own try block, so
 * one that throws is logged and the next still runs, while whatever it had already stored stays.
 * ChooseReference has to come last because it compares the collected volumes. volumes_ and frames_
 * are filled together under the same names, and imageNames_ tells the image volumes from the dose
 * volumes. The reading functions are lenient: missing or unreadable values become empty text, zero
 * or an empty list.
 */
#include "scans/SeriesDicomImporter.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <itkMacro.h>

#include <algorithm>
#include <cstdio>

#include "foundation/Log.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"

namespace {

// Looks in this item alone, as OFFalse keeps the search out of nested sequences; several values
// come back joined by backslashes. DICOM pads text to an even length, and padding left at the end
// would break comparisons such as the one with CLOSED_PLANAR.
std::string TextOf(DcmItem& item, const DcmTagKey& tag) {
    OFString text;
    if (item.findAndGetOFStringArray(tag, text, OFFalse).bad())
        return {};
    std::string value(text.c_str(), text.length());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    return value;
}

// 0 when the value is absent or unreadable.
long IntegerOf(DcmItem& item, const DcmTagKey& tag) {
    long value = 0;
    if (std::sscanf(TextOf(item, tag).c_str(), "%ld", &value) != 1)
        return 0;
    return value;
}

// The pointers still belong to the dataset, so they may be used only while it exists and its
// sequences are unchanged. An absent sequence gives an empty list, which callers simply loop over.
std::vector<DcmItem*> ItemsOf(DcmItem& item, const DcmTagKey& tag) {
    std::vector<DcmItem*> items;
    DcmSequenceOfItems* sequence = nullptr;
    if (item.findAndGetSequence(tag, sequence, OFFalse).good() && sequence) {
        for (unsigned long i = 0; i < sequence->card(); ++i)
            items.push_back(sequence->getItem(i));
    }
    return items;
}

// Backslash-separated values; an unreadable one counts as 0.
std::vector<double> NumbersOf(const std::string& text) {
    std::vector<double> numbers;
    if (text.empty())
        return numbers;
    size_t start = 0;
    // An unreadable piece keeps its place, so the coordinates after it do not shift: 10\x\30 gives
    // 10, 0 and 30.
    while (true) {
        const size_t end = text.find('\\', start);
        double value = 0.0;
        std::sscanf(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str(), "%lf",
                    &value);
        numbers.push_back(value);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return numbers;
}

size_t VoxelsOf(const Series::ImageType& image) {
    const auto size = image.GetLargestPossibleRegion().GetSize();
    return static_cast<size_t>(size[0]) * size[1] * size[2];
}

// FrameOfReferenceUID (0020,0052) of the series' image at the index: a dose volume is built from
// one image, the volume of a stack from images that share one frame.
std::string FrameOfReferenceOf(ImportDicomSeries& series, size_t index) {
    const std::vector<std::shared_ptr<ImportDicomImage>> images = series.GetImages();
    // A missing image gives an empty frame name and not an error, so its volume can still be
    // entered.
    if (index >= images.size() || !images[index])
        return {};
    std::string uid = images[index]->GetTagString(DCM_FrameOfReferenceUID);
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0'))
        uid.pop_back();
    return uid;
}

// The colour is read as decimal: "010" is ten, not octal eight.
void ReadColour(DcmItem& item, Structure& structure) {
    int red = 0, green = 0, blue = 0;
    // Unless all three numbers can be read, the structure keeps the colour it had.
    if (std::sscanf(TextOf(item, DCM_ROIDisplayColor).c_str(), "%d\\%d\\%d", &red, &green, &blue) != 3)
        return;
    // The mask keeps the low eight bits and does not clamp: 256 becomes 0 and 300 becomes 44.
    structure.Color = {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF),
                       static_cast<uint8_t>(blue & 0xFF), 255};
}

// The announced point count is cut to the values the item holds, so a short or lying item keeps
// its points and the items after it are still read.
void ReadContour(DcmItem& item, long roiNumber, Structure& structure) {
    if (TextOf(item, DCM_ContourGeometricType) != "CLOSED_PLANAR")
        return;
    const long announced = IntegerOf(item, DCM_NumberOfContourPoints);
    const std::vector<double> values = NumbersOf(TextOf(item, DCM_ContourData));
    // Only whole triples count: 10 values hold 3 points and the tenth is left out. With 5 points
    // announced 3 are read, with 2 announced 2 are read, and both cases are logged.
    const size_t held = values.size() / 3;
    // The sign is tested before the cast, which would turn -1 into a huge count.
    const size_t count = announced <= 0 ? 0 : std::min(static_cast<size_t>(announced), held);
    if (announced < 0 || static_cast<size_t>(announced) != held)
        Log("ROI " + std::to_string(roiNumber) + ": a contour announces " + std::to_string(announced) +
            " points and holds " + std::to_string(held) + "; " + std::to_string(count) + " read");
    if (count == 0)
        return;
    auto polygon = Structure::Polygon::New();
    // With count = 4 this adds five points, p running 0, 1, 2, 3, 0. Since p stays below count,
    // the three reads stay inside values.
    for (size_t i = 0; i <= count; ++i) {
        // The closing copy of the first point makes the outline explicitly closed.
        const size_t p = i == count ? 0 : i;
        itk::SpatialObjectPoint<3> point;
        point.SetPositionInObjectSpace(values[3 * p], values[3 * p + 1], values[3 * p + 2]);
        polygon->AddPoint(point);
    }
    polygon->SetIsClosed(true);
    polygon->Update();
    // The z of the first point stands for the whole contour. Narrowing it to float makes values
    // that differ only by a rounding, such as 12.3 and 12.30000001, the same number.
    structure.AddContour(static_cast<double>(static_cast<float>(values[2])), polygon);
}

} // namespace

SeriesDicomImporter::SeriesDicomImporter(Series::Pointer target) : target_(std::move(target)) {}

SeriesDicomImporter::~SeriesDicomImporter() = default;

// Null can also mean that the name was entered but its volume could not be built; GetVolumes tells
// the two cases apart.
SeriesDicomImporter::VolumePointer SeriesDicomImporter::GetVolume(const std::string& name) const {
    const auto found = volumes_.find(name);
    return found == volumes_.end() ? VolumePointer() : found->second;
}

std::string SeriesDicomImporter::GetFrameOfReference(const std::string& name) const {
    const auto found = frames_.find(name);
    return found == frames_.end() ? std::string() : found->second;
}

// Returning before frames_ is touched keeps both maps describing the same volume. A null volume
// takes the name as well, so a later one under that name does not replace it.
bool SeriesDicomImporter::AddVolume(const std::string& name, VolumePointer volume, std::string frameOfReference) {
    if (!volumes_.emplace(name, std::move(volume)).second)
        return false;
    frames_.emplace(name, std::move(frameOfReference));
    return true;
}

void SeriesDicomImporter::Load(const std::shared_ptr<ImportDicomStudy>& study) {
    if (!study) {
        Log("Study didn't exist, how did we get here?!");
        return;
    }
    for (const std::shared_ptr<ImportDicomSeries>& series : study->GetSeries()) {
        try {
            const std::string modality = series->GetTag(DCM_Modality);
            const std::string uid = series->GetTag(DCM_SeriesInstanceUID);
            if (modality == "CT" || modality == "MR" || modality == "PT") {
                // The name is marked as an image only if this call entered it; otherwise a dose
                // volume already holding the name would be taken for an image.
                if (AddVolume(uid, series->LoadImageVolume(), FrameOfReferenceOf(*series, 0)))
                    imageNames_.insert(uid);
            } else if (modality == "RTDOSE") {
                if (series->IsMultiFrame()) {
                    const size_t images = series->GetImages().size();
                    // The suffix counts from 1 and the index from 0, so image 0 is entered as
                    // number 1. The suffix keeps the volumes of one series apart, as they share
                    // its UID.
                    for (size_t i = 0; i < images; ++i)
                        AddVolume(uid + " Dose Voolume" + std::to_string(i + 1),
                                  series->LoadMultiFrameVolume(static_cast<int32_t>(i)),
                                  FrameOfReferenceOf(*series, i));
                } else {
                    AddVolume(uid, series->LoadImageVolume(), FrameOfReferenceOf(*series, 0));
                }
            } else if (modality == "RTSTRUCT") {
                for (const std::shared_ptr<ImportDicomImage>& image : series->GetImages()) {
                    // The shared pointer keeps the dataset alive while it is parsed; an image
                    // without a dataset is passed over.
                    if (std::shared_ptr<ImportDicomDataset> holder = image->GetDataset())
                        ParseStructureSet(*holder);
                }
            }
        } catch (const itk::ExceptionObject& error) {
            Log(std::string(error.GetLocation()) + "(" + std::to_string(error.GetLine()) +
                "): " + error.GetDescription());
        } catch (...) {
            Log("Unknown exception 3");
        }
    }
    ChooseReference();
}

// Makes one pass over the image volumes and a second over the others only if the first found
// nothing. A CT of 512 x 512 x 100 (26,214,400 voxels) is thus chosen over a dose of 600 x 600 x
// 100 (36,000,000). The strict comparison keeps the first name on a tie, since the map runs in
// name order.
void SeriesDicomImporter::ChooseReference() {
    // The dose and the structures are placed on the image series: a dose grid finer than its
    // CT would otherwise take the reference and cut the CT down to the dose's box.
    VolumePointer reference;
    for (const bool images : {true, false}) {
        for (const auto& [name, volume] : volumes_) {
            if (volume && imageNames_.count(name) == (images ? 1u : 0u) &&
                (!reference || VoxelsOf(*volume) > VoxelsOf(*reference)))
                reference = volume;
        }
        if (reference)
            break;
    }
    // Without a usable volume the target keeps the reference image it had, and the name list is
    // left as it was.
    if (!reference)
        return;
    volumeNames_.clear();
    for (const auto& [name, volume] : volumes_) {
        if (volume == reference)
            volumeNames_.push_back(name);
    }
    // Name order is text order, so a dose volume with suffix 10 is listed before the one with
    // suffix 2.
    for (const auto& [name, volume] : volumes_) {
        if (volume && volume != reference)
            volumeNames_.push_back(name);
    }
    target_->ReferenceImage = reference;
}

// Needs two passes because contours refer to their region by number: the first makes a structure
// for each region and indexes it, the second looks it up to add colour and contours. Contours
// whose number is not in the table are skipped, and a region without contours still stays in the
// series.
void SeriesDicomImporter::ParseStructureSet(ImportDicomDataset& holder) {
    holder.Visit([this](DcmDataset& dataset) {
        // Local to this file: a later item with the same number takes the entry, and both
        // structures stay in the series.
        std::map<long, Structure::Pointer> table;
        for (DcmItem* item : ItemsOf(dataset, DCM_StructureSetROISequence)) {
            Structure::Pointer structure = Structure::New();
            structure->Name = TextOf(*item, DCM_ROIName);
            structure->Owner = target_.GetPointer();
            // The series and the table point to the same object, so what the second loop adds
            // appears in the series.
            target_->Structures.push_back(structure);
            table[IntegerOf(*item, DCM_ROINumber)] = structure;
        }
        for (DcmItem* item : ItemsOf(dataset, DCM_ROIContourSequence)) {
            const long number = IntegerOf(*item, DCM_ReferencedROINumber);
            const auto found = table.find(number);
            if (found == table.end())
                continue;
            ReadColour(*item, *found->second);
            for (DcmItem* contour : ItemsOf(*item, DCM_ContourSequence))
                ReadContour(*contour, number, *found->second);
        }
    });
}
