/*
 * Builds failed Status values and the one-line message shown for them; both factories mark the
 * status failed, and only FromError keeps an error number.
 */
#include "records/Status.h"

#include <glib.h>

namespace kelvarin {

Status Status::FromError(std::string_view operation, std::string_view path, int error) {
    Status status;
    status.m_failed = true;
    status.m_operation = operation;
    status.m_path = path;
    status.m_error = error;
    // g_strerror is safe from any thread and gives UTF-8 in the user's language.
    status.m_reason = g_strerror(error);
    return status;
}

Status Status::Refused(std::string_view operation, std::string_view path, std::string_view reason) {
    Status status;
    status.m_failed = true;
    status.m_operation = operation;
    status.m_path = path;
    status.m_reason = reason;
    return status;
}

std::string Status::ToString() const {
    if (ok()) {
        return {};
    }
    // E.g. Refused("Reading", "/x", "it is not a regular file") gives: Reading "/x" failed: it is
    // not a regular file.
    return m_operation + " \"" + m_path + "\" failed: " + m_reason;
}

}  // namespace kelvarin
