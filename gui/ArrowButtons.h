// Small buttons drawn as an up or a down arrow picture (class pictures 124 and 125, shared by
// every button of the kind). Without a caption; they click as every Button does.
#pragma once

#include "gui/Button.h"

class ClassPicture;

class UpButton : public Button {
  public:
    // A width or height of 0 takes the picture's.
    UpButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    void DrawContent() override;
    // The class picture (empty until a construction with a GL context loaded it).
    static const ClassPicture& Picture();
};

class DownButton : public Button {
  public:
    DownButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    void DrawContent() override;
    static const ClassPicture& Picture();
};
