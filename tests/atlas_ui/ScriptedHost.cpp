// The remote tests' scripted service host and its helpers, built into this folder's tests: the
// host script lies beside them in tests/remote and runs under the Debian interpreter.
#include <filesystem>
#include <string>

namespace {

std::string ServiceHostScript() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "remote" / "service_host.py").string();
}

} // namespace

#define OCULENT_PYTHON3 "/usr/bin/python3"
#define OCULENT_SERVICE_HOST ServiceHostScript()
#include "tests/remote/ClientTestSupport.cpp"
#include "tests/remote/ServiceHost.cpp"
