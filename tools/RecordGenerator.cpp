#include "tools/RecordGenerator.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "records/TextFile.h"
#include "register/RegisterIndex.h"

namespace kelvarin::tools {
namespace {

const std::string& Template() {
    static const std::string text = [] {
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(KELVARIN_TYPICAL_RECORD, &contents, &length, nullptr)) {
            g_error("cannot read %s", KELVARIN_TYPICAL_RECORD);
        }
        std::string result(contents, length);
        g_free(contents);
        return result;
    }();
    return text;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            g_snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

constexpr const char* kLastNames[] = {
    "Muñoz",    "García",    "Pérez",    "Nguyễn",         "Øvergaard",  "Dvořák",      "Schäfer",
    "O'Brien",  "Smith",     "Johnson",  "Williams",       "Kowalski",   "Łukasiewicz", "Côté",
    "Brontë",   "Hernández", "Jiménez",  "Müller",         "Rodríguez",  "Lefèvre",     "Brown",
    "Davis",    "Miller",    "Wilson",   "Anderson",       "Thomas",     "Taylor",      "Moore",
    "Jackson",  "Martin",    "Lee",      "Thompson",       "White",      "Harris",      "Sánchez",
    "Clark",    "Ramírez",   "Lewis",    "Robinson",       "Walker",     "Young",       "Allen",
    "King",     "Wright",    "Scott",    "Torres",         "Ngô",        "Hill",        "Flores",
    "Green",    "Adams",     "Nelson",   "Baker",          "Hall",       "Rivera",      "Campbell",
    "Mitchell", "Carter",    "Roberts",  "Gómez",          "Phillips",   "Evans",       "Turner",
    "Díaz",     "Parker",    "Cruz",     "Edwards",        "Collins",    "Reyes",       "Stewart",
    "Morris",   "Morales",   "Murphy",   "Cook",           "Rogers",     "Gutiérrez",   "Ortiz",
    "Morgan",   "Cooper",    "Peterson", "Bailey",         "Reed",       "Kelly",       "Howard",
    "Ramos",    "Kim",       "Cox",      "Ward",           "Richardson", "Watson",      "Brooks",
    "Chávez",   "Wood",      "James",    "Bennett",        "Gray",       "Mendoza",     "Ruiz",
    "Hughes",   "Price",     "Álvarez",  "Castillo",       "Sanders",    "Patel",       "Myers",
    "Long",     "Ross",      "Foster",   "Jiménez-Ortega", "Zoë-Lynn",   "Åberg",       "Ñúñez",
};
constexpr const char* kFirstNames[] = {
    "José",    "Zoë",     "André",  "Renée",    "Ana",      "John",   "María",     "Björn",
    "Chloé",   "James",   "Robert", "Michael",  "William",  "David",  "Richard",   "Joseph",
    "Thomas",  "Charles", "Mary",   "Patricia", "Jennifer", "Linda",  "Elizabeth", "Barbara",
    "Susan",   "Jessica", "Sarah",  "Karen",    "Nancy",    "Lisa",   "Daniel",    "Matthew",
    "Anthony", "Mark",    "Donald", "Steven",   "Paul",     "Andrew", "Joshua",    "Kenneth",
    "Kevin",   "Brian",   "George", "Timothy",  "Ronald",   "Édgar",  "Jürgen",    "Søren",
    "Inés",    "Raúl",    "Noémie", "Hélène",   "François", "Łucja",  "Tomáš",     "Đức",
};
constexpr const char* kStates[] = {"OH", "TX", "CA", "PA", "IL", "FL", "GA", "NC", "MI", "NJ",
                                   "VA", "WA", "AZ", "IN", "TN", "MO", "WI", "MN", "CO", "KY"};

struct Determination {
    const char* outcome;
    int weight;
    int monthsValid;  // 0: no certificate
};
constexpr Determination kDeterminations[] = {
    {"meet-2yr", 55, 24},      {"meet-monitoring", 15, 12},
    {"meet-monitoring", 5, 6}, {"meet-monitoring", 5, 3},
    {"pending", 7, 0},         {"not-meet", 5, 0},
    {"incomplete", 3, 0},      {"meet", 5, 24},
};

std::string IsoDate(GDate* date) {
    char text[16];
    g_snprintf(text, sizeof text, "%04u-%02u-%02u", g_date_get_year(date),
               static_cast<unsigned>(g_date_get_month(date)), g_date_get_day(date));
    return text;
}

// date plus months, the day before (a certificate's last day).
std::string ExpiryAfter(const std::string& examDate, int months) {
    GDate date;
    g_date_clear(&date, 1);
    g_date_set_parse(&date, examDate.c_str());
    g_date_add_months(&date, static_cast<guint>(months));
    g_date_subtract_days(&date, 1);
    return IsoDate(&date);
}

}  // namespace

std::string RecordText(const std::map<std::string, std::string>& values) {
    std::set<std::string> missing;
    for (const auto& [name, value] : values) {
        missing.insert(name);
    }
    std::string out;
    const std::string& text = Template();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        start = end;
        // Field lines: four spaces, "name": value, an optional comma.
        const std::size_t quote = line.find('"');
        const std::size_t close = quote == 4 ? line.find('"', 5) : std::string::npos;
        if (close != std::string::npos) {
            const std::string name = line.substr(5, close - 5);
            if (const auto it = values.find(name); it != values.end()) {
                const bool comma = line.find_last_of(',') > line.find_last_of('"') &&
                                   line.find_last_of(',') != std::string::npos;
                line = "    " + JsonString(name) + ": " + JsonString(it->second) +
                       (comma ? ",\n" : "\n");
                missing.erase(name);
            }
        }
        if (line == "  }\n" || line == "  }") {
            for (const std::string& name : missing) {
                // The comma goes before the line end of the field above.
                if (!out.empty()) {
                    const char end = out.back();
                    out.back() = ',';
                    out += end;
                }
                out += "    " + JsonString(name) + ": " + JsonString(values.at(name)) + "\n";
            }
            missing.clear();
        }
        out += line;
    }
    return out;
}

