// The driver register through the real window: search, filters, opening a
// record, files changing on disk, damaged files and the CSV export.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <set>

#include "e2e/Harness.h"
#include "register/RegisterController.h"
#include "register/RegisterList.h"
#include "tools/RecordGenerator.h"

namespace kelvarin::e2e {
namespace {

using Values = std::map<std::string, std::string>;

// The folder the register reads, the same one the save dialog starts in.
std::string DriversFolder() {
    return DataHome() + "/Ostrowen/Kelvarin/Drivers";
}

// Depth-first search by widget name: the widget itself, then each child in container order,
// stopping at the first match; the child list is freed after the walk.
GtkWidget* FindNamed(GtkWidget* widget, const std::string& name) {
    if (gtk_widget_get_name(widget) == name) {
        return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* each = children; each != nullptr && found == nullptr; each = each->next) {
        found = FindNamed(GTK_WIDGET(each->data), name);
    }
    g_list_free(children);
    return found;
}

// A widget of the register window by its name; null while there is no such window.
GtkWidget* RegisterWidget(const std::string& name) {
    // Looks only in visible top-level windows named register-window, so a register that is hidden
    // or not yet built gives null and callers keep waiting.
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr && found == nullptr; each = each->next) {
        if (gtk_widget_get_name(GTK_WIDGET(each->data)) == std::string("register-window") &&
            gtk_widget_get_visible(GTK_WIDGET(each->data))) {
            found = FindNamed(GTK_WIDGET(each->data), name);
        }
    }
    g_list_free(windows);
    return found;
}

// One model row: cells holds the kColumnCount text columns, and path, problem and overdue come
// from the three model columns after them.
struct ShownRow {
    std::vector<std::string> cells;
    std::string path;
    bool problem = false;
    bool overdue = false;
};

ShownRow RowAt(GtkTreeModel* model, GtkTreeIter* iter) {
    ShownRow row;
    // The inclusive bound reads the kColumnCount text columns plus the three extra ones; a null
    // text cell becomes an empty string.
    for (int i = 0; i <= reg::kColumnCount + 2; ++i) {
        GValue value = G_VALUE_INIT;
        gtk_tree_model_get_value(model, iter, i, &value);
        if (i < reg::kColumnCount) {
            row.cells.emplace_back(g_value_get_string(&value) ? g_value_get_string(&value) : "");
        } else if (i == reg::kColumnCount) {
            row.path = g_value_get_string(&value);
        } else if (i == reg::kColumnCount + 1) {
            row.problem = g_value_get_boolean(&value);
        } else {
            row.overdue = g_value_get_boolean(&value);
        }
        // Releases the value that gtk_tree_model_get_value filled in.
        g_value_unset(&value);
    }
    return row;
}

// The rows in sight, top to bottom.
std::vector<ShownRow> RowsInSight() {
    std::vector<ShownRow> rows;
    GtkWidget* list = RegisterWidget("register-list");
    GtkTreeModel* model = list != nullptr ? gtk_tree_view_get_model(GTK_TREE_VIEW(list)) : nullptr;
    GtkTreeIter iter;
    // Reads every row the model holds; the model holds only the rows in sight, so the scrollbar,
    // not the model, knows the whole list.
    for (bool more = model != nullptr && gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        rows.push_back(RowAt(model, &iter));
    }
    return rows;
}

// The scroll bar of the list: in rows, the first in sight, the rows in sight, all rows.
GtkAdjustment* RowsScrolled() {
    GtkWidget* bar = RegisterWidget("register-scrollbar");
    return bar != nullptr ? gtk_range_get_adjustment(GTK_RANGE(bar)) : nullptr;
}

// Every row of the window's list, in its order, as the list shows them while
// it is scrolled from top to bottom; it is scrolled back afterwards.
std::vector<ShownRow> ShownRows() {
    // No register window gives no rows.
    GtkAdjustment* scrolled = RowsScrolled();
    if (scrolled == nullptr) {
        return {};
    }
    const double before = gtk_adjustment_get_value(scrolled);
    std::map<std::size_t, ShownRow> rows;
    const auto total = static_cast<std::size_t>(gtk_adjustment_get_upper(scrolled));
    // Scrolls a page at a time, reading the value back because the adjustment clamps near the end;
    // rows are keyed by absolute index, so overlap just overwrites. With 100 rows and 30 in sight
    // the tops are 0, 30, 60 and then 70, where setting 90 is clamped, and the loop ends since 70
    // + 30 reaches 100.
    for (std::size_t first = 0; first < total;) {
        gtk_adjustment_set_value(scrolled, static_cast<double>(first));
        const std::vector<ShownRow> inSight = RowsInSight();
        const auto top = static_cast<std::size_t>(gtk_adjustment_get_value(scrolled));
        for (std::size_t i = 0; i < inSight.size(); ++i) {
            rows[top + i] = inSight[i];
        }
        // An empty view also ends the loop, so it cannot spin when nothing is shown.
        if (inSight.empty() || top + inSight.size() >= total) {
            break;
        }
        first = top + inSight.size();
    }
    // Puts the scroll position back so callers see the list as before.
    gtk_adjustment_set_value(scrolled, before);
    std::vector<ShownRow> ordered;
    // The map is ordered by index, so the rows come out top to bottom.
    for (auto& [index, row] : rows) {
        ordered.push_back(std::move(row));
    }
    return ordered;
}

// The file of the row selected in the list; "" when none in sight is.
std::string SelectedInSight() {
    // The selection is looked up in the model, which holds only the rows in sight, so a selected
    // row scrolled out of sight gives "".
    GtkWidget* list = RegisterWidget("register-list");
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (list == nullptr || !gtk_tree_selection_get_selected(
                               gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter)) {
        return "";
    }
    return RowAt(model, &iter).path;
}

// A key pressed in the register window while the list has the focus.
void PressOnList(guint keyval) {
    GtkWidget* list = RegisterWidget("register-list");
    // Focus first, so the key is handled as a key on the list.
    gtk_widget_grab_focus(list);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // The event takes a reference to the window, which gdk_event_free releases.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(list)));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(list))));
    // Delivered to the top-level window, so the key passes through the window's own handling
    // before reaching the focused list.
    gtk_widget_event(gtk_widget_get_toplevel(list), event);
    gdk_event_free(event);
}

// A turn of the mouse wheel over the list, or with GDK_SCROLL_SMOOTH a
// touchpad's movement of dy, handed out as the display's events are.
void WheelOnList(GdkScrollDirection direction, double dy = 0) {
    GtkWidget* list = RegisterWidget("register-list");
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // Scroll events belong to the tree view's bin window, the area that draws the rows.
    event->scroll.window =
        GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(list))));
    event->scroll.direction = direction;
    // delta_y only counts for GDK_SCROLL_SMOOTH; discrete turns ignore it.
    event->scroll.delta_y = dy;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(list))));
    // Dispatched as the main loop would dispatch an event from the display.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A set, so comparisons ignore order, and a path shown twice counts once.
