/*
 * Holds the table of diffusion tags and adds to DCMTK's global dictionary those it does not find
 * there. The additions happen in one pass under the write lock, so other threads using the
 * dictionary's locks see none or all of them.
 */
#include "scans/DiffusionDictionary.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>

#include <mutex>

// Built on the first call; later calls return the same vector.
const std::vector<DiffusionDictionaryEntry>& DiffusionDictionaryEntries() {
    static const std::vector<DiffusionDictionaryEntry> entries = {
        {0x0018, 0x9087, nullptr, "FD", "Diffusion b-value", 1, 1},
        {0x0018, 0x9089, nullptr, "FD", "Diffusion Gradient Orientation", 3, 3},
        {0x0043, 0x1039, "GEMS_PARM_01", "FL", "Diffusion b-value", 1, 1},
        {0x0019, 0x10BB, "GEMS_ACQU_01", "DS", "Diffusion Gradient Orientation X", 1, 1},
        {0x0019, 0x10BC, "GEMS_ACQU_01", "DS", "Diffusion Gradient Orientation Y", 1, 1},
        {0x0019, 0x10BD, "GEMS_ACQU_01", "DS", "Diffusion Gradient Orientation Z", 1, 1},
        {0x0019, 0x10D9, "GEMS_ACQU_01", "DS", "Diffusion Gradient Direction", 1, 1},
        {0x0019, 0x100C, "SIEMENS MR HEADER", "IS", "Diffusion b-value", 1, 1},
        {0x0019, 0x100E, "SIEMENS MR HEADER", "FD", "Diffusion Gradient Orientation", 3, 3},
        {0x2001, 0x1003, "Philips Imaging DD 001", "FL", "Diffusion b-value", 1, 1},
        {0x2001, 0x1004, "Philips Imaging DD 001", "DS", "Diffusion Gradient Orientation", 1, 1},
        {0x2005, 0x10B0, "Philips MR Imaging DD 001", "FL", "Diffusion Gradient Orientation X", 1, 1},
        {0x2005, 0x10B1, "Philips MR Imaging DD 001", "FL", "Diffusion Gradient Orientation Y", 1, 1},
        {0x2005, 0x10B2, "Philips MR Imaging DD 001", "FL", "Diffusion Gradient Orientation Z", 1, 1},
    };
    return entries;
}

void RegisterDiffusionDictionary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The loop works on this reference directly. Taking the dictionary's lock again on this
        // thread before wrunlock could deadlock.
        DcmDataDictionary& dictionary = dcmDataDict.wrlock();
        for (const DiffusionDictionaryEntry& entry : DiffusionDictionaryEntries()) {
            const DcmTagKey key(entry.group, entry.element);
            // The creator is part of the look-up because makers share private groups: group 0019
            // holds both GEMS_ACQU_01 and SIEMENS MR HEADER elements in the table.
            if (dictionary.findEntry(key, entry.creator) != nullptr)
                continue;
            // A private entry is stored as its block-free element (gggg,00ee), the way
            // private.dic writes "(gggg,\"CREATOR\",ee)"; look-ups with a creator mask the block.
            const Uint16 element = entry.creator ? static_cast<Uint16>(entry.element & 0x00FF) : entry.element;
            // For example, 0x10BB & 0x00FF gives 0x00BB, so the entry fits whichever block a file
            // reserves for GEMS_ACQU_01, while the standard element 0x9087 has no creator and
            // stays whole. The dictionary takes ownership of the new entry, and OFTrue makes the
            // entry copy its strings.
            dictionary.addEntry(new DcmDictEntry(entry.group, element, DcmVR(entry.vr), entry.name, entry.vmMin,
                                                 entry.vmMax, "private", OFTrue, entry.creator));
        }
        dcmDataDict.wrunlock();
    });
}
