/*
 * Turns the register's rows into text for three uses: the window, the CSV export and tab-separated
 * lines. RawCells fills one cell per column from a row's record summary. RowCells removes
 * direction controls from those cells, and WindowCells then rewrites their ISO dates in US order.
 * CSV output is the header line with a byte-order mark, then one line per row from RowCells, each
 * cell escaped by CsvField and the line ended by CR LF. AppendTabLine joins any cells with tabs
 * and shows control characters as spaces so each row stays on one line.
 */
#include "register/RegisterList.h"

#include <algorithm>
#include <array>

namespace kelvarin::reg {

// Built once on first call and kept for the program's life, so the returned reference stays valid;
// its ten titles match the ten widths of ColumnChars, position by position.
const std::vector<std::string>& ColumnTitles() {
    static const std::vector<std::string> titles = {
        "Driver",        "Date of birth",       "Licence",           "State",  "Exam date",
        "Determination", "Certificate expires", "National Registry", "Status", "File",
    };
    return titles;
}

const std::vector<int>& ColumnChars() {
    // One width per title, in the same order as ColumnTitles, so column i of the window takes the
    // title and width at index i.
    static const std::vector<int> chars = {28, 12, 14, 6, 12, 38, 22, 44, 26, 60};
    return chars;
}

namespace {

// Every row gets kColumnCount cells, and the file column always holds the path. A file that is not
// a record fills only the determination column, with its problem text, and leaves every other cell
// empty.
std::vector<std::string> RawCells(const RegisterRow& row, const std::string& today) {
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
    // The comparison is on text, so it orders dates only when both are written the same
    // fixed-width way: "2025-03-01" < "2025-10-01". An empty expiry is skipped, so a record with
    // no expiry date never shows as expired.
    if (!r.expiry.empty() && r.expiry < today) {
        cells[kColExpiry] += " (expired)";
    }
    cells[kColRegistry] = ReportingText(r, today);
    cells[kColStatus] = StatusText(StatusOf(r, today));
    return cells;
}

}  // namespace

// Each cell is scanned first for the two lead bytes, and only a cell that holds one is rebuilt, so
// most cells are returned as RawCells made them.
std::vector<std::string> RowCells(const RegisterRow& row, const std::string& today) {
    std::vector<std::string> cells = RawCells(row, today);
    for (std::string& cell : cells) {
        // Every such character's first byte is one of these two.
        if (std::any_of(cell.begin(), cell.end(),
                        [](char c) { return c == '\xD8' || c == '\xE2'; })) {
            cell = WithoutDirectionControls(cell);
        }
    }
    return cells;
}

// Rewrites only a run of exactly four digits, dash, two digits, dash, two digits: "seen
// 2024-03-07." becomes "seen 03/07/2024.". Digits directly before or after the run make it no
// date, so "12024-03-07" and "2024-03-071" stay as they are. Month and day are not checked, so
// "2024-13-45" becomes "13/45/2024".
std::string WithUsDates(const std::string& text) {
    // True only when all count bytes from at are ASCII digits and lie inside text, so a check past
    // either end is false instead of out of range.
    const auto digits = [&](std::size_t at, std::size_t count) {
        return at + count <= text.size() &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                           text.begin() + static_cast<std::ptrdiff_t>(at + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        // The order of the tests matters: digits(i, 4) and i + 10 <= text.size() must pass before
        // text[i + 4] and text[i + 7] are read. At i == 0 the check of the byte before is skipped,
        // and at the end of text digits(i + 10, 1) is false.
        const bool date = digits(i, 4) && i + 10 <= text.size() && text[i + 4] == '-' &&
                          digits(i + 5, 2) && text[i + 7] == '-' && digits(i + 8, 2) &&
                          (i == 0 || !digits(i - 1, 1)) && !digits(i + 10, 1);
        if (date) {
            result += text.substr(i + 5, 2) + "/" + text.substr(i + 8, 2) + "/" + text.substr(i, 4);
            i += 10;
        } else {
            // Bytes that start no date are copied one at a time, so multi-byte UTF-8 characters
            // pass through unchanged.
            result += text[i++];
        }
    }
    return result;
}

// Only the birth, exam, expiry and registry columns are rewritten; the registry text may hold
// dates among other words. A row that is not a record keeps its problem text as RowCells gave it.
std::vector<std::string> WindowCells(const RegisterRow& row, const std::string& today) {
    std::vector<std::string> cells = RowCells(row, today);
    if (row.record.isRecord) {
        for (const int column : {kColBirth, kColExamDate, kColExpiry, kColRegistry}) {
            cells[static_cast<std::size_t>(column)] =
                WithUsDates(cells[static_cast<std::size_t>(column)]);
        }
    }
    return cells;
}

namespace {

// What a spreadsheet may read as the start of a formula, or strip before it
// looks for one: the ASCII starters, their fullwidth forms, and leading blanks.
bool StartsLikeFormula(std::string_view text) {
    // Each starter is compared as a prefix of text, so the fullwidth forms match their whole
    // three-byte sequence and empty text matches none.
    static constexpr std::string_view kStarters[] = {
        "=",
        "+",
        "-",
        "@",
        "\t",
        "\r",
        " ",
        "\xEF\xBC\x9D",  // U+FF1D FULLWIDTH EQUALS SIGN
        "\xEF\xBC\x8B",  // U+FF0B FULLWIDTH PLUS SIGN
        "\xEF\xBC\x8D",  // U+FF0D FULLWIDTH HYPHEN-MINUS
        "\xEF\xBC\xA0",  // U+FF20 FULLWIDTH COMMERCIAL AT
    };
    return std::ranges::any_of(kStarters,
                               [text](std::string_view each) { return text.starts_with(each); });
}

// The UTF-8 forms of the characters that change the direction of the text
// around them: LRM, RLM, ALM, the embeddings and overrides (U+202A to U+202E)
// and the isolates (U+2066 to U+2069).
bool IsDirectionControl(std::string_view text, std::size_t at, std::size_t& length) {
    // Reads past the end as 0, which matches no lead byte, so a sequence cut short at the end of
    // text is never taken for a control.
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
    };
    if (byte(0) == 0xD8 && byte(1) == 0x9C) {
        length = 2;
        return true;
    }
    if (byte(0) != 0xE2) {
        return false;
    }
    const unsigned char second = byte(1);
    const unsigned char third = byte(2);
    // length is set even when the result is false; WithoutDirectionControls reads it only after a
    // true result.
    length = 3;
    return (second == 0x80 &&
            (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

// Copies text byte by byte and skips each matched control sequence whole. Any other byte,
// including other characters that begin with the same lead byte, is kept.
std::string WithoutDirectionControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size();) {
        std::size_t length = 0;
        if (IsDirectionControl(text, k, length)) {
            k += length;
            continue;
        }
        out += text[k++];
    }
    return out;
}

// The apostrophe is added before quoting, so it sits inside the quotes. For example, "=SUM(A1)"
// becomes '=SUM(A1), and a,"b" becomes "a,""b""" with each quote doubled. Empty text gives an
// empty field.
std::string CsvField(std::string_view text) {
    std::string field;
    if (StartsLikeFormula(text)) {
        field += '\'';
    }
    field += text;
    // A field with no comma, quote or line break is written bare.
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

// Joins the cells with commas and ends the line with CR LF; an empty vector gives just CR LF.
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

// Must start the file, since the byte-order mark is only read at the very beginning.
std::string CsvHeader() {
    // The byte-order mark tells a spreadsheet's import that the text is UTF-8.
    return "\xEF\xBB\xBF" + CsvLine(ColumnTitles());
}

// Uses RowCells, not WindowCells, so exported dates stay as the record writes them.
void AppendCsvRow(std::string& csv, const RegisterRow& row, const std::string& today) {
    csv += CsvLine(RowCells(row, today));
}

// An empty rows vector still gives the byte-order mark and the header line.
std::string RowsToCsv(const std::vector<RegisterRow>& rows, const std::string& today) {
    std::string csv = CsvHeader();
    for (const RegisterRow& row : rows) {
        AppendCsvRow(csv, row, today);
    }
    return csv;
}

// Appends to line without clearing it, and puts tabs only between cells, not before the first or
// after the last.
void AppendTabLine(std::string& line, const std::vector<std::string>& cells) {
    // The bytes that may begin a control character: C0 ones and DEL, and
    // 0xC2, which begins the two bytes of a C1 one (U+0080 to U+009F).
    static constexpr auto kMayControl = [] {
        // Every other entry stays false from the value-initialized table, so bytes 0x20 to 0x7E
        // and any other lead or continuation byte are copied as they are.
        std::array<bool, 256> table{};
        for (int byte = 0; byte < 0x20; ++byte) {
            table[static_cast<std::size_t>(byte)] = true;
        }
        table[0x7F] = true;
        table[0xC2] = true;
        return table;
    }();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        const std::string& cell = cells[i];
        // Runs of ordinary characters are copied whole.
        std::size_t run = 0;
        // run is the start of the bytes not yet copied; they are flushed only when a control is
        // found, and at the end of the cell.
        for (std::size_t k = 0; k < cell.size(); ++k) {
            const auto byte = static_cast<unsigned char>(cell[k]);
            if (!kMayControl[byte]) {
                continue;
            }
            const auto following =
                k + 1 < cell.size() ? static_cast<unsigned char>(cell[k + 1]) : 0;
            // Only 0xC2 followed by 0x80 to 0x9F is a C1 control; 0xC2 before any other byte, such
            // as 0xA0, begins an ordinary character and is kept.
            const bool c1 = byte == 0xC2 && following >= 0x80 && following <= 0x9F;
            if (byte == 0xC2 && !c1) {
                continue;
            }
            line.append(cell, run, k - run);
            line += ' ';
            // A C1 control's second byte is skipped as well, so its two bytes become one space,
            // just as a one-byte control does.
            k += c1 ? 1 : 0;
            run = k + 1;
        }
        // Copies what follows the last control, or the whole cell when it held none.
        line.append(cell, run, cell.size() - run);
    }
}

// The same tab-joined line as AppendTabLine, built in a new string.
std::string TabLine(const std::vector<std::string>& cells) {
    std::string line;
    AppendTabLine(line, cells);
    return line;
}

}  // namespace kelvarin::reg