std::set<std::string> ShownPaths() {
    std::set<std::string> paths;
    for (const ShownRow& row : ShownRows()) {
        paths.insert(row.path);
    }
    return paths;
}

// Opens the register and waits until it has read the folders.
bool OpenRegister(AppRun& run) {
    // DriverRegister stays null until the window exists, and Scanning is false once the folders
    // have been read.
    run.View().ShowDriverRegister();
    return RunUntil([&] {
        return run.View().DriverRegister() != nullptr && !run.View().DriverRegister()->Scanning() &&
               RegisterWidget("register-list") != nullptr;
    });
}

void Search(const std::string& text) {
    // Replaces the whole search text through the entry's own setter, so the entry's change
    // handling runs as for typing.
    gtk_entry_set_text(GTK_ENTRY(RegisterWidget("register-search")), text.c_str());
}

void ChooseFilter(int index) {
    // Filter by position in the combo box; the tests use both the reg::kFilter names and plain
    // indexes.
    gtk_combo_box_set_active(GTK_COMBO_BOX(RegisterWidget("register-filter")), index);
}

// The fields WriteRecord puts in a record; the middle initial is always empty, and without
// reportedAt the record counts as not reported to the National Registry.
Values Driver(const std::string& last, const std::string& first, const std::string& exam,
              const std::string& outcome, const std::string& expiry,
              const std::string& reportedAt = "") {
    Values values = {{"driver.lastName", last},    {"driver.firstName", first},
                     {"driver.middleInitial", ""}, {"exam.date", exam},
                     {"federal.outcome", outcome}, {"certificate.expirationDate", expiry}};
    if (!reportedAt.empty()) {
        values["nationalRegistry.reportedAt"] = reportedAt;
    }
    return values;
}

