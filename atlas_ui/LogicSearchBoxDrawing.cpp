// The logic search box's open list: the tool bar list's white box, plain names, its own prompt.
#include "atlas_ui/LogicSearchBox.h"

void LogicSearchBox::DrawContent() {
    DrawList(false, LogicMoreResultsText);
}
