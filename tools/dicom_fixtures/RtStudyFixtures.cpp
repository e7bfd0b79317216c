/*
 * Writes synthetic RT studies to disk from tables of CT geometry and regions held by RtStudies and
 * RtBenchStudy. WriteMainStudy and WriteStudy turn one table entry into files: both start with a
 * CT, then add dose grids, a JPEG 2000 series, structure sets or a second CT. Each writer fills a
 * FixtureImage template, hands it to a SeriesBuilder and writes the images that come out;
 * structure set content enters through the template's customise hook. One UidSource and one study
 * UID run through all series of a study, which ties them together. A failed check throws and
 * leaves earlier files in place.
 */
#include "tools/dicom_fixtures/RtStudyFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace dicom_fixtures {

namespace {

const char* const RtDoseStorage = "1.2.840.10008.5.1.4.1.1.481.2";
const char* const RtStructureSetStorage = "1.2.840.10008.5.1.4.1.1.481.3";

// Turns a writer's failure into an exception, so one file that cannot be written ends the whole
// set.
void Check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

RtRoi Roi(int number, const std::string& name, const std::string& colour) {
    RtRoi roi;
    roi.number = number;
    roi.name = name;
    roi.colour = colour;
    return roi;
}

// The corners run round the square from (x0, y0), along x first. The first corner is not repeated
// at the end, as a CLOSED_PLANAR contour closes itself.
RtContour Square(double z, double x0, double x1, double y0, double y1) {
    RtContour contour;
    contour.points = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    return contour;
}

RtContour Polygon(double z, const std::vector<std::array<double, 2>>& corners) {
    RtContour contour;
    for (const auto& corner : corners)
        contour.points.push_back({corner[0], corner[1], z});
    return contour;
}

RtGeometry Axial(std::array<int, 3> size, std::array<double, 3> spacing, std::array<double, 3> origin) {
    return {size, spacing, origin, AxialOrientation};
}

// The regions for the "study" CT, whose voxel centres lie on whole millimetres in x and y: the
// squares' .25 and .75 sides therefore never pass through a centre. The order matters, since
// PutStructureSet writes the items in it and the second entry for ROI 1 has to come after the
// first.
std::vector<RtRoi> MainRois() {
    const double sz = 2.5;
    RtRoi square = Roi(1, "Square", "255\\0\\0");
    // The squares are 20 mm wide except on slice 6 (10 mm) and slice 8 (30 mm), so mixing either
    // up with a neighbour changes the area. With half 10 the sides run from -10.25 to 9.75 and
    // enclose the 20 centres -10 to 9.
    for (int k = 4; k <= 9; ++k) {
        const double half = k == 6 ? 5.0 : k == 8 ? 15.0 : 10.0;
        square.contours.push_back(Square(k * sz, -half - 0.25, half - 0.25, -half - 0.25, half - 0.25));
    }
    RtRoi ring = Roi(2, "Ring", "0\\255\\0");
    // Two nested contours on one slice: the diamond reaches 20 mm from (0.25, 0.5) along each
    // axis, and the square lies wholly inside it.
    ring.contours = {Polygon(12 * sz, {{20.25, 0.5}, {0.25, 20.5}, {-19.75, 0.5}, {0.25, -19.5}}),
                     Square(12 * sz, -5.25, 4.75, -5.25, 4.75)};
    RtRoi points = Roi(3, "Points", "128\\128\\128");
    for (double x : {-3.25, 4.75}) {
        RtContour point;
        point.type = "POINT";
        point.points = {{x, 2.25, 3 * sz}};
        points.contours.push_back(point);
    }
    // Has a name but no contour item, so from here on a region's position differs between the two
    // sequences.
    RtRoi unused = Roi(4, "Unused", "0\\0\\128");
    unused.contoured = false;
    // The empty colour makes PutStructureSet leave out the display colour.
    RtRoi triangle = Roi(5, "Triangle", "");
    triangle.contours = {Polygon(15 * sz, {{-10.25, -10.25}, {12.75, -8.25}, {-2.25, 14.75}})};
    // The heights are 1.225 and 1.25 mm: the first is nearest to slice 0, the second exactly
    // midway between slices 0 and 1. The widths of 6 and 16 mm tell the two apart.
    RtRoi edges = Roi(6, "Edges", "0\\0\\255");
    edges.contours = {Square(0.49 * sz, -3.25, 2.75, -3.25, 2.75), Square(0.5 * sz, -8.25, 7.75, -8.25, 7.75)};
    RtRoi shortRoi = Roi(7, "Short", "010\\020\\030");
    shortRoi.contours = {Square(17 * sz, -6.25, 5.75, -6.25, 5.75)};
    // The count written says 10 while the data holds 4 points, that is 12 numbers.
    shortRoi.contours[0].announced = 10;
    RtRoi after = Roi(8, "After", "255\\255\\0");
    after.contours = {Square(18 * sz, -4.25, 3.75, -4.25, 3.75)};
    // A second entry under ROI number 1: it takes the number, so ROI 1's contours go to it.
    RtRoi again = Roi(1, "Square", "");
    again.contoured = false;
    // Contours under a number that no listed item carries; being unlisted, its name is not written
    // at all.
    RtRoi stray = Roi(99, "", "");
    stray.listed = false;
    stray.contours = {Square(2 * sz, -2.25, 1.75, -2.25, 1.75)};
    return {square, ring, points, unused, triangle, edges, shortRoi, after, again, stray};
}

// Ten significant digits keep a value within the 16 characters a DICOM decimal string may have, as
// long as the exponent has no more than two digits: -0.0001234567891 takes exactly 16.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

// Turns an image dataset into a structure set. The region list and the contour items are two
// separate sequences, linked by ROI number and not by position.
void PutStructureSet(DcmDataset& dataset, const std::vector<RtRoi>& rois) {
    // These describe pixels and an image plane, which a structure set does not have. Deleting a
    // tag that is absent only returns an error status, which is ignored here.
    for (const DcmTagKey& tag :
         {DCM_SamplesPerPixel, DCM_PhotometricInterpretation, DCM_Rows, DCM_Columns, DCM_PixelSpacing,
          DCM_BitsAllocated, DCM_BitsStored, DCM_HighBit, DCM_PixelRepresentation, DCM_ImagePositionPatient,
          DCM_ImageOrientationPatient, DCM_ImageType, DCM_SliceThickness})
        dataset.findAndDeleteElement(tag);
    dataset.putAndInsertString(DCM_StructureSetLabel, "Fixture RT");
    // Two counters, because a region may be in only one sequence. In MainRois, "Triangle" is item
    // 4 of the list but item 3 of the contours, as "Unused" has no contour item. The && and ||
    // below advance a counter only for a region that belongs in its sequence, so no empty items
    // appear.
    long listed = 0, contoured = 0;
    for (const RtRoi& roi : rois) {
        // Points into the dataset, which owns its items; it is reused for the contour item below
        // and must not be deleted.
        DcmItem* item = nullptr;
        if (roi.listed && dataset.findOrCreateSequenceItem(DCM_StructureSetROISequence, item, listed++).good()) {
            item->putAndInsertString(DCM_ROINumber, std::to_string(roi.number).c_str());
            item->putAndInsertString(DCM_ROIName, roi.name.c_str());
        }
        if (!roi.contoured || dataset.findOrCreateSequenceItem(DCM_ROIContourSequence, item, contoured++).bad())
            continue;
        item->putAndInsertString(DCM_ReferencedROINumber, std::to_string(roi.number).c_str());
        if (!roi.colour.empty())
            item->putAndInsertString(DCM_ROIDisplayColor, roi.colour.c_str());
        for (size_t c = 0; c < roi.contours.size(); ++c) {
            const RtContour& contour = roi.contours[c];
            DcmItem* contourItem = nullptr;
            if (item->findOrCreateSequenceItem(DCM_ContourSequence, contourItem, static_cast<long>(c)).bad())
                continue;
            // Contour Data is one flat multi-valued string, x\y\z for each point in turn, with a
            // backslash between values and none at the start.
            std::string data;
            for (const auto& point : contour.points) {
                for (double value : point)
                    data += (data.empty() ? "" : "\\") + Decimal(value);
            }
            // Zero stands for the true count, so a contour cannot be made to announce zero points
            // while it has some.
            const size_t announced = contour.announced ? contour.announced : contour.points.size();
            contourItem->putAndInsertString(DCM_ContourGeometricType, contour.type.c_str());
            contourItem->putAndInsertString(DCM_NumberOfContourPoints, std::to_string(announced).c_str());
            contourItem->putAndInsertString(DCM_ContourData, data.c_str());
        }
    }
}

// With intercept -1024 and slope 1, a stored 1024 is 0 HU. Writers that produce something other
// than a CT clear or override these fields afterwards.
FixtureImage RtTemplate(const std::string& studyUid, const std::string& description, const std::string& number) {
    FixtureImage image;
    image.studyInstanceUid = studyUid;
    image.patientId = "RT0002";
    image.patientName = "FIXTURE^RTSTUDY";
    image.studyDescription = "RT study fixtures";
    image.seriesDescription = description;
    image.seriesNumber = number;
    image.signedPixels = true;
    image.rescaleIntercept = "-1024";
    image.rescaleSlope = "1";
    return image;
}

// The pattern gives 0 to 99 HU and ignores the slice, so all slices look alike: at x 10, y 20 it
// is 130 % 100 = 30, stored as 1054.
void WriteCt(UidSource& uids, const std::string& study, const RtGeometry& ct, const std::string& description,
             const std::string& folder, uint32_t seed) {
    FixtureImage base = RtTemplate(study, description, "1");
    base.pixel = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<int32_t>(1024 + (x * 7 + y * 3) % 100); };
    WriteRtCt(uids, base, ct, folder, seed);
}