class RegisterE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // Removing the Drivers folder and the register database makes every test start with no
        // rows and nothing stored from an earlier run.
        std::filesystem::remove_all(DriversFolder());
        std::filesystem::remove(DataHome() + "/Ostrowen/Kelvarin/register.sqlite");
        g_mkdir_with_parents(DriversFolder().c_str(), 0700);
        // Today is read once; every expected date is an offset from it.
        m_today = reg::TodayIso();
    }
    std::string Put(const std::string& name, const Values& values) {
        const std::string path = DriversFolder() + "/" + name;
        // The name may contain subfolders, which are created first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(tools::WriteRecord(path, values));
        return path;
    }
    // Day(-3) is the ISO date three days before m_today.
    std::string Day(int offset) const { return reg::AddDaysIso(m_today, offset); }
    // The day as the window shows it, MM/DD/YYYY.
    std::string UsDay(int offset) const { return reg::WithUsDates(Day(offset)); }
    std::string m_today;
};

TEST_F(RegisterE2e, FindsADriverByAPartialAccentFreeNameAndOpensTheRecord) {
    // One reported record, one pending record without an expiry kept in a subfolder, and one
    // examined today.
    Put("munoz.kelvarin",
        Driver("Muñoz", "José", Day(-3), "meet-2yr", Day(725), "2026-01-01T10:00:00Z"));
    Put("2025/garcia.kelvarin", Driver("García", "Ana", Day(-30), "pending", ""));
    Put("smith.kelvarin", Driver("Smith", "John", Day(0), "meet-2yr", Day(729)));
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(OpenRegister(run));
        // Three rows, so the subfolder's record is listed too.
        ASSERT_TRUE(RunUntil([] { return ShownRows().size() == 3; }));

        // A column header sorts by that column, and the list stays so sorted
        // through the next search.
        const auto examDates = [] {
            std::vector<std::string> dates;
            for (const ShownRow& row : ShownRows()) {
                dates.push_back(row.cells[reg::kColExamDate]);
            }
            return dates;
        };
        GtkTreeViewColumn* examColumn = gtk_tree_view_get_column(
            GTK_TREE_VIEW(RegisterWidget("register-list")), reg::kColExamDate);
        // The first click sorts ascending (-30, -3, 0); the second reverses it.
        gtk_tree_view_column_clicked(examColumn);
        EXPECT_EQ(examDates(), (std::vector<std::string>{UsDay(-30), UsDay(-3), UsDay(0)}));
        gtk_tree_view_column_clicked(examColumn);
        EXPECT_EQ(examDates(), (std::vector<std::string>{UsDay(0), UsDay(-3), UsDay(-30)}));
        // A search that empties the list and then the empty search must not lose the chosen order.
        Search("zzz");
        Search("");
        EXPECT_EQ(examDates(), (std::vector<std::string>{UsDay(0), UsDay(-3), UsDay(-30)}));
        // Descending by exam date, the first row is Smith, whose expiry is 729 days out.
        EXPECT_EQ(ShownRows()[0].cells[reg::kColExpiry], UsDay(729));
        // The drivers examined today.
        ChooseFilter(reg::kFilterExaminedToday);
        // Only Smith's exam date is today.
        ASSERT_TRUE(RunUntil([] { return ShownRows().size() == 1; }));
        EXPECT_EQ(ShownRows()[0].path, DriversFolder() + "/smith.kelvarin");
        ChooseFilter(reg::kFilterAll);
        ASSERT_TRUE(RunUntil([] { return ShownRows().size() == 3; }));
        // Going back to all rows keeps the descending order, Smith first.
        EXPECT_EQ(ShownRows()[0].path, DriversFolder() + "/smith.kelvarin");

        Search("mu");
        ASSERT_TRUE(RunUntil([] { return ShownRows().size() == 1; }));
        // Upper case and no accent still find Muñoz: the search ignores both.
        Search("MUNO");
        const std::vector<ShownRow> rows = ShownRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells[reg::kColName], "Muñoz, José");
        EXPECT_EQ(rows[0].path, DriversFolder() + "/munoz.kelvarin");
        // Each word matches a part of the row: the first a prefix of García, the second of Ana.
        Search("garc an");
        ASSERT_EQ(ShownRows().size(), 1u);
        // The pending outcome is shown as its determination text.
        EXPECT_EQ(ShownRows()[0].cells[reg::kColDetermination], "Determination pending");
        Search("zzz");
        EXPECT_TRUE(ShownRows().empty());

        // Enter (or a double-click) on the row opens it in the main window.
        Search("munoz");
        GtkWidget* list = RegisterWidget("register-list");
        GtkTreePath* first = gtk_tree_path_new_first();
        // Emits the signal that Enter or a double-click emit, on the first row.
        gtk_tree_view_row_activated(GTK_TREE_VIEW(list), first,
                                    gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0));
        gtk_tree_path_free(first);
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - munoz.kelvarin"; }));
        EXPECT_EQ(run.Eval("document.querySelector('[name=\"driver.lastName\"]').value"), "Muñoz");

        // New Examination starts the driver's next examination from the selected row.
        GtkWidget* newExamination = RegisterWidget("register-new-examination");
        ASSERT_NE(newExamination, nullptr);
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
        gtk_tree_selection_unselect_all(selection);
        // Nothing selected, so New Examination is disabled.
        EXPECT_FALSE(gtk_widget_is_sensitive(newExamination));
        GtkTreePath* row = gtk_tree_path_new_first();
        gtk_tree_selection_select_path(selection, row);
        gtk_tree_path_free(row);
        ASSERT_TRUE(gtk_widget_is_sensitive(newExamination));
        gtk_button_clicked(GTK_BUTTON(newExamination));
        // The leading asterisk marks a changed form, and no file is bound: a new examination
        // starts unsaved.
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }));
        EXPECT_EQ(run.View().RecordPath(), "");
        EXPECT_EQ(run.FieldValue("driver.lastName"), "Muñoz");
        EXPECT_EQ(run.Eval("document.getElementById('recertBanner').textContent"
                           ".startsWith('Recertification of José Muñoz. Previous examination ')"),
                  "true");
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(RegisterE2e, FiltersGiveTheRightRowsOnAGeneratedFolderAndDamagedFilesShowTheirReason) {
    // 120 generated records, some of them damaged, among which the known files below are placed.
    tools::GenerateRecords(DriversFolder() + "/generated", 120, 11, m_today);
    Put("known/in10.kelvarin",
        Driver("Known", "In10", Day(-720), "meet-2yr", Day(10), "2024-01-01T10:00:00Z"));
    Put("known/in45.kelvarin",
        Driver("Known", "In45", Day(-320), "meet-monitoring", Day(45), "2024-01-01T10:00:00Z"));
    Put("known/due.kelvarin", Driver("Known", "Due", Day(0), "meet-2yr", Day(729)));
    Put("known/overdue.kelvarin", Driver("Known", "Overdue", Day(-2), "not-meet", ""));
    // The mark and a record that stops in the middle of a key, so it cannot be read as JSON.
    const std::string brokenText =
        "\xEF\xBB\xBF{\"format\": \"kelvarin-dot-medical-record\", \"version\": 1, \"fie";
    ASSERT_TRUE(g_file_set_contents((DriversFolder() + "/known/broken.kelvarin").c_str(),
                                    brokenText.c_str(), -1, nullptr));

    // What each filter must show, worked out from the files themselves.
    std::set<std::string> all;
    std::set<std::string> within30;
    std::set<std::string> within90;
    std::set<std::string> expired;
    std::set<std::string> unreported;
    std::set<std::string> overdue;
    // The expected sets come from the files through SummarizeRecordFile, independently of the
    // window, so they hold for whatever the generator wrote.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DriversFolder())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string path = entry.path().string();
        all.insert(path);
        const reg::RecordSummary r = reg::SummarizeRecordFile(path);
        if (!r.isRecord) {
            continue;
        }
        // Fixed-width ISO dates compare as strings in date order; both ends are included, so an
        // expiry today or exactly 30 days out counts.
        if (!r.expiry.empty() && r.expiry >= m_today && r.expiry <= Day(30))
            within30.insert(path);
        if (!r.expiry.empty() && r.expiry >= m_today && r.expiry <= Day(90))
            within90.insert(path);
        if (!r.expiry.empty() && r.expiry < m_today)
            expired.insert(path);
        // Unreported means examined with no report time; overdue means examined before yesterday.
        // The overdue file (exam two days ago) qualifies, the due file (exam today) does not, and
        // the two files with report times are neither.
        if (!r.examDate.empty() && r.reportedAt.empty()) {
            unreported.insert(path);
            if (r.examDate < Day(-1))
                overdue.insert(path);
        }
    }
    // The known files guarantee each set something: the one expiring in 10 days, the one in 45
    // days and the overdue one.
    ASSERT_GE(within30.size(), 1u);
    ASSERT_GE(within90.size(), 2u);
    ASSERT_GE(overdue.size(), 1u);

    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(OpenRegister(run));
        // Files that are not records are still listed, as rows with a problem.
        EXPECT_EQ(ShownPaths(), all);
        const std::vector<ShownRow> everything = ShownRows();
        const auto broken = std::find_if(
            everything.begin(), everything.end(),
            [](const ShownRow& row) { return row.path.ends_with("/known/broken.kelvarin"); });
        ASSERT_NE(broken, everything.end());
        EXPECT_TRUE(broken->problem);
        // The reason starts with this text; the streamed text shows the cell on a failure.
        EXPECT_EQ(broken->cells[reg::kColDetermination].rfind("Damaged: not valid JSON", 0), 0u)
            << broken->cells[reg::kColDetermination];
        std::size_t problems = 0;
        for (const ShownRow& row : everything) {
            problems += row.problem ? 1 : 0;
        }
        EXPECT_EQ(problems, 4u);  // three generated, one of ours

        // Plain indexes: the filter shown for the 30-day set, then the 90-day, expired and
        // unreported ones.
        ChooseFilter(1);
        EXPECT_EQ(ShownPaths(), within30);
        ChooseFilter(3);
        EXPECT_EQ(ShownPaths(), within90);
        ChooseFilter(4);
        EXPECT_EQ(ShownPaths(), expired);
        ChooseFilter(5);
        EXPECT_EQ(ShownPaths(), unreported);
        std::set<std::string> markedOverdue;
        for (const ShownRow& row : ShownRows()) {
            if (row.overdue) {
                markedOverdue.insert(row.path);
                // Overdue rows start with OVERDUE, the others with the due day.
                EXPECT_EQ(row.cells[reg::kColRegistry].rfind("OVERDUE", 0), 0u);
            } else {
                EXPECT_EQ(row.cells[reg::kColRegistry].rfind("Due by the end of ", 0), 0u);
            }
        }
        EXPECT_EQ(markedOverdue, overdue);
        // Search and filter together.
        Search("known");
        // With the unreported filter still on, "known" leaves the due and overdue files: the other
        // two known files were reported, and the damaged one is not a record.
        EXPECT_EQ(ShownPaths(),
                  (std::set<std::string>{DriversFolder() + "/known/due.kelvarin",
                                         DriversFolder() + "/known/overdue.kelvarin"}));
    });
}

