// A private home for the unit tests: XDG_DATA_HOME and XDG_CONFIG_HOME point
// into a temporary folder made before any test (and before GLib reads them).
#pragma once

#include <string>

namespace kelvarin::testing {

// The temporary folder that holds the test's XDG folders.
const std::string& TestHome();
// XDG_DATA_HOME as set for the tests.
std::string TestDataHome();
// Removes everything below path (path itself too).
void RemoveTree(const std::string& path);

}  // namespace kelvarin::testing
