// The remote tests' scripted service host and its helpers, built into this folder's tests: the
// host script lies beside them in tests/remote and runs under the Debian interpreter. The
// interpreter and the host script come from the build (compile definitions): a path made
// from __FILE__ is relative to the build folder when the compiler cache rewrites it, and these
// tests run in folders of their own.
#include "tests/remote/ClientTestSupport.cpp"
#include "tests/remote/ServiceHost.cpp"
