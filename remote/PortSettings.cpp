/*
 * Keeps the connection port, update flag and read time-out from Port.cfg. The first getter call
 * loads the file, and later calls return the kept values. When loading fails, the file is written
 * anew from whatever values are held by then.
 */
#include "remote/PortSettings.h"

#include <filesystem>
#include <tinyxml.h>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "remote/WinsockErrors.h"

PortSettings::PortSettings(std::string programFolder) : programFolder_(std::move(programFolder)) {}

void PortSettings::EnsureLoaded() {
    // Threads that arrive during the first load wait here, so none reads a half-loaded value.
    std::call_once(loadOnce_, [this] {
        // Taken at first use, when start-up has set the program folder; the directory the
        // process runs in later does not matter.
        const std::string folder = programFolder_.empty() ? WorkingDirectory : programFolder_;
        const std::string path = folder.empty() ? std::string("Port.cfg") : folder + "/Port.cfg";
        if (!Load(path))
            Save(path);
    });
}

int32_t PortSettings::GetConnectionPort() {
    EnsureLoaded();
    return connectionPort_;
}

bool PortSettings::GetShouldUpdate() {
    EnsureLoaded();
    return shouldUpdate_;
}

int32_t PortSettings::GetReadTimeout() {
    EnsureLoaded();
    return readTimeout_;
}

// Values are stored as they are read, so a false return keeps those found so far. A file with port
// 7000 but no ShouldUpdate is rewritten with 7000 and the current update flag.
bool PortSettings::Load(const std::string& path) {
    std::error_code error;
    // The error_code form reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str()))
        return false;

    // The optional time-out is read first, so a rewrite after a failed load keeps it.
    if (const TiXmlElement* timeout = document.FirstChildElement("ReadTimeout")) {
        fileHasReadTimeout_ = true;
        const char* timeoutValue = timeout->Attribute("Value");
        const std::string timeoutText = timeoutValue ? timeoutValue : "";
        int64_t seconds = 0;
        // Text without a number, or a number below 1, gives the default; a number above the
        // maximum is cut to it.
        if (!ReadLeadingInteger(timeoutText, seconds) || seconds < 1)
            readTimeout_ = DefaultReadTimeout;
        else
            readTimeout_ = static_cast<int32_t>(seconds > MaxReadTimeout ? MaxReadTimeout : seconds);
        Log("Read Timeout: " + timeoutText);
    }

    const TiXmlElement* port = document.FirstChildElement("ConnectionPort");
    if (!port)
        return false;
    const char* portValue = port->Attribute("Value");
    const std::string portText = portValue ? portValue : "";
    int64_t number = 0;
    if (!ReadLeadingInteger(portText, number)) {
        connectionPort_ = DefaultConnectionPort;
    } else if (number < 1 || number > 65535) {
        Log("Connection Port out of range: " + portText);
        connectionPort_ = DefaultConnectionPort;
    } else {
        connectionPort_ = static_cast<int32_t>(number);
    }
    Log("Connection Port: " + portText);

    const TiXmlElement* update = document.FirstChildElement("ShouldUpdate");
    if (!update)
        return false;
    const char* updateValue = update->Attribute("Value");
    const std::string updateText = updateValue ? updateValue : "";
    // Unlike a bad port, a flag without a number fails the load and causes a rewrite.
    if (!ReadLeadingInteger(updateText, number))
        return false;
    shouldUpdate_ = number != 0;
    Log("Should Update: " + updateText);

    return true;
}

bool PortSettings::Save(const std::string& path) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* port = new TiXmlElement("ConnectionPort");
    port->SetAttribute("Value", connectionPort_);
    document.LinkEndChild(port);
    auto* update = new TiXmlElement("ShouldUpdate");
    update->SetAttribute("Value", shouldUpdate_ ? 1 : 0);
    document.LinkEndChild(update);
    // Written only if the loaded file had the element, with the corrected number rather than the
    // original text.
    if (fileHasReadTimeout_) {
        auto* timeout = new TiXmlElement("ReadTimeout");
        timeout->SetAttribute("Value", readTimeout_);
        document.LinkEndChild(timeout);
    }
    if (!document.SaveFile(path.c_str())) {
        LogErrorLine(__LINE__, "PortSettings::Save", "Unable to save " + path);
        return false;
    }
    return true;
}

PortSettings& ProcessPortSettings() {
    // Never deleted, so it can still be used while other static objects are being destroyed at
    // exit.
    static PortSettings* settings = new PortSettings;
    return *settings;
}
