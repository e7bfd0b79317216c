// The remote tests' scripted service host and its helpers, built into this folder's tests: the
// host script lies beside them in tests/remote and runs under the Debian interpreter (both paths
// come from CMake; the compiler may see this file by a relative path, so __FILE__ names no place).
#include "tests/remote/ClientTestSupport.cpp"
#include "tests/remote/ServiceHost.cpp"
