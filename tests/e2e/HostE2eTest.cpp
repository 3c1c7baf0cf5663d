// The host in the real window and engine: start-up, dispatch by real link
// clicks, the script bridge and a missing page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "e2e/Harness.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

// The window's browser is cast to the GTK control to reach its WebKit view; a dynamic_cast on a
// reference throws std::bad_cast instead of returning null, so every helper below depends on the
// GTK control being the one in use.
WebKitWebView* WebViewOf(AppRun& run) {
    return dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser()).View();
}

std::string CurrentUri(AppRun& run) {
    const char* uri = webkit_web_view_get_uri(WebViewOf(run));
    // The engine returns a null URI before anything has loaded, so that case maps to "" and
    // callers can compare strings without checking.
    return uri != nullptr ? uri : "";
}

// Every menu item of the main window's menu bar, in order.
std::vector<GtkMenuItem*> MenuItems(AppRun& run) {
    // The walk goes from the web view up to its toplevel window and then takes the window's single
    // child box, whose first child is taken as the menu bar.
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(WebViewOf(run)));
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* bar = GTK_WIDGET(children->data);
    // Only the list is freed; the widgets in it stay owned by their containers.
    g_list_free(children);
    std::vector<GtkMenuItem*> items;
    GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
    // Each top-level item is added before its submenu's entries, giving the flattened order the
    // first test compares against; separators are skipped, so they never count as items.
    for (GList* top = tops; top != nullptr; top = top->next) {
        items.push_back(GTK_MENU_ITEM(top->data));
        GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data));
        GList* entries = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* entry = entries; entry != nullptr; entry = entry->next) {
            if (!GTK_IS_SEPARATOR_MENU_ITEM(entry->data)) {
                items.push_back(GTK_MENU_ITEM(entry->data));
            }
        }
        g_list_free(entries);
    }
    g_list_free(tops);
    return items;
}

// Labels are compared with their mnemonic underscores, so callers pass "_Save" rather than "Save";
// the first match wins, and null comes back when no item matches.
GtkMenuItem* MenuItemLabelled(AppRun& run, const std::string& label) {
    for (GtkMenuItem* item : MenuItems(run)) {
        if (label == gtk_menu_item_get_label(item)) {
            return item;
        }
    }
    return nullptr;
}

