// The process-wide pointers of the navigation window and its pages: written by their
// constructors, cleared by their destructors, read from any thread (a page that is not built
// reads as null: "does not exist").
#pragma once

#include <atomic>

class IGTLConnectionForm;
class IGTLForm;
class IGTLImageForm;
class IGTLLogForm;
class IGTLObjectForm;
class IGTLPointForm;
class IGTLProximityForm;
class IGTLTrackingForm;
class IGTLTrajectoryForm;

extern std::atomic<IGTLForm*> NavigationWindow;
extern std::atomic<IGTLConnectionForm*> ConnectionPage;
extern std::atomic<IGTLImageForm*> ImagePage;
extern std::atomic<IGTLObjectForm*> ObjectPage;
extern std::atomic<IGTLPointForm*> PointPage;
extern std::atomic<IGTLTrajectoryForm*> TrajectoryPage;
extern std::atomic<IGTLTrackingForm*> TrackingPage;
extern std::atomic<IGTLProximityForm*> ProximityPage;
extern std::atomic<IGTLLogForm*> LogPage;

// Closes the navigation connection at program end when the connection page exists: the
// shell's shutdown step "ButtonDisconnect", outside the GUI tree lock, before the forms and
// the GL context go. Main thread.
void CloseNavigationAtShutdown();
