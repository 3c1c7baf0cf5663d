// The outcome of a storage call: success, or which operation failed on which
// path and why, in words the examiner can be shown.
#pragma once

#include <string>
#include <string_view>

namespace kelvarin {

class Status {
  public:
    // Success.
    Status() = default;
    static Status Ok() { return {}; }

    // operation (a phrase such as "Writing") failed on path with the system's
    // error number error, which must not be 0.
    static Status FromError(std::string_view operation, std::string_view path, int error);

    // operation was refused on path for reason, a phrase in words ("the file
    // is read-only"); no system error number goes with it.
    static Status Refused(std::string_view operation, std::string_view path,
                          std::string_view reason);

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    const std::string& Operation() const { return m_operation; }
    const std::string& Path() const { return m_path; }
    // The system's error number; 0 on success and for a refusal.
    int Error() const { return m_error; }
    // The system's message for Error(), or the refusal's reason; "" on success.
    const std::string& Reason() const { return m_reason; }

    // One sentence without its full stop, e.g.
    // Writing "/home/a/Drivers/Doe.kelvarin" failed: No space left on device
    // "" on success.
    std::string ToString() const;

  private:
    std::string m_operation;
    std::string m_path;
    std::string m_reason;
    int m_error = 0;
    bool m_failed = false;
};

}  // namespace kelvarin