TEST(HostE2e, StartsMaximizedWithItsTitleMenusAndPage) {
    const Installation installation = Installation::Fixture("bridge.html");
    RunApplication(installation, {}, [](AppRun& run) {
        // Maximizing finishes asynchronously, so the state is polled rather than read once.
        EXPECT_TRUE(RunUntil([&] { return run.Window().IsMaximized(); }, 10));
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin - DOT Driver Medical Records");
        // The page's own title never reaches the window.
        run.Eval("document.title = 'Something else'");
        // Waiting until the engine reports the new title makes the next check meaningful: the
        // window title is unchanged because the host ignores page titles, not because the change
        // has not happened yet.
        ASSERT_TRUE(RunUntil([&] {
            const char* title = webkit_web_view_get_title(WebViewOf(run));
            return title != nullptr && std::string(title) == "Something else";
        }));
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin - DOT Driver Medical Records");

        std::vector<std::string> labels;
        for (GtkMenuItem* item : MenuItems(run)) {
            // Every item, commands and top-level menus alike, must be enabled at start-up.
            EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(item)));
            labels.emplace_back(gtk_menu_item_get_label(item));
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"_File",
                                                    "_New Driver / Record",
                                                    "New _Examination from This Record",
                                                    "_Open Driver Record...",
                                                    "_Drivers...",
                                                    "Recent _Records",
                                                    "_Save",
                                                    "Save _As...",
                                                    "_Finalize Examination...",
                                                    "Print Pre_view",
                                                    "_Print...",
                                                    "Print _Certificate...",
                                                    "Certificate P_review",
                                                    "_Close",
                                                    "E_xit",
                                                    "_View",
                                                    "Zoom _In",
                                                    "Zoom _Out",
                                                    "_Normal Size",
                                                    "_Tools",
                                                    "_Validate Completeness",
                                                    "National _Registry Results...",
                                                    "Apply Medical Examiner Defaults",
                                                    "Save Medical Examiner Defaults",
                                                    "Fill Test Data",
                                                    "Open Included FMCSA Forms",
                                                    "_Help",
                                                    "_Contents",
                                                    "About Kelvarin"}));
        // No message box was shown while starting.
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST(HostE2e, LinkClicksFollowTheNavigationTable) {
    const Installation installation = Installation::Fixture("bridge.html");
    RunApplication(installation, {}, [](AppRun& run) {
        // The page's load stamp is read now so that any later reload of the form shows up as a
        // changed value.
        const std::string loadedAt = run.Eval("String(window.loadedAt)");
        // Each row gives a URL, the JSON of window.calls after the click, and how many file
        // dialogs it opened. Scheme and command name match without regard to case. A trailing
        // slash, query, fragment, percent-escape, authority form, extra letters or non-ASCII
        // suffix all run nothing. Save and Save-As are handled by the host and open one file
        // dialog, so they add nothing to window.calls.
        struct {
            const char* url;
            const char* calls;  // what reached the page, after the click
            std::size_t saveDialogs;
        } const cancelled[] = {
            {"kelvarin:validate", "[\"validate\"]", 0},
            {"KELVARIN:Validate", "[\"validate\"]", 0},
            {"kelvarin:save", "[]", 1},
            {"KELVARIN:Save-As", "[]", 1},
            {"kelvarin:", "[]", 0},
            {"kelvarin:validate/", "[]", 0},
            {"kelvarin:validate?x=1", "[]", 0},
            {"kelvarin:validate#top", "[]", 0},
            {"kelvarin:%20validate", "[]", 0},
            {"kelvarin://validate", "[]", 0},
            {"kelvarin:%76alidate", "[]", 0},
            {"kelvarin:validatex", "[]", 0},
            {"kelvarin:savex", "[]", 0},
            {"kelvarin:VALIDATE\xC3\x89", "[]", 0},
        };
        for (const auto& c : cancelled) {
            SCOPED_TRACE(c.url);
            // The call record and the dialog list are reset for each row, so each row's
            // expectations count only its own click.
            run.Eval("window.calls = []");
            run.shell.fileDialogs.clear();
            const std::size_t messages = run.shell.messages.size();
            // The About box after it shows that the click before has been handled.
            run.Eval(std::string("follow('") + c.url + "'); follow('kelvarin:about')");
            // Waiting for the message count to grow is what ties the checks below to this row's
            // click.
            ASSERT_TRUE(RunUntil([&] { return run.shell.messages.size() > messages; }));
            EXPECT_EQ(run.Eval("JSON.stringify(window.calls)"), c.calls);
            EXPECT_EQ(run.shell.fileDialogs.size(), c.saveDialogs);
            EXPECT_EQ(run.Eval("String(window.loadedAt)"), loadedAt);  // the page stayed
        }

        // Other URLs are no commands, and the view does not go there either:
        // the engine never starts loading them.
        int loadsStarted = 0;
        // This counts WEBKIT_LOAD_STARTED events on the view; the unary plus turns the captureless
        // lambda into a plain function pointer that G_CALLBACK can cast.
        const gulong handler =
            g_signal_connect(WebViewOf(run), "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                                 if (event == WEBKIT_LOAD_STARTED) {
                                     ++*static_cast<int*>(count);
                                 }
                             }),
                             &loadsStarted);
        const std::string formUri = CurrentUri(run);
        // A partial scheme, a file URL that contains "kelvarin:" and a relative page that does
        // exist (it is loaded further on) are all refused. No load starts, and the URI and load
        // stamp stay as they were.
        for (const char* url : {"kel", "file:///C:/kelvarin:x", "no-buffer.html"}) {
            SCOPED_TRACE(url);
            const std::size_t messages = run.shell.messages.size();
            run.Eval(std::string("follow('") + url + "'); follow('kelvarin:about')");
            ASSERT_TRUE(RunUntil([&] { return run.shell.messages.size() > messages; }));
            EXPECT_EQ(loadsStarted, 0);
            EXPECT_EQ(CurrentUri(run), formUri);
            EXPECT_EQ(run.Eval("String(window.loadedAt)"), loadedAt);
        }
        // The counter is disconnected before the deliberate navigation below, which would
        // otherwise raise it.
        g_signal_handler_disconnect(WebViewOf(run), handler);

        // A document that got past the view's navigation checks cannot ask
        // for commands, not even one beside the form with the same functions.
        const guint policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        // The match uses the signal id and the control as handler data, so only the browser
        // control's own decide-policy handler is blocked; the assertion requires exactly one such
        // handler.
        const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
        auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
        ASSERT_EQ(g_signal_handlers_block_matched(WebViewOf(run), match, policy, 0, nullptr,
                                                  nullptr, &browser),
                  1u);
        // With that handler blocked, this navigation goes through unchecked.
        run.Eval("follow('no-buffer.html')");
        // The other page counts as ready when it is current, its script has defined follow, and
        // loading is complete.
        ASSERT_TRUE(RunUntil([&] {
            return g_str_has_suffix(CurrentUri(run).c_str(), "/no-buffer.html") &&
                   run.Eval("typeof follow") == "function" &&
                   run.Eval("document.readyState") == "complete";
        }));
        // The control's policy handler is restored, so the two clicks below are decided by it
        // again.
        g_signal_handlers_unblock_matched(WebViewOf(run), match, policy, 0, nullptr, nullptr,
                                          &browser);
        const std::string other = CurrentUri(run);
        const std::string otherLoadedAt = run.Eval("String(window.loadedAt)");
        const std::size_t messages = run.shell.messages.size();
        // Both links are decided (and refused) by the time the engine has asked about them.
        int decided = 0;
        const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        // An emission hook sees every decide-policy emission. The values are the view, the
        // decision and the decision type, so index 2 holds the type. Returning TRUE keeps the hook
        // installed.
        const gulong hook = g_signal_add_emission_hook(
            signal, 0,
            [](GSignalInvocationHint*, guint, const GValue* values, gpointer count) -> gboolean {
                if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                    ++*static_cast<int*>(count);
                }
                return TRUE;
            },
            &decided, nullptr);
        run.Eval("follow('kelvarin:about'); follow('kelvarin:validate')");
        // The result is kept and the hook is removed before asserting, so a failed wait does not
        // leave the hook pointing at a dead local counter.
        const bool bothDecided = RunUntil([&] { return decided >= 2; });
        g_signal_remove_emission_hook(signal, hook);
        ASSERT_TRUE(bothDecided);
        ASSERT_TRUE(run.WaitForIdle());
        // The About link added no message and validate reached no page function, which shows that
        // both were refused on the other page.
        EXPECT_EQ(run.shell.messages.size(), messages);
        EXPECT_EQ(run.Eval("JSON.stringify(window.calls)"), "[]");
        EXPECT_EQ(CurrentUri(run), other);  // cancelled all the same
        EXPECT_EQ(run.Eval("String(window.loadedAt)"), otherLoadedAt);
    });
}

