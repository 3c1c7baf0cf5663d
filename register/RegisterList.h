// The register's rows as text: the columns shown in the register window and
// printed by "kelvarin --list", and the CSV export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "register/RegisterIndex.h"

namespace kelvarin::reg {

// The column titles, in Column order.
const std::vector<std::string>& ColumnTitles();
// The columns' first widths in the window, in average characters, in Column order.
const std::vector<int>& ColumnChars();

// One row's cells in Column order. A file that is not a readable record has
// its reason in the determination column. The file column is the full path.
// No cell holds a character that changes the direction of the text around it.
std::vector<std::string> RowCells(const RegisterRow& row, const std::string& today);

// The row's cells as the register window shows them: RowCells with every
// date in US order, MM/DD/YYYY, as the form shows dates.
std::vector<std::string> WindowCells(const RegisterRow& row, const std::string& today);

// text with each date written YYYY-MM-DD in it written MM/DD/YYYY.
std::string WithUsDates(const std::string& text);

// One CSV field: quoted when it holds a comma, a quote or a line break (RFC
// 4180); a field that begins with =, +, - or @ (or their fullwidth forms), a
// tab, a carriage return or a space gets a leading ' so that a spreadsheet
// shows it as text instead of running it as a formula.
std::string CsvField(std::string_view text);

// text without the marks, embeddings, overrides and isolates that set the
// direction of the text around them (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), so that none can show a name reversed.
std::string WithoutDirectionControls(std::string_view text);

// A UTF-8 byte-order mark, then the header and one line per row, each ended
// by CR LF.
std::string RowsToCsv(const std::vector<RegisterRow>& rows, const std::string& today);
// Its parts: the byte-order mark and the header line, and one row's line.
std::string CsvHeader();
void AppendCsvRow(std::string& csv, const RegisterRow& row, const std::string& today);

// The cells joined by tabs, with control characters (tabs and line breaks
// among them) shown as spaces so that every row is one line and nothing in a
// record can steer a terminal.
std::string TabLine(const std::vector<std::string>& cells);
// The same, added to the end of line.
void AppendTabLine(std::string& line, const std::vector<std::string>& cells);

}  // namespace kelvarin::reg