// The comparison is case-sensitive: "rtstruct" takes the other series description, which keeps the
// two structure series apart.
void WriteStructureSet(UidSource& uids, const std::string& study, const std::vector<RtRoi>& rois,
                       const std::string& modality, const std::string& path) {
    FixtureImage base =
        RtTemplate(study, modality == "RTSTRUCT" ? series::RtStudyStructures : series::RtStudyLower, "9");
    base.modality = modality;
    WriteRtStructureSet(uids, base, rois, path);
}

// A 32 x 32 grid with voxel centres from -32 to 30 mm and frames 2.5 mm apart from z 0. Stored
// values start at 1000, so with scaling 0.001 the first voxel has dose 1.0 and its neighbour
// 1.001.
FixtureImage DoseImage(const std::string& study, const char* description, const std::string& number, uint32_t frames) {
    FixtureImage image = RtDoseTemplate(RtTemplate(study, description, number), frames, 2.5, "0.001");
    image.columns = 32;
    image.rows = 32;
    image.pixelSpacing = "2\\2";
    image.orientation = AxialOrientation;
    image.position = {-32.0, -32.0, 0.0};
    image.pixel = [](uint32_t x, uint32_t y, uint32_t frame) { return static_cast<int32_t>(1000 + x + y + frame); };
    return image;
}

