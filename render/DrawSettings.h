// The atlas view's record of view switches and display values, shared by pointer between the
// view, its camera, the volume set and the drawing code. The rendering core reads the fields
// below; the atlas view completes the record here, so every user shares one type.
#pragma once

struct DrawSettings {
    double TranslateX3D = 0.0;
    double TranslateY3D = 0.0;
    // The 3-D viewing distance.
    float TranslateZ3D = 1.0f;
    // Azimuth and elevation of the 3-D view, degrees.
    double Rotate3DHorizontalDegrees = 30.0;
    double Rotate3DVerticalDegrees = 30.0;
    float Rotate3DRoll = 0.0f;
    // Ambient, diffuse and specular levels of the lit 3-D drawing, and its shininess.
    float ElementLightA = 0.6f;
    float ElementLightB = 0.15f;
    float ElementLightC = 1.0f;
    float ElementShininess = 32.0f;
};
