/*
 * Turns the command line into the global settings that later start-up steps read, which is why it
 * runs before the window is made. ParseOptions records the executable's path, declares and parses
 * the options, acts on the debug and help options, and lets ApplyOptions write the rest only after
 * a good parse. One mistyped option therefore leaves the window, stereo, opacity and switch
 * settings at their defaults, and the program still starts.
 */
#include "app/main/CommandLine.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcmdln.h>
#include <dcmtk/ofstd/ofconsol.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "app/Globals.h"
#include "app/main/StartupServices.h"
#include "foundation/Log.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/GuiTheme.h"
#include "gui/WindowConfig.h"
#include "render/LoadingScreen.h"

namespace {

// ParseOptions and ApplyOptions look the options up by the long names declared here, also when the
// short form was typed, so a name changed here must be changed there.
void DeclareOptions(OFCommandLine& line) {
    line.setOptionColumns(25, 5);
    line.setParamColumn(34);
    line.addGroup("General Options");
    // An exclusive option gives the parse a status of its own, PS_ExclusiveOption, which
    // ParseOptions does not count as an error.
    line.addOption("--help", "-h", "print this help text and exit", OFCommandLine::AF_Exclusive);
    line.addOption("--windowed", "-w", "");
    // The ranges in these texts are only words for the help; the limits enforced are the ones
    // ApplyOptions passes to RangedValue.
    line.addOption("--width", "-W", 1, "[s]ize : integer (50..3840)", "width of the window");
    line.addOption("--height", "-H", 1, "[s]ize : integer (50..2400)", "height of the window");
    line.addGroup("Stereo Options");
    line.addOption("--stereo-twoview", "-t", "");
    line.addOption("--stereo-passive", "-p", "");
    line.addOption("--stereo-active", "-a", "");
    line.addGroup("Display Options");
    line.addOption("--initial-opacity", "-i", 1, "[s]ize : integer (75..255)", "Intial opacity of the GUI elements");
    line.addOption("--lines", "Enables lines");
    line.addOption("--no-lines", "Disables lines");
    line.addOption("--force-lines", "Force lines to be shown");
    line.addOption("--ignore-models", "Ignore Models");
    line.addGroup("Functional Options");
    line.addOption("--reg", "Semi-Auto Registration");
    line.addGroup("Anonymity Options");
    line.addOption("--show-patient-name", "-S", "");
    line.addGroup("Debug Options");
    line.addOption("--debug", "-D", "");
    line.addOption("--no-bodyarea", "-B", "");
    line.addOption("--no-infoform", "-I", "");
    line.addOption("--no-autocomplete", "-A", "");
    line.addOption("--no-bodyareatexture", "-T", "");
    line.addOption("--emulate-thinclient", "-E", "");
}

// The option's value when given, a number, not 0 and within its range.
std::optional<int32_t> RangedValue(OFCommandLine& line, const char* option, int32_t low, int32_t high) {
    // The lookup also moves the parser to the option, so the value read next is the one that
    // belongs to it.
    if (!line.findOption(option))
        return std::nullopt;
    OFCmdSignedInt value = 0;
    // A value out of range or not a number is treated as if the option had not been given, without
    // a message: "--width 40" is below 50 and gives nullopt.
    if (line.getValueAndCheckMinMax(value, low, high) != OFCommandLine::VS_Normal || value == 0)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

void PrintHelp(OFCommandLine& line) {
    OFString syntax;
    OFString parameters;
    OFString options;
    line.getSyntaxString(syntax);
    line.getParamString(parameters);
    line.getOptionString(options);
    // lockCout holds the console until unlockCout, so nothing between the two may return early.
    STD_NAMESPACE ostream& out = ofConsole.lockCout();
    out << syntax.c_str() << OFendl;
    if (!parameters.empty())
        out << OFendl << parameters.c_str();
    if (!options.empty())
        out << OFendl << options.c_str();
    out << OFendl;
    ofConsole.unlockCout();
}

void ApplyOptions(OFCommandLine& line) {
    if (line.findOption("--windowed"))
        FullScreen = false;
    int32_t width = 0;
    int32_t height = 0;
    // The integer division rounds the width down to a multiple of 4: 1023 becomes 1020, and the
    // smallest accepted value, 50, becomes 48.
    if (auto value = RangedValue(line, "--width", 50, 3840))
        width = *value / 4 * 4;
    if (auto value = RangedValue(line, "--height", 50, 2400))
        height = *value;
    // A 0 stands for a size that was not given: "--height 800" alone passes 0 and 800.
    if (width > 0 || height > 0)
        SetRequestedWindowSize(width, height);
    // The first match wins: two-view before passive before active. Two-view shares mode 1 with
    // passive; its extra flag makes the renderer halve the configured width for each eye.
    if (line.findOption("--stereo-twoview")) {
        StereoMode = 1;
        TwoViewStereo = true;
    } else if (line.findOption("--stereo-passive")) {
        StereoMode = 1;
    } else if (line.findOption("--stereo-active")) {
        StereoMode = 2;
    }
    if (auto value = RangedValue(line, "--initial-opacity", 75, 255)) {
        // The cast loses nothing, because RangedValue has limited the number to 75..255.
        InitialOpacity = static_cast<uint8_t>(*value);
        GuiTheme.guiAlpha = InitialOpacity;
    }
    // A switch can only turn its flag on; without the option the flag keeps its default. A new row
    // also needs its declaration in DeclareOptions, or the parser rejects the option.
    const std::pair<const char*, bool*> switches[] = {
        {"--ignore-models", &IgnoreModels},
        {"--reg", &SemiAutoRegistration},
        {"--no-bodyarea", &NoBodyArea},
        {"--no-infoform", &NoInfoForm},
        {"--no-autocomplete", &NoAutoComplete},
        {"--no-bodyareatexture", &NoBodyAreaTexture},
        {"--emulate-thinclient", &ThinClientEmulation},
    };
    for (const auto& [option, flag] : switches) {
        if (line.findOption(option))
            *flag = true;
    }
}

} // namespace

std::optional<int> ParseOptions(int argc, char** argv) {
    std::error_code error;
    // This overload reports failure through the error code and does not throw, so an unreadable
    // link leaves an empty path and start-up goes on.
    ExecutablePath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        ExecutablePath.clear();
    Log("Executable: " + ExecutablePath);

    OFCommandLine line;
    DeclareOptions(line);
    const OFCommandLine::E_ParseStatus status = line.parseLine(argc, argv, OFCommandLine::PF_NoCommandFiles, 1);
    // An empty command line and an exclusive option are good results too. Any other status is
    // logged and does not end the program.
    if (status != OFCommandLine::PS_Normal && status != OFCommandLine::PS_NoArguments &&
        status != OFCommandLine::PS_ExclusiveOption) {
        OFString text;
        line.getStatusString(status, text);
        Log("Command Line Error: " + std::string(text.c_str()));
    }

    StartupServices& services = GetStartupServices();
    if (line.findOption("--debug")) {
        // The service may be unset, and calling an empty std::function throws, hence the test here
        // and under "--help".
        if (services.openDebugConsole)
            services.openDebugConsole(150);
        LoadingScreen::Get().SetShowDetail(true);
    }
    if (line.findOption("--help")) {
        if (services.openDebugConsole)
            services.openDebugConsole(50);
        PrintHelp(line);
        // Only a person at a terminal can press the key that closes the help.
        if (isatty(STDIN_FILENO))
            std::getchar();
        return 0;
    }
    if (status == OFCommandLine::PS_Normal || status == OFCommandLine::PS_NoArguments)
        ApplyOptions(line);
    // No value tells OculentMain to carry on with start-up.
    return std::nullopt;
}
