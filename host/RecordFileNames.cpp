/*
 * Builds the record open and save dialog requests and the file names proposed for a driver's
 * files. ProposedRecordFileName passes the last name, first name and exam date through
 * FileNamePart, then adds the optional kind and the extension, keeping the whole within 255 bytes.
 * UnusedFileName probes the folder with lstat and adds a numbered suffix until no entry has that
 * name.
 */
#include "host/RecordFileNames.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "records/StorageLocations.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::FileDialogKind;
using platform::FileDialogRequest;

namespace {

// One part of a file name: what a file system refuses (the separators, the
// characters other systems forbid, control characters) becomes "-", runs of
// spaces become one, and spaces and dots are trimmed from both ends.
std::string FileNamePart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        char out = c;
        if (c == '\t') {
            out = ' ';
        } else if (u < 0x20 || u == 0x7F ||
                   std::string_view("/\\:*?\"<>|").find(c) != std::string::npos) {
            out = '-';
        }
        // Skipping a space when the part is empty or already ends in one drops leading spaces and
        // collapses runs, including tabs mapped to spaces: "a \t b" gives "a b".
        if (out == ' ' && (part.empty() || part.back() == ' ')) {
            continue;
        }
        part += out;
    }
    // A part made only of dots and spaces, such as "..", ends up empty.
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) {
        part.pop_back();
    }
    std::size_t lead = 0;
    while (lead < part.size() && (part[lead] == ' ' || part[lead] == '.')) {
        ++lead;
    }
    return part.substr(lead);
}

}  // namespace

FileDialogRequest OpenRecordDialog(const std::string& folder) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kOpen;
    request.defaultExtension = strings::kRecordExtension;
    request.initialFolder = folder;
    request.filters = {{strings::kRecordFilterName, "*.kelvarin"},
                       {strings::kJsonFilterName, "*.json"},
                       {strings::kAllFilesFilterName, "*"}};
    request.fileMustExist = true;
    return request;
}

FileDialogRequest SaveRecordDialog(const std::string& folder, const std::string& name) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kSave;
    request.defaultExtension = strings::kRecordExtension;
    request.initialName = name;
    request.initialFolder = folder;
    request.filters = {{strings::kRecordFilterName, "*.kelvarin"}};
    // Replacing a file is asked by the view, with Cancel as the default.
    request.overwritePrompt = false;
    return request;
}

std::string ProposedRecordFileName(const std::string& lastName, const std::string& firstName,
                                   const std::string& examDate, const std::string& extension,
                                   const std::string& kind) {
    // The kind and extension are added after any cut, so they always survive: kind "certificate"
    // with "pdf" gives " certificate.pdf".
    const std::string tail = (kind.empty() ? "" : " " + kind) + "." + extension;
    std::string base = FileNamePart(lastName);
    const std::string first = FileNamePart(firstName);
    if (!first.empty()) {
        base += base.empty() ? first : " " + first;
    }
    // Without either name the default base is used and the date is not added.
    if (base.empty()) {
        return std::string(strings::kDefaultFileBaseName) + tail;
    }
    const std::string date = FileNamePart(examDate);
    if (!date.empty()) {
        base += " " + date;
    }
    // File names are at most 255 bytes; a cut never splits a UTF-8 sequence.
    const std::size_t room = 255 - tail.size();
    if (base.size() > room) {
        std::size_t cut = room;
        // Steps back while the byte at cut is a UTF-8 continuation byte (10xxxxxx), so the kept
        // prefix ends before a whole character; with a 4-byte tail, room is 251 and a 300-byte
        // base keeps at most 251 bytes.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        // Cleaning again removes spaces or dots the cut left at the end.
        base = FileNamePart(base.substr(0, cut));
    }
    return base + tail;
}

std::string UnusedFileName(const std::string& folder, const std::string& name) {
    const auto taken = [&folder](const std::string& candidate) {
        struct stat info;
        // lstat does not follow symbolic links, so a link counts as taken even when its target is
        // missing.
        return lstat(PathIn(folder, candidate).c_str(), &info) == 0;
    };
    if (!taken(name)) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    // A name whose only dot is its first character, such as ".hidden", is all base; otherwise the
    // extension keeps its dot.
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = base.size() == name.size() ? "" : name.substr(base.size());
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Within the 255 bytes of a file name; a cut never splits a UTF-8 sequence.
        std::size_t keep = std::min(base.size(), 255 - suffix.size() - extension.size());
        // "Doe Jane.kelvarin", when taken, gives "Doe Jane (2).kelvarin", then " (3)" and so on.
        while (keep > 0 && keep < base.size() &&
               (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        const std::string candidate = base.substr(0, keep) + suffix + extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace kelvarin