// The only study with dose, JPEG 2000 and two structure sets. The study UID is drawn first because
// every series below needs it.
void WriteMainStudy(const RtStudy& rt, const std::string& folder) {
    UidSource uids(12);
    const std::string study = uids.Next();
    WriteCt(uids, study, rt.ct, series::RtStudyCt, folder + "/ct", 1201);
    {
        SeriesBuilder builder(uids, DoseImage(study, series::RtStudyDose, "2", 8));
        Check(WriteDicomFile(*MakeImageDataset(builder.Image(1)), folder + "/dose/IMG0001.dcm"), "cannot write dose");
    }
    {
        SeriesBuilder builder(uids, DoseImage(study, series::RtStudyDoseTwoObjects, "3", 3));
        // Both objects have three frames: the first covers z 0 to 5 and this one z 20 to 25, with
        // a gap between them.
        FixtureImage second = builder.Image(2);
        second.position = {-32.0, -32.0, 20.0};
        Check(WriteDicomFile(*MakeImageDataset(builder.Image(1)), folder + "/dose-two/IMG0001.dcm") &&
                  WriteDicomFile(*MakeImageDataset(second), folder + "/dose-two/IMG0002.dcm"),
              "cannot write the two dose objects");
    }
    {
        // Larger than the CT, so only its being undecodable keeps it from being the reference.
        FixtureImage base = RtTemplate(study, series::RtStudyJpeg2000, "4");
        // 128 x 128 pixels on 6 slices make 98304 voxels against the CT's 64 x 64 x 20 = 81920,
        // and the 128 mm field is twice as wide.
        base.columns = 128;
        base.rows = 128;
        base.pixelSpacing = "1\\1";
        base.pixelData = false;
        SeriesBuilder builder(uids, base);
        const auto images = Stack(builder, 6, {-64.0, -64.0, 0.0}, AxialOrientation, 2.5);
        // The fixed "IMG000" prefix gives four-digit names only while the series has fewer than
        // ten images.
        for (size_t i = 0; i < images.size(); ++i)
            Check(WriteJpeg2000File(images[i], folder + "/jpeg2000/IMG000" + std::to_string(i + 1) + ".dcm"),
                  "cannot write JPEG 2000 image");
    }
    // Both files hold the same regions and differ in modality and series description.
    WriteStructureSet(uids, study, rt.rois, "RTSTRUCT", folder + "/structures/RS0001.dcm");
    WriteStructureSet(uids, study, rt.rois, "rtstruct", folder + "/structures-lower/RS0001.dcm");
}

