/*
 * Sets up DCMTK's process-wide parsing state, either on the calling thread or ahead of time on a
 * worker. Both routes pass the same once flags, so a caller that arrives while the worker is still
 * registering blocks until the codecs are complete instead of parsing with half of them.
 */
#include "scans/DicomCodecs.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmimage/diregist.h> // colour images for DicomImage
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <mutex>
#include <thread>

#include "scans/DiffusionDictionary.h"

void RegisterDicomCodecs() {
    static std::once_flag once;
    std::call_once(once, [] {
        dcmEnableUnknownVRConversion.set(OFTrue);
        DJDecoderRegistration::registerCodecs();
        DJEncoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        DcmRLEEncoderRegistration::registerCodecs();
    });
}

void PrepareDicomParsing() {
    RegisterDicomCodecs();
    RegisterDiffusionDictionary();
}

void PrepareDicomParsingAhead() {
    // Joined at the process end, should the work still run then.
    struct Worker {
        ~Worker() {
            // A finished thread stays joinable until it is joined, and destroying a joinable
            // std::thread calls std::terminate.
            if (thread.joinable())
                thread.join();
        }
        std::thread thread;
    };
    static Worker worker;
    static std::once_flag once;
    std::call_once(once, [] { worker.thread = std::thread(PrepareDicomParsing); });
}
