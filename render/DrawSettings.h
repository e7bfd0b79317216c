// The atlas view's record of view switches and display values, shared by pointer between the
// view, its camera, the volume set and the drawing code. Saved as the attributes of one XML
// element "DrawSettings"; fields without a key are never saved.
#pragma once

#include "gui/GuiTheme.h"

class TiXmlNode;

struct DrawSettings {
    bool WheelStepsSlices = false;
    bool Enabled2D = true;
    bool EnabledThreeSlices = false;
    bool Enabled3D = false;
    bool EnabledWindowing = false;
    bool EnabledSpin = false;
    // 2-D pan in pixels; SetDefaults puts it at a third of the window.
    double TranslateX2D = 0.0;
    double TranslateY2D = 0.0;
    double TranslateX3D = 0.0;
    double TranslateY3D = 0.0;
    double StereoTranslateX2D = 0.0;
    double StereoTranslateX3D = 0.0;
    bool ReverseEyes = false;
    double Rotate2DDegrees = 0.0;
    // Pixels per millimetre; SetDefaults fits the unit body box into the window height.
    float Zoom2D = 1.0f;
    bool Zoom2DLinked = false;
    float Zoom2DHorizontalStretch = 0.5f;
    float Zoom2DVerticalStretch = 0.5f;
    float Opacity2DBezierLeft = 0.5f;
    float Opacity2DBezierRight = 0.5f;
    float Opacity2DScanLeft = 1.0f;
    float Opacity2DScanRight = 1.0f;
    float Opacity3DBezier = 0.75f;
    float Opacity3DScan = 0.04f;
    // Ambient, diffuse and specular levels of the lit 3-D drawing, and its shininess.
    float ElementLightA = 0.6f;
    float ElementLightB = 0.15f;
    float ElementLightC = 1.0f;
    float ElementShininess = 32.0f;
    // Azimuth and elevation of the 3-D view, degrees.
    double Rotate3DHorizontalDegrees = 30.0;
    double Rotate3DVerticalDegrees = 30.0;
    float Rotate3DRoll = 0.0f;
    bool ClampRotate3DVerticalDegrees = true;
    float MinTranslateZ3D = 0.25f;
    float MaxTranslateZ3D = 4.0f;
    // The 3-D viewing distance.
    float TranslateZ3D = 1.0f;
    double Translate3DOffsetX = 0.5;
    double Translate3DOffsetY = 0.5;
    double Translate3DOffsetZ = 0.5;
    float DrawModeLineWidth = 3.0f;
    bool DrawModeEnabled = false;
    bool DrawModeErase = false;
    bool AreaOfInterestEnabled = false;
    bool AreaOfInterestTriple = false;
    bool AreaOfInterestOnTop = true;
    bool FollowCursor = false;
    bool ShowReservedOutlines = false;
    bool DrawName = true;
    bool DrawOutlines = true;
    bool DrawCrosshairs = true;
    bool DrawHoverCrosshairs = false;
    bool ShowBoundingBox = false;
    ColorRGBA DrawColor{128, 128, 255, 255};
    ColorRGBA DrillColor{128, 255, 128, 255};
    bool DrawProne = false;
    bool ReverseLeftRight = false;
    bool DrawWireframe = false;
    // Transient switches of the alignment tool and the view controls; never saved.
    bool AlignMode = false;
    bool PanMode = false;
    bool Recenter = false;
    bool ShowCoordinates = false;

    // Every default; the pan and zoom follow ConfiguredWidth and ConfiguredHeight.
    static void SetDefaults(DrawSettings& settings);
    // Saving appends "DrawSettings" under the node. Restoring sets the defaults, then takes
    // each keyed attribute that parses from the node's child "DrawSettings" when it has one.
    // Always true.
    static bool SerializeState(DrawSettings& settings, bool save, TiXmlNode* node);
};