TEST(HostE2e, ExitFromThePageClosesTheWindowAfterTheEvent) {
    const Installation installation = Installation::Fixture("bridge.html");
    // The flag lives outside the run because the check comes after RunApplication returns.
    bool closed = false;
    RunApplication(installation, {}, [&](AppRun& run) {
        GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(WebViewOf(run)));
        run.Eval("follow('kelvarin:exit')");
        // A hidden toplevel is taken as a closed window.
        closed = RunUntil([&] { return !gtk_widget_get_visible(window); });
    });
    EXPECT_TRUE(closed);
}

TEST(HostE2e, BridgeCarriesAnyTextBothWays) {
    const Installation installation = Installation::Fixture("bridge.html");
    RunApplication(installation, {}, [](AppRun& run) {
        CKelvarinView& view = run.View();
        std::string big;
        // The loop appends numbered lines until the text reaches at least 1 << 20 = 1048576 bytes.
        // Each line holds quotes, a backslash, two- and four-byte UTF-8 and CRLF, so escaping is
        // exercised at size.
        for (int i = 0; big.size() < (1u << 20); ++i) {
            big += "line " + std::to_string(i) + " \"q\" \\ \xC3\xA9 \xF0\x9F\x9A\x9A\r\n";
        }
        const std::string texts[] = {
            "",
            "plain",
            "line\nbreak\r\nCR LF\ttab",
            "'single' \"double\" `back` \\ ${x} </textarea>",
            "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80 non-ASCII and emoji",
            big};
        for (const std::string& text : texts) {
            // Only the first 40 bytes go into the trace, to keep failure output short.
            SCOPED_TRACE(text.substr(0, 40));
            ASSERT_TRUE(Await(view.SetNativeBuffer(text)));
            // Seeding "stale" proves that TakeBuffer overwrites its output; this matters most for
            // the empty text, which must come back as "".
            std::string back = "stale";
            ASSERT_TRUE(TakeBuffer(view, back));
            EXPECT_TRUE(back == text) << back.size() << " bytes back of " << text.size();
            // The page sees the same text: its collect returns the buffer unchanged.
            ASSERT_TRUE(Await(
                view.RunScript("document.getElementById('nativeBuffer').value=collectRecord();")));
            ASSERT_TRUE(TakeBuffer(view, back));
            EXPECT_TRUE(back == text);
        }
        // Text ends at its first NUL; an unpaired surrogate comes back as U+FFFD.
        ASSERT_TRUE(Await(view.SetNativeBuffer(std::string("before\0after", 12))));
        std::string back;
        ASSERT_TRUE(TakeBuffer(view, back));
        EXPECT_EQ(back, "before");
        run.Eval("document.getElementById('nativeBuffer').value = 'a\\uD800b\\uDC00c'");
        ASSERT_TRUE(TakeBuffer(view, back));
        EXPECT_EQ(back,
                  "a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD"
                  "c");
        // A script that throws fails, and the log says which and why; the
        // buffer keeps its value.
        std::vector<std::string> warnings;
        // Warnings are captured by replacing GLib's default log handler; other levels are dropped.
        // The handler is restored right after the two failing scripts, so later logging is
        // unaffected.
        g_log_set_default_handler(
            [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer list) {
                if ((level & G_LOG_LEVEL_WARNING) != 0) {
                    static_cast<std::vector<std::string>*>(list)->emplace_back(message);
                }
            },
            &warnings);
        EXPECT_FALSE(Await(view.RunScript("fails();")));
        EXPECT_FALSE(Await(view.RunScript("this is not javascript")));
        g_log_set_default_handler(g_log_default_handler, nullptr);
        // Exactly one warning is expected per failed script.
        ASSERT_EQ(warnings.size(), 2u);
        // The engine may name where it was thrown, before the error itself.
        EXPECT_EQ(warnings[0].rfind("The script \"fails();\" failed: ", 0), 0u) << warnings[0];
        EXPECT_TRUE(g_str_has_suffix(warnings[0].c_str(), "Error: fails on purpose"))
            << warnings[0];
        EXPECT_EQ(warnings[1].rfind("The script \"this is not javascript\" failed: ", 0), 0u)
            << warnings[1];
        EXPECT_NE(warnings[1].find("SyntaxError"), std::string::npos) << warnings[1];
        // After the failures a working script still succeeds, and the buffer still holds the value
        // set before them.
        EXPECT_TRUE(Await(view.RunScript("validateForm();")));
        ASSERT_TRUE(TakeBuffer(view, back));
        EXPECT_EQ(back,
                  "a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD"
                  "c");
    });
}

