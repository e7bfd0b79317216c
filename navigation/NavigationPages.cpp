/*
 * Defines the page pointers, all null at first, and closes the connection through its page at
 * shutdown.
 */
#include "navigation/NavigationPages.h"

#include "navigation/IGTLConnectionForm.h"

std::atomic<IGTLForm*> NavigationWindow{nullptr};
std::atomic<IGTLConnectionForm*> ConnectionPage{nullptr};
std::atomic<IGTLImageForm*> ImagePage{nullptr};
std::atomic<IGTLObjectForm*> ObjectPage{nullptr};
std::atomic<IGTLPointForm*> PointPage{nullptr};
std::atomic<IGTLTrajectoryForm*> TrajectoryPage{nullptr};
std::atomic<IGTLTrackingForm*> TrackingPage{nullptr};
std::atomic<IGTLProximityForm*> ProximityPage{nullptr};
std::atomic<IGTLLogForm*> LogPage{nullptr};

void CloseNavigationAtShutdown() {
    // Loaded once into a local, so the null test and the call use the same pointer.
    if (IGTLConnectionForm* page = ConnectionPage.load())
        page->CloseAtShutdown();
}
