// Every folder's creation rows of the root document's tool windows, registered once at
// start-up before the root document is made.
#pragma once

void RegisterToolRows();