TEST_F(RegisterE2e, RowsFollowTheFilesOnDiskAndTheExportQuotesAndNeutralisesCells) {
    const std::string changing =
        Put("changing.kelvarin", Driver("Before", "Bea", Day(-1), "meet-2yr", Day(700)));
    const std::string leaving =
        Put("leaving.kelvarin", Driver("Leaving", "Lee", Day(-1), "meet-2yr", Day(700)));
    // Cells that start with =, - or @, and that hold quotes, commas or a line break, for the
    // export's quoting and neutralising.
    Values awkward = Driver("=HYPERLINK(\"http://x\")", "Ann, \"Jr\"", Day(-5), "incomplete", "");
    awkward["driver.licenseNumber"] = "-12\nline two";
    awkward["driver.licenseState"] = "@OH";
    const std::string awkwardPath = Put("awkward.kelvarin", awkward);
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(OpenRegister(run));
        ASSERT_EQ(ShownRows().size(), 3u);

        // Changed (saved again, as the program saves: a new file renamed over it),
        // added, removed and moved while the window is open.
        tools::WriteRecord(changing, Driver("After", "Bea", Day(-1), "meet-2yr", Day(700)));
        const std::string added =
            Put("new/added.kelvarin", Driver("Added", "Ada", Day(0), "pending", ""));
        g_remove(leaving.c_str());
        const auto names = [] {
            std::set<std::string> names;
            for (const ShownRow& row : ShownRows()) {
                names.insert(row.cells[reg::kColName]);
            }
            return names;
        };
        // Waits on names rather than paths because the changed file kept its path; the stream
        // shows the row count on a timeout.
        ASSERT_TRUE(RunUntil([&] {
            return names() == std::set<std::string>{"After, Bea", "Added, Ada",
                                                    "=HYPERLINK(\"http://x\"), Ann, \"Jr\""};
        })) << ShownRows().size();
        const std::string moved = DriversFolder() + "/new/moved.kelvarin";
        // A rename inside the watched tree must show the new path and drop the old one.
        ASSERT_EQ(g_rename(changing.c_str(), moved.c_str()), 0);
        ASSERT_TRUE(RunUntil([&] {
            const std::set<std::string> paths = ShownPaths();
            return paths.contains(moved) && !paths.contains(changing);
        }));
        EXPECT_TRUE(ShownPaths().contains(added));

        // The export writes the rows shown.
        Search("hyperlink");
        ASSERT_EQ(ShownRows().size(), 1u);
        const std::string csv = DataHome() + "/export.csv";
        run.shell.fileAnswers = {csv};
        gtk_button_clicked(GTK_BUTTON(RegisterWidget("register-export")));
        ASSERT_TRUE(RunUntil([&] { return g_file_test(csv.c_str(), G_FILE_TEST_EXISTS); }));
        ASSERT_EQ(run.shell.fileDialogs.back().kind, platform::FileDialogKind::kSave);
        // Cells starting with =, - or @ get a leading apostrophe; cells with quotes, commas or
        // line breaks are quoted with inner quotes doubled, so the State cell '@OH stays unquoted;
        // rows end in CRLF and dates are ISO. Examined five days ago and unreported, the row is
        // overdue, due by Day(-4).
        EXPECT_EQ(
            ReadBytes(csv),
            "\xEF\xBB\xBF"
            "Driver,Date of birth,Licence,State,Exam date,Determination,Certificate expires,"
            "National Registry,Status,File\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\"), Ann, \"\"Jr\"\"\",1982-09-17,\"'-12\nline two\","
            "'@OH," +
                Day(-5) + ",Incomplete examination,,OVERDUE: due by the end of " + Day(-4) +
                ",Draft," + awkwardPath + "\r\n");
    });
}