namespace {

// Writes the mark and text with no flush to the disk: generated folders are
// large and can always be made again.
bool WriteQuickly(const std::string& path, const std::string& text, bool mark = true) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = !mark || std::fwrite("\xEF\xBB\xBF", 1, 3, file) == 3;
    ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && ok;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WriteRecord(const std::string& path, const std::map<std::string, std::string>& values) {
    return WriteUtf8TextFile(path, RecordText(values)).ok();
}

GeneratedFolder GenerateRecords(const std::string& folder, std::size_t count, unsigned seed,
                                const std::string& today) {
    GeneratedFolder result;
    g_mkdir_with_parents(folder.c_str(), 0700);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    int totalWeight = 0;
    for (const Determination& d : kDeterminations) {
        totalWeight += d.weight;
    }
    const std::size_t damagedEvery =
        std::max<std::size_t>(std::min<std::size_t>(count / 3, 1000), 1);
    std::set<std::string> used;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string last = kLastNames[pick(std::size(kLastNames))];
        const std::string first = kFirstNames[pick(std::size(kFirstNames))];
        const std::string examDate = reg::AddDaysIso(today, -static_cast<int>(pick(3 * 365)));
        const std::string birth =
            reg::AddDaysIso(examDate, -static_cast<int>(21 * 365 + pick(45 * 365)));
        int roll = static_cast<int>(pick(static_cast<std::size_t>(totalWeight)));
        const Determination* determination = &kDeterminations[0];
        for (const Determination& d : kDeterminations) {
            if (roll < d.weight) {
                determination = &d;
                break;
            }
            roll -= d.weight;
        }
        const std::string state = kStates[pick(std::size(kStates))];
        std::string licence = state.substr(0, 1);
        for (int digit = 0; digit < 8; ++digit) {
            licence += static_cast<char>('0' + pick(10));
        }
        std::map<std::string, std::string> values = {
            {"driver.lastName", last},
            {"driver.firstName", first},
            {"driver.middleInitial", std::string(1, static_cast<char>('A' + pick(26)))},
            {"driver.dateOfBirth", birth},
            {"driver.licenseNumber", licence},
            {"driver.licenseState", state},
            {"driver.state", state},
            {"driver.signature", first + " " + last},
            {"driver.signatureDate", examDate},
            {"exam.date", examDate},
            {"certificate.dateSigned", examDate},
            {"federal.outcome", ""},
            {"state.outcome", ""},
            {"federal.period", ""},
            {"certificate.expirationDate", determination->monthsValid > 0
                                               ? ExpiryAfter(examDate, determination->monthsValid)
                                               : ""},
        };
        values[std::string(determination->outcome) == "meet" ? "state.outcome"
                                                             : "federal.outcome"] =
            determination->outcome;
        if (std::string(determination->outcome) == "meet-monitoring") {
            values["federal.period"] = determination->monthsValid == 12  ? "1-year"
                                       : determination->monthsValid == 6 ? "6-months"
                                                                         : "3-months";
        }
        // Results reported the day after the exam, except for some of the latest.
        if (examDate < reg::AddDaysIso(today, -2) || pick(2) == 0) {
            values["nationalRegistry.reportedAt"] =
                reg::AddDaysIso(examDate, 1) + "T16:" + (pick(6) < 3 ? "05" : "40") + ":00Z";
        }
        const std::string subfolder = folder + "/" + examDate.substr(0, 4);
        g_mkdir_with_parents(subfolder.c_str(), 0700);
        std::string name = last + " " + first + " " + examDate;
        for (int n = 2; used.contains(subfolder + name); ++n) {
            name = last + " " + first + " " + examDate + " (" + std::to_string(n) + ")";
        }
        used.insert(subfolder + name);
        const std::string path = subfolder + "/" + name + ".kelvarin";
        std::string text = RecordText(values);
        if (i % damagedEvery == damagedEvery / 2) {
            // Damaged in turn: cut short, a date that is no date, and not a record at all.
            switch ((i / damagedEvery) % 3) {
                case 0:
                    text.resize(text.size() / 2);
                    break;
                case 1:
                    values["exam.date"] = "13/45/2020";
                    text = RecordText(values);
                    break;
                default:
                    WriteQuickly(subfolder + "/" + name + " notes.txt",
                                 "Called the driver about the follow-up.\n", false);
                    ++result.damaged;
                    break;
            }
            if ((i / damagedEvery) % 3 != 2) {
                ++result.damaged;
                WriteQuickly(path, text);
                continue;
            }
        }
        WriteQuickly(path, text);
        ++result.records;
    }
    return result;
}

}  // namespace kelvarin::tools
