// DCMTK's JPEG, JPEG-LS and RLE codecs, registered once per process so every data set the
// import decodes or writes can use them. Linking this file also gives DicomImage its colour
// image support.
#pragma once

// Registers the decoders and encoders with their default options; later calls do nothing.
void RegisterDicomCodecs();
