// The sample navigation session: a small phantom scan, its label object, points, trajectories
// and a recorded tracking run, written through the navigation core's own writers so the
// workstation and the tests can load it like a session a navigation server delivered. Like an
// OpenIGTLink server's, every position is RAS (+x the patient's right, +y anterior, +z toward
// the head) about the patient's origin, the phantom ball's centre.
#pragma once

#include <string>

// Writes programFolder + "/Images/" + name + "/Manifest.xml" with its record files; the same
// bytes on every run of a fresh process. False when the manifest could not be written.
bool WriteSampleNavigationSession(const std::string& programFolder, const std::string& name);
