// Waiting, in a program outside the window's own (a benchmark, the blank
// packet's printer), for a workflow of the view: the main loop runs until the
// page has answered.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/KelvarinView.h"
#include "host/Task.h"

template <class T>
T Await(kelvarin::Task<T> task) {
    while (!task.Done()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(task.Result());
    }
}

// The exchange textarea's text into text; false when it cannot be read.
inline bool TakeBuffer(kelvarin::CKelvarinView& view, std::string& text) {
    std::optional<std::string> taken = Await(view.GetNativeBuffer());
    text = taken.value_or("");
    return taken.has_value();
}
