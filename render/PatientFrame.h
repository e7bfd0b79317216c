// The one mapping from patient coordinates to the body area's frame. DICOM gives patient
// coordinates in LPS (+x toward the patient's left, +y posterior, +z toward the head);
// OpenIGTLink in RAS (+x right, +y anterior, +z toward the head), or LPS where an image
// header says so. The body area's frame, in which every view draws, runs +x from the R
// letter's side toward the L letter's, +y from the A letter's side toward the P letter's and
// +z from slice 1 (the feet end) toward the head: it is LPS. Every road that places patient
// data in a body area (scans, RT, registration results, navigation images, points, tools) maps
// it here.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

enum class PatientConvention { LPS, RAS };

// The signs of the three axes: body = PatientToBodyAxes(c) * patient. Diagonal, its own inverse,
// so it maps body directions back to patient ones as well.
glm::dmat3 PatientToBodyAxes(PatientConvention convention);
// The same as a 4 x 4 matrix (no translation), for matrix chains and GL.
glm::dmat4 PatientToBodyMatrix(PatientConvention convention);

// A patient direction or offset from the patient origin, in the body frame, and back.
glm::dvec3 PatientToBody(const glm::dvec3& patient, PatientConvention convention);
glm::dvec3 BodyToPatient(const glm::dvec3& body, PatientConvention convention);

// A patient point placed with the patient origin on a body point (e.g. the body area's centre).
glm::dvec3 PatientPointToBody(const glm::dvec3& patient, PatientConvention convention, const glm::dvec3& bodyOrigin);

// The axes of a volume's index (i, j, k) in the body frame: the columns of a DICOM or ITK
// direction matrix (direction[row][column], column c the patient direction of index axis c)
// mapped to the body. Its inverse takes a body offset to the volume's index axes.
glm::dmat3 VolumeAxesInBody(const double direction[3][3], PatientConvention convention);
