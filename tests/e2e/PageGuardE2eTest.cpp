// The view keeps to the installed form page, with the real engine: drops,
// script navigations, reloads, a foreign document, a killed web process, a
// FIFO on the command line and what killed saves and previews left behind.
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "e2e/Harness.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "records/TextFile.h"
#include "res/Strings.h"

namespace kelvarin::e2e {
namespace {

constexpr char kRecord[] =
    "{\"format\":\"kelvarin-dot-medical-record\",\"version\":1,\"fields\":"
    "{\"driver.lastName\":\"Testwood\",\"review.comments\":\"seen\\r\\nok\"}}";

platform::gtk::GtkBrowserControl& Browser(AppRun& run) {
    return dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
}

std::string ViewUri(AppRun& run) {
    const char* uri = webkit_web_view_get_uri(Browser(run).View());
    return uri != nullptr ? uri : "";
}

std::string UriOf(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result(uri);
    g_free(uri);
    return result;
}

std::string LastName(AppRun& run) {
    return run.Eval("document.querySelector('[name=\"driver.lastName\"]').value");
}

// Whether a message shown so far begins with text (an open failure goes on
// to name the file and the cause).
bool HasMessage(AppRun& run, const std::string& text) {
    for (const auto& message : run.shell.messages) {
        if (message.text.starts_with(text)) {
            return true;
        }
    }
    return false;
}

class PageGuardE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("kelvarin-guard-XXXXXX", nullptr);
        m_folder = dir;
        g_free(dir);
        m_record = m_folder + "/driver.kelvarin";
        ASSERT_TRUE(WriteUtf8TextFile(m_record, kRecord));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Opens the record through the open command and waits until the form shows it.
    void OpenRecord(AppRun& run) {
        run.shell.fileAnswers = {m_record};
        Await(run.View().OpenRecord());
        ASSERT_EQ(run.View().RecordPath(), m_record);
        ASSERT_EQ(LastName(run), "Testwood");
    }

    // Waits until the engine has answered a script: navigations the page or
    // the test started before have been decided by then.
    static void Settle(AppRun& run) {
        ASSERT_EQ(run.Eval("'settled'"), "settled");
        ASSERT_EQ(run.Eval("document.readyState"), "complete");
    }

    std::string m_folder;
    std::string m_record;
};

TEST_F(PageGuardE2e, DropsScriptNavigationsAndReloadsNeverReplaceTheForm) {
    const Installation installation = Installation::Product();
    const std::string page = m_folder + "/page.html";
    std::ofstream(page) << "<html><body><textarea id=nativeBuffer></textarea></body></html>";
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        OpenRecord(run);
        const std::string form = ViewUri(run);
        WebKitWebView* view = Browser(run).View();
        const std::function<void()> attempts[] = {
            // What the engine does with a drop it handles itself: a load.
            [&] { webkit_web_view_load_uri(view, "http://127.0.0.1:9/page.html"); },
            [&] { webkit_web_view_load_uri(view, UriOf(page).c_str()); },
            // Drops from other programs, as their data arrives.
            [&] { Browser(run).DeliverDroppedUris({"http://127.0.0.1:9/page.html"}); },
            [&] { Browser(run).DeliverDroppedUris({UriOf(page)}); },
            // Script navigations, new windows, history and reload.
            [&] { run.Eval("location.href = '" + UriOf(page) + "'"); },
            [&] { run.Eval("window.open('http://127.0.0.1:9/')"); },
            [&] { run.Eval("location.reload()"); },
            [&] { webkit_web_view_reload(view); },
            [&] { run.Eval("history.back()"); },
        };
        for (const auto& attempt : attempts) {
            attempt();
            Settle(run);
            EXPECT_EQ(ViewUri(run), form);
            EXPECT_EQ(LastName(run), "Testwood");
            EXPECT_EQ(run.View().RecordPath(), m_record);
        }
        // The HTML file was offered as a record and refused as one.
        EXPECT_TRUE(RunUntil([&] { return HasMessage(run, strings::kOpenFailed); }));
        EXPECT_TRUE(RunUntil([&] { return HasMessage(run, strings::kDropNotFile); }));
        EXPECT_EQ(run.Eval("window.length"), "0");
    });
}

