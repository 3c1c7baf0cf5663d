// The names the save and print dialogs propose for a driver's files, and the
// requests of the record file dialogs.
#pragma once

#include <string>

#include "platform/Shell.h"

namespace kelvarin {

// The file name the save and print dialogs propose for a driver: "<Lastname>
// <Firstname> <exam date>.<extension>", with what file systems refuse
// replaced; "DOT-Driver.<extension>" when both names are empty. A kind
// ("certificate") goes before the extension: "... 2026-12-01 certificate.pdf".
std::string ProposedRecordFileName(const std::string& lastName, const std::string& firstName,
                                   const std::string& examDate, const std::string& extension,
                                   const std::string& kind = "");

// name, or when folder holds an entry of that name, the first of "<base>
// (2).<extension>", "<base> (3).<extension>", ... that it does not hold:
// a proposed name never points at an existing file.
std::string UnusedFileName(const std::string& folder, const std::string& name);

// The open dialog for records (*.kelvarin, JSON, all files), starting in folder.
platform::FileDialogRequest OpenRecordDialog(const std::string& folder);
// The save dialog for a record, starting in folder with name proposed.
// Replacing an existing file is asked by the view, not the dialog.
platform::FileDialogRequest SaveRecordDialog(const std::string& folder, const std::string& name);

}  // namespace kelvarin