// Writes a CT and one companion: the structure set or, when the table has no regions, a second CT
// of the same geometry. Seeds derive from the set number, so set 15 uses 1215 and 1315.
void WriteStudy(const RtStudy& rt, uint32_t setNumber, const std::string& folder) {
    UidSource uids(setNumber);
    const std::string study = uids.Next();
    WriteCt(uids, study, rt.ct, series::RtStudyCt, folder + "/ct", 1200 + setNumber);
    if (rt.rois.empty())
        WriteCt(uids, study, rt.ct, series::RtStudyCtSecond, folder + "/ct-second", 1300 + setNumber);
    else
        WriteStructureSet(uids, study, rt.rois, "RTSTRUCT", folder + "/structures/RS0001.dcm");
}

} // namespace

// The first corner lies at (cx + radius, cy) and the angle then turns from +x towards +y; four
// corners give a diamond. The start is not repeated at the end, and a count of zero gives an empty
// contour.
RtContour RoundContour(double z, double cx, double cy, double radius, int corners) {
    RtContour contour;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * M_PI * i / corners;
        contour.points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle), z});
    }
    return contour;
}

void WriteRtCt(UidSource& uids, FixtureImage base, const RtGeometry& ct, const std::string& folder, uint32_t seed,
               const SlicePixel& slicePixel) {
    // Rows and Columns are 16-bit in DICOM, so sizes must stay below 65536.
    base.columns = static_cast<uint16_t>(ct.size[0]);
    base.rows = static_cast<uint16_t>(ct.size[1]);
    // PixelSpacing is the distance between rows, then between columns.
    base.pixelSpacing = Decimal(ct.spacing[1]) + "\\" + Decimal(ct.spacing[0]);
    base.sliceThickness = Decimal(ct.spacing[2]);
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> slices =
        Stack(builder, static_cast<uint32_t>(ct.size[2]), ct.origin, ct.orientation, ct.spacing[2]);
    // An empty function leaves the template's pixels in place. Each slice is an image of its own,
    // so its index has to be captured: the frame argument cannot tell the slices apart. The
    // function is copied, but whatever it refers to must live until the files are written.
    if (slicePixel) {
        for (uint32_t k = 0; k < slices.size(); ++k)
            slices[k].pixel = [slicePixel, k](uint32_t x, uint32_t y, uint32_t) { return slicePixel(x, y, k); };
    }
    WriteSeriesFiles(slices, folder, seed);
    Check(std::ifstream(folder + "/IMG0001.dcm").good(), "cannot write " + folder);
}

// Takes the template by value and strips what belongs to pixels before building the single object
// of the series.
void WriteRtStructureSet(UidSource& uids, FixtureImage base, const std::vector<RtRoi>& rois, const std::string& path) {
    base.sopClassUid = RtStructureSetStorage;
    base.pixelData = false;
    base.rescaleIntercept.clear();
    base.rescaleSlope.clear();
    // Replaces any hook the template carried. Holding rois by reference works because the builder
    // and its image do not outlive this call.
    base.customise = [&rois](DcmDataset& dataset) { PutStructureSet(dataset, rois); };
    SeriesBuilder builder(uids, base);
    Check(WriteDicomFile(*MakeImageDataset(builder.Image(1)), path), "cannot write " + path);
}

