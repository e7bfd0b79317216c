// Which thread is the main one: the GUI, SDL's clipboard and the main task queue belong to it.
#pragma once

// The thread that loaded the program (static initialisation runs on the main thread).
bool IsMainThread();
