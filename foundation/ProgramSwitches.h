// The debug and function switches of the command line that subsystems below the shell read
// while they load (atlas, models, info panel, search). Set once by the shell before the window
// exists; read-only afterwards.
#pragma once

// "--no-bodyarea": no body area is loaded.
extern bool NoBodyArea;
// "--no-infoform": no info panel or hierarchy is loaded.
extern bool NoInfoForm;
// "--no-autocomplete": the tool bar's search does not complete.
extern bool NoAutoComplete;
// "--no-bodyareatexture": the atlas scene loads without its body-area texture.
extern bool NoBodyAreaTexture;
// "--ignore-models": body-area and element models are not loaded.
extern bool IgnoreModels;
// "--emulate-thinclient": the program acts as in a remote session.
extern bool ThinClientEmulation;
// "--reg": the key alignment form offers semi-automatic registration.
extern bool SemiAutoRegistration;