TEST_F(RegisterE2e, KeysAndTheWheelReachEveryRowOfALongListAndTheSelectionFollowsItsRow) {
    // 5000 generated records, so the list is far longer than any window.
    tools::GenerateRecords(DriversFolder() + "/generated", 5000, 5, m_today);
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(OpenRegister(run));
        // The controller's rows in the list's current order and filter.
        const auto listed = [&] { return run.View().DriverRegister()->Rows(); };
        std::vector<reg::RegisterRow> rows = listed();
        ASSERT_GE(rows.size(), 5000u);
        const auto total = static_cast<double>(rows.size());
        GtkAdjustment* scrolled = RowsScrolled();
        ASSERT_NE(scrolled, nullptr);
        // The list holds the rows it has room for, however long the list.
        const auto room = [] {
            GtkTreeView* list = GTK_TREE_VIEW(RegisterWidget("register-list"));
            GdkRectangle visible;
            GdkRectangle row;
            GtkTreePath* first = gtk_tree_path_new_first();
            gtk_tree_view_get_visible_rect(list, &visible);
            gtk_tree_view_get_background_area(list, first, nullptr, &row);
            gtk_tree_path_free(first);
            return row.height > 0 ? static_cast<std::size_t>(visible.height / row.height) : 0;
        };
        // Once the background check is over: its progress bar takes room from the list.
        const auto settled = [&] {
            const auto* reg = run.View().DriverRegister();
            return !reg->Scanning() && !reg->Checking() && room() > 5 &&
                   RowsInSight().size() == room() &&
                   gtk_adjustment_get_page_size(scrolled) == static_cast<double>(room());
        };
        // The scrollbar counts every row, and the list is settled.
        ASSERT_TRUE(
            RunUntil([&] { return gtk_adjustment_get_upper(scrolled) == total && settled(); }));
        const std::size_t inSight = RowsInSight().size();
        // The model holds only the rows in sight, not thousands.
        EXPECT_LT(inSight, 200u);
        EXPECT_EQ(gtk_adjustment_get_page_size(scrolled), static_cast<double>(inSight));
        const auto top = [&] {
            return static_cast<std::size_t>(gtk_adjustment_get_value(scrolled));
        };

        // The keys move the selection through the whole list, and the list with it.
        PressOnList(GDK_KEY_End);
        // End selects the last row and scrolls so it is the bottom row in sight.
        EXPECT_EQ(SelectedInSight(), rows.back().path);
        EXPECT_EQ(RowsInSight().back().path, rows.back().path);
        PressOnList(GDK_KEY_Home);
        EXPECT_EQ(SelectedInSight(), rows[0].path);
        EXPECT_EQ(top(), 0u);
        PressOnList(GDK_KEY_Page_Down);
        PressOnList(GDK_KEY_Page_Down);
        PressOnList(GDK_KEY_Down);
        PressOnList(GDK_KEY_Down);
        PressOnList(GDK_KEY_Up);
        // Each Page Down moves the selection inSight - 1 rows, and Down, Down, Up adds one: with
        // 20 in sight, 19 + 19 + 1 = 39.
        const std::size_t selected = 2 * (inSight - 1) + 1;
        EXPECT_EQ(SelectedInSight(), rows[selected].path);
        // With 20 in sight the top is 21, so row 39 is the second last shown: Down to 40 scrolled,
        // the Up back to 39 did not.
        EXPECT_EQ(top() + inSight - 2, selected);  // Up left the list where it was
        PressOnList(GDK_KEY_Page_Up);
        // Page Up moves the selection back inSight - 1 rows and brings the top to it.
        EXPECT_EQ(SelectedInSight(), rows[selected - (inSight - 1)].path);
        EXPECT_EQ(top(), selected - (inSight - 1));

        // The wheel scrolls to the last row and back, the selection staying on its row.
        PressOnList(GDK_KEY_Home);
        // The turn cap ends the loop even if the wheel stops scrolling.
        for (int turns = 0; turns < 5000 && top() + inSight < rows.size(); ++turns) {
            WheelOnList(GDK_SCROLL_DOWN);
        }
        EXPECT_EQ(RowsInSight().back().path, rows.back().path);
        // Row 0 is selected but out of sight, so it is missing from the model; the button stays
        // enabled because the selection is kept.
        EXPECT_EQ(SelectedInSight(), "");
        EXPECT_TRUE(gtk_widget_is_sensitive(RegisterWidget("register-new-examination")));
        for (int turns = 0; turns < 5000 && top() > 0; ++turns) {
            WheelOnList(GDK_SCROLL_UP);
        }
        // Back at the top, the selected row is in sight again.
        EXPECT_EQ(SelectedInSight(), rows[0].path);
        // Two half-row touchpad movements add up to a scroll, and a movement of -1.0 brings the
        // top back to 0.
        WheelOnList(GDK_SCROLL_SMOOTH, 0.5);
        WheelOnList(GDK_SCROLL_SMOOTH, 0.5);
        EXPECT_GT(top(), 0u);
        WheelOnList(GDK_SCROLL_SMOOTH, -1.0);
        EXPECT_EQ(top(), 0u);

        // Enter opens the selected row: the last readable record of the list.
        PressOnList(GDK_KEY_End);
        // Damaged files cannot be opened, so the selection steps up from the end to the last
        // readable record; each Up moves the selection one row and keeps the index in step.
        std::size_t last = rows.size() - 1;
        for (; !rows[last].record.isRecord; --last) {
            PressOnList(GDK_KEY_Up);
        }
        ASSERT_EQ(SelectedInSight(), rows[last].path);
        PressOnList(GDK_KEY_Return);
        ASSERT_TRUE(RunUntil([&] { return run.View().RecordPath() == rows[last].path; }));

        // The selection follows its row into another order and through a search.
        const std::string chosen = rows[last].path;
        const std::string chosenName = rows[last].record.lastName;
        // Sorting by exam date moves the rows, so the same index now holds another file while the
        // selection stays on its own path.
        gtk_tree_view_column_clicked(gtk_tree_view_get_column(
            GTK_TREE_VIEW(RegisterWidget("register-list")), reg::kColExamDate));
        rows = listed();
        EXPECT_NE(rows[last].path, chosen);
        EXPECT_EQ(SelectedInSight(), chosen);
        Search(chosenName);
        EXPECT_EQ(SelectedInSight(), chosen);
        Search("zzzz");
        // A search with no match shows no row, so nothing is selected and New Examination is
        // disabled.
        EXPECT_EQ(SelectedInSight(), "");
        EXPECT_FALSE(gtk_widget_is_sensitive(RegisterWidget("register-new-examination")));
        Search("");

        // Files removed from the end of the list while it is scrolled there:
        // the list shows the rows that are left, down to the last.
        rows = listed();
        PressOnList(GDK_KEY_End);
        // Deletes the files of the last 100 rows while the list is scrolled to its end.
        for (std::size_t i = rows.size() - 100; i < rows.size(); ++i) {
            ASSERT_EQ(g_remove(rows[i].path.c_str()), 0);
        }
        rows.resize(rows.size() - 100);
        // Waits until the controller has dropped them and the view has settled again.
        ASSERT_TRUE(RunUntil([&] { return listed().size() == rows.size() && settled(); }));
        EXPECT_EQ(gtk_adjustment_get_upper(scrolled), static_cast<double>(rows.size()));
        const std::vector<ShownRow> shown = RowsInSight();
        ASSERT_EQ(shown.size(), room());
        // The view shows a full page ending at the new last row.
        EXPECT_EQ(shown.front().path, rows[rows.size() - shown.size()].path);
        EXPECT_EQ(shown.back().path, rows.back().path);

        // Typing on the list goes on in the search field.
        PressOnList(GDK_KEY_z);
        PressOnList(GDK_KEY_z);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(RegisterWidget("register-search"))), "zz");
        EXPECT_TRUE(RowsInSight().empty());
    });
}

}  // namespace
}  // namespace kelvarin::e2e
