// Patient points of both conventions land on the body area's side their letters name: the R
// letter's side is body -x, the A letter's -y and slice 1 (the feet end) -z. The body frame is
// LPS: the head lies at +z.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <string>

#include "render/PatientFrame.h"

namespace {

const glm::dvec3 TowardR(-1, 0, 0), TowardL(1, 0, 0), TowardA(0, -1, 0), TowardP(0, 1, 0), TowardHead(0, 0, 1),
    TowardFeet(0, 0, -1);

struct PointCase {
    const char* name;
    PatientConvention convention;
    glm::dvec3 patient;
    glm::dvec3 bodyDirection;
};

const PointCase PointCases[] = {
    {"LPS left", PatientConvention::LPS, {40, 0, 0}, TowardL},
    {"LPS posterior", PatientConvention::LPS, {0, 40, 0}, TowardP},
    {"LPS head", PatientConvention::LPS, {0, 0, 40}, TowardHead},
    {"LPS right, anterior, feet", PatientConvention::LPS, {-40, -40, -40}, TowardR + TowardA + TowardFeet},
    {"RAS right", PatientConvention::RAS, {40, 0, 0}, TowardR},
    {"RAS anterior", PatientConvention::RAS, {0, 40, 0}, TowardA},
    {"RAS head", PatientConvention::RAS, {0, 0, 40}, TowardHead},
    {"RAS left, posterior, feet", PatientConvention::RAS, {-40, -50, -2.5}, TowardL + TowardP + TowardFeet},
};

TEST(PatientFrameTest, PatientPointsLieOnTheSideTheirLettersNameWithTheHeadAwayFromSliceOne) {
    const glm::dvec3 centre(120, 100, 150);
    for (const PointCase& c : PointCases) {
        SCOPED_TRACE(c.name);
        const glm::dvec3 offset = PatientToBody(c.patient, c.convention);
        EXPECT_EQ(glm::abs(offset), glm::abs(c.patient));
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(offset[axis] > 0, c.bodyDirection[axis] > 0) << "axis " << axis;
        EXPECT_EQ(BodyToPatient(offset, c.convention), c.patient);
        EXPECT_EQ(PatientPointToBody(c.patient, c.convention, centre), centre + offset);
        const glm::dvec4 mapped = PatientToBodyMatrix(c.convention) * glm::dvec4(c.patient, 1.0);
        EXPECT_EQ(glm::dvec3(mapped), offset);
        EXPECT_EQ(mapped.w, 1.0);
    }
}

// The table itself: LPS is the body frame, RAS turns the two in-plane axes round; neither mirrors.
TEST(PatientFrameTest, LpsIsTheBodyFrameAndRasTurnsOnlyTheInPlaneAxes) {
    const struct {
        PatientConvention convention;
        glm::dvec3 diagonal;
    } cases[] = {{PatientConvention::LPS, {1, 1, 1}}, {PatientConvention::RAS, {-1, -1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.convention == PatientConvention::LPS ? "LPS" : "RAS");
        const glm::dmat3 axes = PatientToBodyAxes(c.convention);
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(axes[column][row], row == column ? c.diagonal[row] : 0.0) << column << ", " << row;
        EXPECT_EQ(glm::determinant(axes), 1.0);
        EXPECT_EQ(PatientToBodyMatrix(c.convention), glm::dmat4(axes));
    }
}

// Both conventions name one patient: the same place, given in each, lands on one body point.
TEST(PatientFrameTest, RasAndLpsOfOnePlaceMeetInTheBody) {
    const glm::dvec3 lps(12.5, -7, 33);
    const glm::dvec3 ras(-12.5, 7, 33);
    EXPECT_EQ(PatientToBody(lps, PatientConvention::LPS), PatientToBody(ras, PatientConvention::RAS));
}

struct OrientationCase {
    const char* name;
    // ImageOrientationPatient: row direction, then column direction (LPS).
    double row[3];
    double column[3];
    // Where the index axes i (along a row), j (down the columns) and k (the slice normal, row x
    // column) run.
    glm::dvec3 i, j, k;
};

const OrientationCase OrientationCases[] = {
    {"axial", {1, 0, 0}, {0, 1, 0}, TowardL, TowardP, TowardHead},
    {"sagittal", {0, 1, 0}, {0, 0, -1}, TowardP, TowardFeet, TowardR},
    {"coronal", {1, 0, 0}, {0, 0, -1}, TowardL, TowardFeet, TowardP},
};

TEST(PatientFrameTest, AVolumesIndexAxesRunWhereItsOrientationPointsInTheBody) {
    for (const OrientationCase& c : OrientationCases) {
        SCOPED_TRACE(c.name);
        const glm::dvec3 row(c.row[0], c.row[1], c.row[2]), column(c.column[0], c.column[1], c.column[2]);
        const glm::dvec3 normal = glm::cross(row, column);
        double direction[3][3];
        for (int r = 0; r < 3; ++r) {
            direction[r][0] = row[r];
            direction[r][1] = column[r];
            direction[r][2] = normal[r];
        }
        const glm::dmat3 axes = VolumeAxesInBody(direction, PatientConvention::LPS);
        EXPECT_EQ(axes[0], c.i);
        EXPECT_EQ(axes[1], c.j);
        EXPECT_EQ(axes[2], c.k);
        EXPECT_EQ(glm::inverse(axes) * c.k, glm::dvec3(0, 0, 1));
    }
}

} // namespace