FixtureImage RtDoseTemplate(FixtureImage base, uint32_t frames, double step, const char* scaling) {
    base.sopClassUid = RtDoseStorage;
    base.modality = "RTDOSE";
    base.imageType = "DERIVED\\SECONDARY";
    base.signedPixels = false;
    // Dose is the stored value times the scaling passed to DoseModule, so the CT's rescale values
    // must not remain beside it. The frame distance likewise comes from step instead of a slice
    // thickness.
    base.rescaleIntercept.clear();
    base.rescaleSlope.clear();
    base.sliceThickness.clear();
    base.frames = frames;
    base.writeNumberOfFrames = true;
    base.customise = DoseModule(frames, step, scaling);
    return base;
}

// Built once on first use; the reference stays valid until the program ends. "study" must stay
// first, as WriteRtStudySet gives entry 0 to WriteMainStudy.
const std::vector<RtStudy>& RtStudies() {
    static const std::vector<RtStudy> studies = [] {
        // In voxel indices the sides fall at columns 10.25 and 50.25 and rows 20.25 and 40.25, for
        // example (-10.875 + 16) / 0.5 = 10.25. That encloses 40 x 20 centres, so swapped spacings
        // give another area.
        RtRoi rect = Roi(1, "Rect", "0\\255\\255");
        // Quarter voxels off the centres of a 0.5 x 0.8 mm grid from (-16, -25.6).
        for (int k = 5; k <= 7; ++k)
            rect.contours.push_back(Square(k * 2.5, -10.875, 9.125, -9.4, 6.6));
        // Here x = 32 - column and y = 32 - row, so the square covers columns 27 to 47 and rows 12
        // to 29. It is off-centre in both axes, so ignoring the orientation moves it.
        RtRoi prone = Roi(1, "Prone", "255\\0\\255");
        for (int k = 8; k <= 10; ++k)
            prone.contours.push_back(Square(k * 2.5, -15.25, 5.75, 2.25, 20.75));
        return std::vector<RtStudy>{
            {"study", Axial({64, 64, 20}, {1.0, 1.0, 2.5}, {-32.0, -32.0, 0.0}), MainRois()},
            {"spacing", Axial({64, 64, 20}, {0.5, 0.8, 2.5}, {-16.0, -25.6, 0.0}), {rect}},
            {"prone", {{64, 64, 20}, {1.0, 1.0, 2.5}, {32.0, 32.0, 0.0}, {-1, 0, 0, 0, -1, 0}}, {prone}},
            {"tie", Axial({32, 32, 10}, {1.0, 1.0, 2.5}, {-16.0, -16.0, 0.0}), {}},
        };
    }();
    return studies;
}

const RtStudy& RtBenchStudy() {
    static const RtStudy study = [] {
        // The origin is -0.7 * 256, which puts voxel 256 at 0 in x and y.
        RtStudy bench{"bench", Axial({512, 512, 150}, {0.7, 0.7, 2.0}, {-179.2, -179.2, 0.0}), {}};
        RtRoi body = Roi(1, "Body", "200\\160\\120");
        RtRoi target = Roi(2, "Target", "255\\0\\0");
        RtRoi organ = Roi(3, "Organ", "0\\0\\255");
        for (int k = 0; k < 150; ++k) {
            const double z = k * 2.0;
            body.contours.push_back(RoundContour(z, 0.1, 0.1, 150.0, 128));
            if (k >= 50 && k <= 100)
                target.contours.push_back(RoundContour(z, 30.1, -20.1, 40.0, 64));
            if (k >= 20 && k <= 140)
                organ.contours.push_back(Square(z, -90.15, -40.15, 20.15, 80.15));
        }
        // The list copies the regions, so it has to be made after the loop has filled their
        // contours: 150, 51 and 121 of them.
        bench.rois = {body, target, organ};
        return bench;
    }();
    return study;
}

void WriteRtStudySet(const std::string& folder) {
    const auto& studies = RtStudies();
    WriteMainStudy(studies[0], folder + "/" + studies[0].folder);
    // Entries 1 to 3 take set numbers 13 to 15; 12 belongs to the main study.
    for (size_t i = 1; i < studies.size(); ++i)
        WriteStudy(studies[i], static_cast<uint32_t>(12 + i), folder + "/" + studies[i].folder);
}

// Writes straight into the given folder and does not use the study's own folder name.
void WriteRtBenchStudySet(const std::string& folder) {
    WriteStudy(RtBenchStudy(), 20, folder);
}

} // namespace dicom_fixtures
