/*
 * Converts vectors and axes between patient and body coordinates. Every conversion goes through
 * the sign matrix of PatientToBodyAxes, so a change there reaches them all.
 */
#include "render/PatientFrame.h"

glm::dmat3 PatientToBodyAxes(PatientConvention convention) {
    // The body frame is LPS; RAS turns the two in-plane axes round and shares the length.
    const double side = convention == PatientConvention::RAS ? -1.0 : 1.0;
    glm::dmat3 axes(0.0);
    axes[0][0] = side;
    axes[1][1] = side;
    axes[2][2] = 1.0;
    return axes;
}

glm::dmat4 PatientToBodyMatrix(PatientConvention convention) {
    return glm::dmat4(PatientToBodyAxes(convention));
}

glm::dvec3 PatientToBody(const glm::dvec3& patient, PatientConvention convention) {
    return PatientToBodyAxes(convention) * patient;
}

// Uses the forward matrix, as each sign squared is 1: in RAS (10, 20, 30) becomes (-10, -20, 30)
// and back.
glm::dvec3 BodyToPatient(const glm::dvec3& body, PatientConvention convention) {
    return PatientToBodyAxes(convention) * body;
}

glm::dvec3 PatientPointToBody(const glm::dvec3& patient, PatientConvention convention, const glm::dvec3& bodyOrigin) {
    return bodyOrigin + PatientToBody(patient, convention);
}

glm::dmat3 VolumeAxesInBody(const double direction[3][3], PatientConvention convention) {
    glm::dmat3 axes(0.0);
    // GLM indexes the column first and the input the row first; without the swap the matrix would
    // be transposed.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            axes[column][row] = direction[row][column];
    return PatientToBodyAxes(convention) * axes;
}
