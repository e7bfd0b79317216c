// DCMTK's JPEG, JPEG-LS and RLE codecs, registered once per process so every data set the
// import decodes or writes can use them. Linking this file also gives DicomImage its colour
// image support.
#pragma once

// Registers the decoders and encoders with their default options and switches on DCMTK's
// conversion of UN values to their dictionary VR (other writers store standard attributes as
// UN in explicit-VR files; read as bytes they would give hex text). Later calls do nothing.
void RegisterDicomCodecs();

// What every entry that parses a file or network data set calls first, so values read alike
// whichever entry a process uses first: the codecs and UN conversion above and the diffusion
// dictionary (private VRs of implicit-VR files). Cheap after the first call.
void PrepareDicomParsing();

// Runs PrepareDicomParsing, and the loading of DCMTK's data dictionary that comes with it, on a
// worker thread, so the program's first parse or dictionary look-up finds them done (a caller
// that comes first waits for the work, as with any first call). Later calls do nothing.
void PrepareDicomParsingAhead();
