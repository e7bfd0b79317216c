// The entry point; everything else of the shell lives in the library app.
#include "app/main/Application.h"

int main(int argc, char** argv) {
    return OculentMain(argc, argv);
}