TEST(HostE2e, BridgeFailsQuietlyWithoutItsTextarea) {
    // input-buffer.html has a buffer element that is not a textarea, while no-buffer.html has
    // none; the expected kind is chosen by page name.
    for (const char* page : {"input-buffer.html", "no-buffer.html"}) {
        SCOPED_TRACE(page);
        const Installation installation = Installation::Fixture(page);
        RunApplication(installation, {}, [&](AppRun& run) {
            CKelvarinView& view = run.View();
            EXPECT_EQ(Await(view.GetNativeBufferElement()),
                      std::string(page) == "no-buffer.html"
                          ? platform::BufferElement::kNoElement
                          : platform::BufferElement::kNotTextArea);
            // Scripts still run on such a page; only the buffer transfers fail.
            EXPECT_TRUE(Await(view.RunScript("validateForm();")));
            EXPECT_FALSE(Await(view.SetNativeBuffer("x")));
            std::string text = "stale";
            EXPECT_FALSE(TakeBuffer(view, text));
            // A failed TakeBuffer clears its output rather than leaving the old text.
            EXPECT_EQ(text, "");
        });
    }
}

TEST(HostE2e, AMissingPageIsReportedAndTheMenusStillWork) {
    const Installation installation = Installation::WithoutPage();
    RunApplication(installation, {}, [&](AppRun& run) {
        // The missing page is reported once, during start-up, before the callback runs.
        ASSERT_EQ(run.shell.messages.size(), 1u);
        EXPECT_EQ(run.shell.messages[0].text,
                  "The Kelvarin HTML interface could not be found:\n\n" + installation.exeFolder +
                      "/html/kelvarin.html\n\nRebuild the project so the html folder is copied "
                      "beside kelvarin.");
        EXPECT_EQ(run.shell.messages[0].icon, platform::MessageIcon::kError);
        EXPECT_EQ(run.shell.messages[0].caption, "Kelvarin");
        // Once the failed load has settled, there is no document: scripts fail and the buffer
        // reports kNoDocument.
        ASSERT_TRUE(run.WaitForIdle());
        CKelvarinView& view = run.View();
        EXPECT_FALSE(Await(view.RunScript("void 0;")));
        EXPECT_EQ(Await(view.GetNativeBufferElement()), platform::BufferElement::kNoDocument);
        EXPECT_FALSE(Await(view.SetNativeBuffer("x")));

        gtk_menu_item_activate(MenuItemLabelled(run, "About Kelvarin"));
        // The count is checked straight after activation, so the About message is recorded while
        // the menu item is activated.
        ASSERT_EQ(run.shell.messages.size(), 2u);
        EXPECT_EQ(run.shell.messages[1].caption, "About Kelvarin");
        gtk_menu_item_activate(MenuItemLabelled(run, "_Save"));
        ASSERT_EQ(run.shell.messages.size(), 3u);
        // Save without a document reports that nothing could be collected from the form.
        EXPECT_EQ(run.shell.messages[2].text,
                  "Could not collect the DOT medical examination information from the form.");
    });
}

}  // namespace
}  // namespace kelvarin::e2e
