// Small file helpers shared by the tests.
#pragma once

#include <string>

namespace kelvarin::testing {

// The whole file as bytes; "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);

}  // namespace kelvarin::testing
