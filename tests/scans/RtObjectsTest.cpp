/*
 * Checks the containers that an import fills: a structure with its contours, and a series with its
 * structures and reference image. Contours go in through AddContour and come back by index in
 * height order, while structures are appended straight to the series' public list and read back
 * through a checked getter. The last test looks at what both inherit from ITK: the class name,
 * CreateAnother and the reference count.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "scans/Series.h"
#include "scans/Structure.h"

namespace {

// Makes a polygon with a single point. The tests tell polygons apart by pointer, so x merely gives
// each one different content.
Structure::PolygonPointer Polygon(double x) {
    auto polygon = Structure::Polygon::New();
    itk::SpatialObjectPoint<3> point;
    point.SetPositionInObjectSpace(x, 0.0, 0.0);
    polygon->AddPoint(point);
    return polygon;
}

TEST(RtObjects, ContoursAreOrderedByHeightAndKeepInsertionOrderAtOneHeight) {
    Structure::Pointer structure = Structure::New();
    const auto high = Polygon(1.0), first = Polygon(2.0), second = Polygon(3.0), low = Polygon(4.0);
    // Heights go in as 5, 2.5, 2.5, -1, so neither the order of insertion nor its reverse gives
    // the expected low, first, second, high.
    structure->AddContour(5.0, high);
    structure->AddContour(2.5, first);
    structure->AddContour(2.5, second);
    structure->AddContour(-1.0, low);
    ASSERT_EQ(structure->GetNumberOfContours(), 4u);
    const Structure::PolygonPointer expected[] = {low, first, second, high};
    const double heights[] = {-1.0, 2.5, 2.5, 5.0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(structure->GetContour(i), expected[i]) << i;
        EXPECT_EQ(structure->GetContourZ(i), heights[i]) << i;
    }
    // One index past the end gives a null polygon here, whereas GetStructure throws.
    EXPECT_TRUE(structure->GetContour(4).IsNull());
}

TEST(RtObjects, NewObjectsAreEmptyAndStructureIndexIsChecked) {
    Structure::Pointer structure = Structure::New();
    EXPECT_EQ(structure->Color, (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(structure->GetNumberOfContours(), 0u);
    EXPECT_TRUE(structure->Name.empty());
    EXPECT_EQ(structure->Owner, nullptr);

    Series::Pointer series = Series::New();
    // A new series already has an image, of zero pixels, so its region can be asked for without a
    // null check.
    ASSERT_TRUE(series->ReferenceImage.IsNotNull());
    EXPECT_EQ(series->ReferenceImage->GetLargestPossibleRegion().GetNumberOfPixels(), 0u);
    EXPECT_THROW(series->GetStructure(0), std::out_of_range);
    series->Structures.push_back(structure);
    EXPECT_EQ(series->GetStructure(0), structure);
    EXPECT_THROW(series->GetStructure(series->GetNumberOfStructures()), std::out_of_range);
}

TEST(RtObjects, AnswerAsDataObjectsAndCreateTheirOwnClass) {
    Series::Pointer series = Series::New();
    Structure::Pointer structure = Structure::New();
    EXPECT_STREQ(series->GetNameOfClass(), "DataObject");
    EXPECT_STREQ(structure->GetNameOfClass(), "DataObject");
    itk::LightObject::Pointer anotherSeries = series->CreateAnother();
    itk::LightObject::Pointer anotherStructure = structure->CreateAnother();
    EXPECT_NE(dynamic_cast<Series*>(anotherSeries.GetPointer()), nullptr);
    EXPECT_NE(anotherSeries.GetPointer(), series.GetPointer());
    EXPECT_NE(dynamic_cast<Structure*>(anotherStructure.GetPointer()), nullptr);
    // A count of 1 means the returned pointer holds the sole reference; 2 would mean an extra one
    // that nobody gives back.
    EXPECT_EQ(anotherSeries->GetReferenceCount(), 1);
    EXPECT_EQ(anotherStructure->GetReferenceCount(), 1);
}

} // namespace
