/*
 * Passes a directory's new patients on to a sink through a gate that can be shut while a call is
 * under way. Each Connect makes a new gate, yet all gates of a connection share one Calls object,
 * so the count also covers calls that entered through an earlier gate. A call is counted in under
 * the Calls mutex, runs the sink with no lock of this class held, and is counted out when it
 * leaves. The wait sleeps until the count has dropped to the calls the waiting thread is itself
 * inside.
 */
#include "scans/PatientListSink.h"

#include <algorithm>
#include <condition_variable>
#include <utility>
#include <vector>

#include "scans/DicomDirectory.h"

// The calls into the sink running through any gate of one connection.
struct PatientListConnection::Calls {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// The signal's slot shares ownership of this, so a slot that starts late still finds a valid gate
// after the connection object is gone.
struct PatientListConnection::Gate {
    std::shared_ptr<Calls> calls;
    PatientListSink* sink = nullptr; // under calls->mutex; null once disconnected
};

namespace {

// The call counts this thread is inside, innermost last: a wait from inside a call does not
// wait for itself.
thread_local std::vector<const void*> callsOnThisThread;

} // namespace

PatientListConnection::PatientListConnection() : calls_(std::make_shared<Calls>()) {}

PatientListConnection::~PatientListConnection() {
    DisconnectAndWait();
}

void PatientListConnection::Connect(PatientDirectories& directories, DirectoryKind kind, PatientListSink& sink) {
    std::shared_ptr<DicomDirectory> directory = directories.Get(kind);
    auto gate = std::make_shared<Gate>();
    gate->calls = calls_;
    gate->sink = &sink;
    boost::signals2::connection connection =
        directory->PatientAdded.connect([gate](std::shared_ptr<ImportDicomPatient> patient) {
            Calls& calls = *gate->calls;
            PatientListSink* sink = nullptr;
            {
                // Reading the sink and counting the call are one locked step: a Disconnect either
                // clears the sink first or leaves a call that the wait can see.
                std::lock_guard lock(calls.mutex);
                sink = gate->sink;
                if (!sink)
                    return;
                ++calls.running;
            }
            // Done in a destructor so that the count also drops when the sink throws; otherwise a
            // later wait would never end.
            struct Leave {
                Calls& calls;
                ~Leave() {
                    callsOnThisThread.pop_back();
                    std::lock_guard lock(calls.mutex);
                    --calls.running;
                    calls.ended.notify_all();
                }
            };
            callsOnThisThread.push_back(&calls);
            const Leave leave{calls};
            sink->OnPatientAdded(std::move(patient));
        });
    std::shared_ptr<Gate> previous;
    {
        std::lock_guard lock(mutex_);
        connection_ = connection;
        previous = std::exchange(gate_, gate);
    }
    // The former gate is shut after mutex_ is released, so the two mutexes are never held
    // together.
    if (previous) {
        std::lock_guard lock(calls_->mutex);
        previous->sink = nullptr;
    }
}

void PatientListConnection::Disconnect() {
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(mutex_);
        connection_.disconnect();
        gate = std::move(gate_);
    }
    if (gate) {
        std::lock_guard lock(calls_->mutex);
        gate->sink = nullptr;
    }
}

void PatientListConnection::DisconnectAndWait() {
    Disconnect();
    // A thread inside one call has own = 1: with running = 2 it waits for the other call, with
    // running = 1 it returns at once.
    const auto own = static_cast<int>(std::count(callsOnThisThread.begin(), callsOnThisThread.end(), calls_.get()));
    std::unique_lock lock(calls_->mutex);
    calls_->ended.wait(lock, [&] { return calls_->running <= own; });
}
