#pragma once

// Inside the platform layer only: the length of one second of the program's
// waits, shared by the host files.
namespace platform {

// One second in milliseconds. The test suites shorten it through
// TARVIK_TEST_SECOND_MS; a value that is not a plain number from 0 to 1000
// leaves the real second.
long second_in_ms();

}  // namespace platform