TEST_F(PageGuardE2e, ADroppedRecordOpensAsARecord) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        Browser(run).DeliverDroppedUris({UriOf(m_record)});
        ASSERT_TRUE(RunUntil([&] { return run.View().RecordPath() == m_record; }));
        EXPECT_EQ(LastName(run), "Testwood");
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin - driver.kelvarin");
        EXPECT_EQ(ViewUri(run).substr(0, 7), "file://");
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(PageGuardE2e, AHostExchangeWithAForeignDocumentIsRefused) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        OpenRecord(run);
        // A foreign page that got past the navigation checks, with an
        // exchange textarea of its own.
        WebKitWebView* view = Browser(run).View();
        const guint policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
        ASSERT_EQ(g_signal_handlers_block_matched(view, match, policy, 0, nullptr, nullptr,
                                                  &Browser(run)),
                  1u);
        webkit_web_view_load_html(view,
                                  "<html><body><textarea id=nativeBuffer></textarea></body></html>",
                                  "http://127.0.0.1:9/");
        ASSERT_TRUE(RunUntil(
            [&] {
                return run.Eval("document.URL") == "http://127.0.0.1:9/" &&
                       run.Eval("document.readyState") == "complete";
            },
            10))
            << run.Eval("document.URL") << " " << ViewUri(run);
        g_signal_handlers_unblock_matched(view, match, policy, 0, nullptr, nullptr, &Browser(run));
        // The record is no longer shown, so it is bound to nothing.
        EXPECT_EQ(run.View().RecordPath(), "");
        EXPECT_FALSE(Await(run.View().SetNativeBuffer("Testwood's history")));
        EXPECT_FALSE(Await(run.View().RunScript("document.title = 'reached';")));
        std::string text;
        EXPECT_FALSE(TakeBuffer(run.View(), text));
        EXPECT_EQ(run.Eval("document.getElementById('nativeBuffer').value"), "");
        EXPECT_NE(run.Eval("document.title"), "reached");
        EXPECT_TRUE(HasMessage(run, strings::kForeignDocument));
        // The form page comes back, empty and unbound.
        ASSERT_TRUE(RunUntil([&] {
            return ViewUri(run).ends_with("/html/kelvarin.html") &&
                   Await(run.View().RunScript("void 0;"));
        }));
        ASSERT_TRUE(run.WaitForPage());
        EXPECT_EQ(LastName(run), "");
    });
    std::string text;
    ASSERT_TRUE(ReadUtf8TextFile(m_record, text));
    EXPECT_EQ(text, kRecord);
}

// The engine processes this test process started, by their ids.
std::vector<pid_t> WebProcesses() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line, name;
        pid_t parent = 0;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.starts_with("PPid:")) {
                parent = static_cast<pid_t>(std::atoi(line.c_str() + 5));
            }
        }
        if (parent == getpid() && name.starts_with("WebKitWebProces")) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

TEST_F(PageGuardE2e, KillingTheWebProcessRestoresTheFormWithItsContent) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        OpenRecord(run);
        const std::vector<pid_t> engines = WebProcesses();
        ASSERT_FALSE(engines.empty());
        for (const pid_t pid : engines) {
            kill(pid, SIGKILL);
        }
        ASSERT_TRUE(RunUntil([&] { return HasMessage(run, strings::kEngineEnded); }));
        ASSERT_TRUE(RunUntil([&] { return run.View().RecordPath() == m_record; }));
        EXPECT_EQ(LastName(run), "Testwood");
        // Bound as before, and marked as holding changes until it is saved.
        EXPECT_EQ(run.shell.WindowTitle(), "*Kelvarin - driver.kelvarin");
        // The restored form saves as it was opened.
        Await(run.View().SaveRecord(false));
        EXPECT_EQ(run.shell.messages.size(), 1u);
    });
    std::string text;
    ASSERT_TRUE(ReadUtf8TextFile(m_record, text));
    EXPECT_NE(text.find("\"driver.lastName\": \"Testwood\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"review.comments\": \"seen\\r\\nok\""), std::string::npos) << text;
}

