#include "register/RegisterList.h"

namespace kelvarin::reg {

const std::vector<std::string>& ColumnTitles() {
    static const std::vector<std::string> titles = {
        "Driver",        "Date of birth",       "Licence",           "State", "Exam date",
        "Determination", "Certificate expires", "National Registry", "File",
    };
    return titles;
}

const std::vector<int>& ColumnChars() {
    static const std::vector<int> chars = {28, 11, 14, 6, 11, 30, 20, 34, 60};
    return chars;
}

std::vector<std::string> RowCells(const RegisterRow& row, const std::string& today) {
    const RecordSummary& r = row.record;
    std::vector<std::string> cells(kColumnCount);
    cells[kColFile] = row.path;
    if (!r.isRecord) {
        cells[kColDetermination] = r.problem;
        return cells;
    }
    cells[kColName] = DriverName(r);
    cells[kColBirth] = r.dateOfBirth;
    cells[kColLicence] = r.licenseNumber;
    cells[kColLicenceState] = r.licenseState;
    cells[kColExamDate] = r.examDate;
    cells[kColDetermination] = DeterminationText(r.outcome, r.stateOutcome);
    cells[kColExpiry] = r.expiry;
    if (!r.expiry.empty() && r.expiry < today) {
        cells[kColExpiry] += " (expired)";
    }
    cells[kColRegistry] = ReportingText(r, today);
    return cells;
}

std::string CsvField(std::string_view text) {
    std::string field;
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                          text.front() == '@')) {
        field += '\'';
    }
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

namespace {

std::string CsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += CsvField(cells[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace

std::string RowsToCsv(const std::vector<RegisterRow>& rows, const std::string& today) {
    std::string csv = CsvLine(ColumnTitles());
    for (const RegisterRow& row : rows) {
        csv += CsvLine(RowCells(row, today));
    }
    return csv;
}

std::string TabLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        const std::string& cell = cells[i];
        // Runs of ordinary characters are copied whole.
        std::size_t run = 0;
        for (std::size_t k = 0; k < cell.size(); ++k) {
            const auto byte = static_cast<unsigned char>(cell[k]);
            const auto following =
                k + 1 < cell.size() ? static_cast<unsigned char>(cell[k + 1]) : 0;
            const bool c1 = byte == 0xC2 && following >= 0x80 && following <= 0x9F;
            if (byte >= 0x20 && byte != 0x7F && !c1) {
                continue;
            }
            line.append(cell, run, k - run);
            line += ' ';  // a control character; C1 ones (U+0080 to U+009F) take two bytes
            k += c1 ? 1 : 0;
            run = k + 1;
        }
        line.append(cell, run, cell.size() - run);
    }
    return line;
}

}  // namespace kelvarin::reg
