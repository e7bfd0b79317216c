// The shell's side of the navigation window: its tool-window row, its shutdown step and the
// test switch that shows named tool windows once the rows made them.
#pragma once

#include <string>
#include <vector>

// Registers the "IGTLForm" and "ProximityForm" rows' factories, installs the navigation tool
// links to the page browser and the key form, and tells the navigation client when the GUI tree
// lock is held; before the agreement is accepted.
void RegisterNavigationRows();
// Shutdown step "ButtonDisconnect": closes the navigation connection, outside the tree lock,
// before the forms and the GL context go.
void DisconnectNavigationAtShutdown();
// OCULENT_SHOW_FORMS: comma-separated tool-window names, each shown and raised once the tool
// rows exist; an unknown name is logged. Returns the names shown.
std::vector<std::string> ShowFormsFromEnvironment();
