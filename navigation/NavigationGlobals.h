// What the navigation pages share process-wide: the one OpenIGTLink client, the point
// transform of the scene, and the semaphore the tracking page signals once per frame.
#pragma once

#include <array>
#include <memory>

class IGTLInterface;
class SemaphoreHandle;
class VolumeTexture;

// The process-wide client, made at the first call (once, whatever the number of threads);
// never replaced or released before the process ends.
std::shared_ptr<IGTLInterface> GetIGTLInterface();
// The client when it exists, without making it.
std::shared_ptr<IGTLInterface> FindIGTLInterface();

// The homogeneous point, given where the set's objects are (for the navigation scene RAS),
// in the set's centred body frame: times the set's transform and its object frame.
std::array<double, 4> TransformPoint(double x, double y, double z, double w, VolumeTexture& texture);

// Signalled by the tracking page once per tracking frame, waited on by the proximity worker;
// made (count 0) at first use.
SemaphoreHandle& TrackingUpdateSemaphore();