TEST_F(PageGuardE2e, ASecondLoadOfTheFormNeverLetsAnEmptyFormOverwriteTheRecord) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        OpenRecord(run);
        run.View().LoadFormPage();
        ASSERT_TRUE(RunUntil([&] { return run.View().RecordPath().empty(); }));
        ASSERT_TRUE(run.WaitForPage());
        EXPECT_EQ(LastName(run), "");
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin");
        Await(run.View().SaveRecord(false));  // asks for a file: cancelled
        EXPECT_EQ(run.shell.fileDialogs.size(), 2u);
    });
    std::string text;
    ASSERT_TRUE(ReadUtf8TextFile(m_record, text));
    EXPECT_EQ(text, kRecord);
}

TEST_F(PageGuardE2e, AFifoOnTheCommandLineIsRefusedAtOnce) {
    const Installation installation = Installation::Product();
    const std::string fifo = m_folder + "/pipe.kelvarin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int status = RunApplication(installation, {fifo}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }, 10));
        EXPECT_TRUE(run.shell.messages[0].text.starts_with(strings::kOpenFailed))
            << run.shell.messages[0].text;
        EXPECT_NE(run.shell.messages[0].text.find(fifo), std::string::npos);
        EXPECT_EQ(run.shell.WindowTitle(), strings::kStartupTitle);
        EXPECT_EQ(run.View().RecordPath(), "");
    });
    EXPECT_EQ(status, 0);
}

// A process that saves path over and over until it is killed, as the program would.
pid_t StartSaving(const std::string& path) {
    const std::string text(24u << 20, 'x');
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            WriteUtf8TextFile(path, text);
        }
    }
    return child;
}

// The hidden temporary files in folder.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    while (const char* name = dir != nullptr ? g_dir_read_name(dir) : nullptr) {
        if (name[0] == '.') {
            names.emplace_back(name);
        }
    }
    if (dir != nullptr) {
        g_dir_close(dir);
    }
    return names;
}

TEST_F(PageGuardE2e, WhatAKilledSaveAndAKilledPreviewLeftIsGoneAfterARestart) {
    // A recovery copy's write killed before its rename: a partial copy beside
    // where the copy would go, which no running instance holds.
    const std::string recovery = DataHome() + "/Ostrowen/Kelvarin/Recovery";
    g_mkdir_with_parents(recovery.c_str(), 0700);
    std::ofstream(recovery + "/.4242-17.recovery.Zx81Qa") << "KELVARIN-RECOVERY 2\n0\n\n\n{\"form";
    const std::string drivers = DataHome() + "/Ostrowen/Kelvarin/Drivers";
    g_mkdir_with_parents(drivers.c_str(), 0700);
    const std::string record = drivers + "/killed.kelvarin";
    // Kill a save while it writes its temporary file, once the file holds its
    // mark: an empty one may be a writer's that has not locked it yet, and is
    // rightly left alone until it is a minute old.
    const auto marked = [&] {
        for (const std::string& name : Temporaries(drivers)) {
            GStatBuf info;
            if (g_stat((drivers + "/" + name).c_str(), &info) == 0 && info.st_size > 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> left;
    for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
        const pid_t saver = StartSaving(record);
        ASSERT_GT(saver, 0);
        RunUntil(marked, 10);
        kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
        left = Temporaries(drivers);
        if (!marked()) {
            for (const std::string& name : left) {
                g_remove((drivers + "/" + name).c_str());
            }
            left.clear();
        }
    }
    ASSERT_EQ(left.size(), 1u);
    // A hidden file of the user's that only looks alike stays.
    const std::string unrelated = drivers + "/.notes.txt.abc123";
    std::ofstream(unrelated) << "mine";
    const std::string preview =
        std::string(g_getenv("XDG_RUNTIME_DIR")) + "/kelvarin/preview-Ab12Cd";
    g_mkdir_with_parents(preview.c_str(), 0700);
    std::ofstream(preview + "/packet.pdf") << "%PDF-1.5";

    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        EXPECT_EQ(Temporaries(drivers), std::vector<std::string>{".notes.txt.abc123"});
        EXPECT_TRUE(Temporaries(recovery).empty());
        EXPECT_FALSE(g_file_test(preview.c_str(), G_FILE_TEST_EXISTS));
        // Record paths go into no recent-files list of the desktop.
        GtkRecentManager* recent = gtk_recent_manager_get_default();
        gtk_recent_manager_add_item(recent, UriOf(record).c_str());
        EXPECT_FALSE(gtk_recent_manager_has_item(recent, UriOf(record).c_str()));
    });
}

}  // namespace
}  // namespace kelvarin::e2e
