// The unit that carries the tests' precompiled headers (tests/support/CMakeLists.txt): CMake builds
// a target's precompiled headers alongside its sources, and every test executable reuses these.
