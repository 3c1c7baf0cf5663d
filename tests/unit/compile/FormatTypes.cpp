// Compiled, never run: it builds as it stands, and must not build with
// WRONG_TYPE (text where the message wants a number) or MISSING_ARGUMENT.
#include <string>

#include "host/Format.h"

namespace {

constexpr const char kSaved[] = "Saved {} ({:.1f} MiB).";

}  // namespace

std::string Message(const std::string& name, double mebibytes) {
#if defined(WRONG_TYPE)
    return kelvarin::Format(kSaved, name, name);
#elif defined(MISSING_ARGUMENT)
    (void)mebibytes;
    return kelvarin::Format(kSaved, name);
#else
    return kelvarin::Format(kSaved, name, mebibytes);
#endif
}
