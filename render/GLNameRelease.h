// Frees texture and display-list names of volume objects where it is safe: at once on a thread
// with a context current (worker contexts share names with the main one), otherwise by
// GLTaskQueue in the next draw pass. A name made under an earlier main context (another
// GL::ContextSerial) is only forgotten, since it may now name another object.
#pragma once

#include <cstdint>

void ReleaseTextureName(uint32_t name, uint32_t contextSerial);
void ReleaseListName(uint32_t name, uint32_t contextSerial);
