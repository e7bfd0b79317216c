#include "navigation/NavigationGlobals.h"

#include <atomic>
#include <mutex>

#include "foundation/Locks.h"
#include "navigation/IGTLInterface.h"
#include "render/VolumeTexture.h"

namespace {

std::once_flag interfaceOnce;
// Written once under the once flag; published by the atomic flag so readers need no lock.
std::shared_ptr<IGTLInterface> interfacePointer;
std::atomic<bool> interfaceMade{false};

} // namespace

std::shared_ptr<IGTLInterface> GetIGTLInterface() {
    std::call_once(interfaceOnce, [] {
        interfacePointer = std::make_shared<IGTLInterface>();
        interfaceMade.store(true, std::memory_order_release);
    });
    return interfacePointer;
}

std::shared_ptr<IGTLInterface> FindIGTLInterface() {
    if (!interfaceMade.load(std::memory_order_acquire))
        return nullptr;
    return interfacePointer;
}

std::array<double, 4> TransformPoint(double x, double y, double z, double w, VolumeTexture& texture) {
    const glm::dmat4 m = texture.GetTransform() * texture.GetObjectFrame();
    std::array<double, 4> result{};
    for (int i = 0; i < 4; ++i)
        result[i] = m[0][i] * x + m[1][i] * y + m[2][i] * z + m[3][i] * w;
    return result;
}

SemaphoreHandle& TrackingUpdateSemaphore() {
    static SemaphoreHandle* semaphore = [] {
        auto* made = new SemaphoreHandle(); // lives to the process end: the proximity worker may wait on it
        made->Create();
        return made;
    }();
    return *semaphore;
}
