// Runs one JavaScript test file against the form page in the real engine.
//
//   page_runner PAGE.html OUTPUT_DIR HELPER.js TEST.js SCRIPTS.h
//
// Opens the page in a WebKitWebView inside a window, waits until it has
// loaded, evaluates the helper and the test file in the page's main world and
// runs the registered tests. SCRIPTS.h is the native host's header of script
// texts: every constant in it is given to the page, before the helper, as
// KTestHostScripts (kNewRecord as newRecord), so the tests run the host's own
// texts; a header it cannot read whole fails the run. The tests reach "the host" through the script
// message handler "kelvarinHost"; each request is carried out the way the
// native host does it:
//   setBuffer {text}    writes nativeBuffer with the text passed as a function
//                       argument (never spliced into script text)
//   run {script}        evaluates a fixed script text, reporting an exception
//   getBuffer           reads nativeBuffer back
//   print {name, prepare}  runs the fixed script prepare (by default
//                       "preparePrintPacket();"), prints the page to
//                       OUTPUT_DIR/name.pdf on US Letter, returns its page
//                       count, page sizes and the text of each page, and
//                       renders the first pages and the last to name-page-N.png
//   zoom {level}        sets the view's zoom level, as the user's Ctrl++ does
//   snapshot {name, visible}  saves the whole page (or only what the window
//                       shows, when visible is true) as OUTPUT_DIR/name.png
//   formMessages        the messages the page has posted to "kelvarinForm"
//                       since the last time, joined by line feeds
//   fixture {name}      the text of the file name in fixtures/ beside TEST.js
// Exit status 0 when every test passed.
#include <cairo.h>
#include <gtk/gtk.h>
#include <poppler.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/GtkTextOffer.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kOverallTimeoutSeconds = 110;
// The wait for each single step: loading, evaluating, printing and snapshots.
constexpr int kStepTimeoutMs = 30000;
// The first two pages and the last are rendered: for 5 pages that is pages 1, 2 and 5, and for 1
// page only page 1.
constexpr int kRenderedPages = 2;

// Both pointers carry references taken in OnHostMessage and released in ProcessQueue.
struct Request {
    JSCValue* message = nullptr;
    WebKitScriptMessageReply* reply = nullptr;
};

// Shared by main, the signal handlers and the host operations.
struct Runner {
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    std::filesystem::path outputDir;
    std::filesystem::path fixturesDir;
    std::deque<Request> queue;
    // Handlers spin the main context through RunUntil, so a nested ProcessQueue can run; this flag
    // keeps it from starting a second request meanwhile.
    bool busy = false;
    // Set only by a finished load with no recorded error.
    bool loaded = false;
    std::string loadError;
    std::string formMessages;  // what the page posted to "kelvarinForm", one a line
};

Runner runner;

// Iterates the main context until done() or the step times out.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = kStepTimeoutMs) {
    // The deadline is checked before each iteration, so a done() that is already true returns at
    // once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Does not block; the 1 ms sleep keeps the loop from spinning when nothing is pending.
        g_main_context_iteration(nullptr, FALSE);
        if (!done()) {
            g_usleep(1000);
        }
    }
    return true;
}

// An unreadable file ends the run with status 2, like the other setup failures in main.
std::string ReadFile(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        std::fprintf(stderr, "page_runner: cannot read %s: %s\n", path.c_str(), error->message);
        g_error_free(error);
        std::exit(2);
    }
    std::string text(contents, length);
    g_free(contents);
    return text;
}

std::string FileUri(const std::filesystem::path& path) {
    // Made absolute first because g_filename_to_uri needs an absolute path; the result is "" when
    // the conversion fails.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// The text of a C++ string literal's body ("..." without its quotes), with
// the escapes the host's script texts use.
std::string Unescape(const std::string& body) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const char c = body[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return text;
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// The host's script constants from its header as a JSON object, name to
// text; "" with error set when a constant is not a plain string literal (or
// a run of them) this reader understands, or there is none.
std::string HostScriptsJson(const std::string& header, std::string& error) {
    // Matches, for example, "constexpr const char kNewRecord[] =", with group 2 holding the name
    // without its k.
    static const std::regex declaration(R"re(constexpr\s+(const\s+)?char\s+k(\w+)\s*\[\]\s*=)re");
    // Anchored at the start, after blanks; a literal may not hold a raw line feed, and a backslash
    // escapes any one character.
    static const std::regex literal(R"re(^\s*"((?:[^"\\\n]|\\.)*)")re");
    std::string json = "{";
    int count = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[2].str();
        // Only the first letter is lowered: NewRecord gives newRecord.
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        // The text from just after "=" to the end of the header.
        std::string rest = header.substr(static_cast<std::size_t>(it->position() + it->length()));
        std::string text;
        std::smatch part;
        bool any = false;
        // Adjacent literals are joined as C++ joins them: "a" "b" gives ab.
        while (std::regex_search(rest, part, literal)) {
            text += Unescape(part[1].str());
            rest = part.suffix().str();
            any = true;
        }
        // After the literals, the first non-blank character must be the semicolon. A raw string
        // R"(...)", a macro or any text between the literals and the semicolon is therefore
        // rejected.
        if (!any || rest.find_first_not_of(" \t\n") != rest.find(';')) {
            error = "the script constant k" + (*it)[2].str() + " is not a plain string literal";
            return "";
        }
        json += (count++ == 0 ? "" : ",") + JsonString(name) + ":" + JsonString(text);
    }
    // A header with no matching declaration would give "{}", which is refused here.
    if (count == 0) {
        error = "the header holds no script constant";
        return "";
    }
    return json + "}";
}

// Waits for a call into the page, which start makes and finish ends; on an
// exception, error holds its message.
using ScriptFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);
bool AwaitScript(const std::function<void(GAsyncReadyCallback, gpointer)>& start,
                 ScriptFinish finish, std::string& error) {
    // The callback writes into this local State, and RunUntil spins the main context until done is
    // set.
    struct State {
        ScriptFinish finish = nullptr;
        bool done = false;
        bool ok = false;
        std::string error;
    } state;
    state.finish = finish;
    start(
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            GError* err = nullptr;
            // The value is released at once: only whether a value came back, and the error
            // otherwise, matter to callers.
            JSCValue* value = s->finish(WEBKIT_WEB_VIEW(object), result, &err);
            if (value) {
                s->ok = true;
                g_object_unref(value);
            } else {
                s->error = err ? err->message : "unknown error";
                g_clear_error(&err);
            }
            s->done = true;
        },
        &state);
    if (!RunUntil([&] { return state.done; })) {
        error = "timed out";
        return false;
    }
    error = state.error;
    return state.ok;
}

// Evaluates a script text; on an exception, error holds its message.
bool Evaluate(const std::string& script, const std::string& sourceUri, std::string& error) {
    return AwaitScript(
        [&](GAsyncReadyCallback callback, gpointer data) {
            // An empty sourceUri is passed as null; main passes file URIs so that exceptions name
            // the file they come from.
            webkit_web_view_evaluate_javascript(
                runner.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                sourceUri.empty() ? nullptr : sourceUri.c_str(), nullptr, callback, data);
        },
        webkit_web_view_evaluate_javascript_finish, error);
}

// Calls a function body with named arguments; returns its value (a new
// reference) or null with error set.
JSCValue* CallFunction(const std::string& body, GVariant* arguments, std::string& error) {
    // Unlike AwaitScript, the value is kept and returned, and the caller owns its reference.
    struct State {
        bool done = false;
        JSCValue* value = nullptr;
        std::string error;
    } state;
    webkit_web_view_call_async_javascript_function(
        runner.view, body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr,
        nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            GError* err = nullptr;
            s->value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, &err);
            if (!s->value) {
                s->error = err ? err->message : "unknown error";
                g_clear_error(&err);
            }
            s->done = true;
        },
        &state);
    // Waits as long as the whole run, since KTest.run is awaited through here.
    if (!RunUntil([&] { return state.done; }, kOverallTimeoutSeconds * 1000)) {
        error = "timed out";
        return nullptr;
    }
    error = state.error;
    return state.value;
}

// Gives "" when the property is missing or is not a string, for example a number.
std::string StringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string result;
    if (value && jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        result = text;
        g_free(text);
    }
    if (value) {
        g_object_unref(value);
    }
    return result;
}

// Builds the reply object: {ok, error, ...}.
class Reply {
  public:
    // The object is owned by Reply and released in its destructor; value() adds no reference.
    explicit Reply(JSCContext* context)
        : context_(context), object_(jsc_value_new_object(context, nullptr, nullptr)) {}
    ~Reply() { g_object_unref(object_); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    // The object keeps its own reference to value, so the one passed in is released.
    void Set(const char* name, JSCValue* value) {
        jsc_value_object_set_property(object_, name, value);
        g_object_unref(value);
    }
    void Bool(const char* name, bool value) { Set(name, jsc_value_new_boolean(context_, value)); }
    void String(const char* name, const std::string& value) {
        Set(name, jsc_value_new_string(context_, value.c_str()));
    }
    void Number(const char* name, double value) {
        Set(name, jsc_value_new_number(context_, value));
    }
    void Strings(const char* name, const std::vector<std::string>& values) {
        std::vector<const char*> pointers;
        for (const auto& v : values) {
            pointers.push_back(v.c_str());
        }
        // The strv constructor needs a null-terminated array.
        pointers.push_back(nullptr);
        Set(name, jsc_value_new_array_from_strv(context_, pointers.data()));
    }
    void Numbers(const char* name, const std::vector<double>& values) {
        // Starts as an empty array that is filled by index.
        JSCValue* array = jsc_value_new_array(context_, G_TYPE_NONE);
        for (std::size_t i = 0; i < values.size(); ++i) {
            JSCValue* number = jsc_value_new_number(context_, values[i]);
            jsc_value_object_set_property_at_index(array, static_cast<guint>(i), number);
            g_object_unref(number);
        }
        Set(name, array);
    }
    JSCValue* value() const { return object_; }

  private:
    JSCContext* context_;
    JSCValue* object_;
};

// The text reaches the page as the function argument named text, so quotes or script inside it
// cannot change the code that runs.
void SetBuffer(JSCValue* message, Reply& reply) {
    std::string text = StringProperty(message, "text");
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "text", g_variant_new_string(text.c_str()));
    std::string error;
    JSCValue* result = CallFunction("document.getElementById('nativeBuffer').value = text;",
                                    g_variant_dict_end(&dict), error);
    // ok depends only on whether the call came back without an exception.
    reply.Bool("ok", result != nullptr);
    reply.String("error", error);
    if (result) {
        g_object_unref(result);
    }
}

void GetBuffer(Reply& reply) {
    std::string error;
    JSCValue* result =
        CallFunction("return document.getElementById('nativeBuffer').value;", nullptr, error);
    // A missing element raises an exception and leaves error set; a non-string value gives ok
    // false with no error.
    bool ok = result && jsc_value_is_string(result);
    reply.Bool("ok", ok);
    reply.String("error", error);
    if (ok) {
        gchar* text = jsc_value_to_string(result);
        reply.String("text", text);
        g_free(text);
    }
    if (result) {
        g_object_unref(result);
    }
}

void RunHostScript(JSCValue* message, Reply& reply) {
    std::string error;
    // Evaluated with no source URI, as a host script.
    bool ok = Evaluate(StringProperty(message, "script"), "", error);
    reply.Bool("ok", ok);
    reply.String("error", error);
}

// Runs a script on a record text as the host does: the text offered at a
// private address, the script the body of an async function given it (url).
void RunOnText(JSCValue* message, Reply& reply) {
    // Made once and bound to the view on the first call, then reused by later requests.
    static kelvarin::platform::TextOffer offer(runner.view);
    const std::string address =
        offer.Offer(std::make_shared<const std::string>(StringProperty(message, "text")));
    const std::string script = StringProperty(message, "script");
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "url", "s", address.c_str());
    GVariant* arguments = g_variant_dict_end(&args);
    std::string error;
    const bool ok = AwaitScript(
        [&](GAsyncReadyCallback callback, gpointer data) {
            webkit_web_view_call_async_javascript_function(
                runner.view, script.c_str(), static_cast<gssize>(script.size()), arguments, nullptr,
                nullptr, nullptr, callback, data);
        },
        webkit_web_view_call_async_javascript_function_finish, error);
    // The address is withdrawn once the script has finished or the wait has timed out.
    offer.Withdraw(address);
    reply.Bool("ok", ok);
    reply.String("error", error);
}

bool PrintToPdf(const std::filesystem::path& pdf, std::string& error) {
    // The settings and page setup are handed to the operation, and the local references are
    // dropped right after.
    WebKitPrintOperation* operation = webkit_print_operation_new(runner.view);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, FileUri(pdf).c_str());
    GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
    gtk_print_settings_set_paper_size(settings, letter);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size_and_default_margins(setup, letter);
    gtk_paper_size_free(letter);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(settings);
    g_object_unref(setup);

    struct State {
        bool finished = false;
        std::string error;
    } state;
    // Records the error only; the finish flag still comes from the finished signal.
    g_signal_connect(operation, "failed",
                     G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer data) {
                         static_cast<State*>(data)->error = err->message;
                     }),
                     &state);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                         static_cast<State*>(data)->finished = true;
                     }),
                     &state);
    // Removed first so that the wait for a non-empty file cannot pass on an earlier run's PDF.
    std::filesystem::remove(pdf);
    webkit_print_operation_print(operation);
    bool done = RunUntil([&] { return state.finished; });
    // Disconnected before returning because state lives on this stack frame.
    g_signal_handlers_disconnect_by_data(operation, &state);
    g_object_unref(operation);
    if (!done) {
        error = "printing timed out";
        return false;
    }
    if (!state.error.empty()) {
        error = state.error;
        return false;
    }
    // The file backend finishes writing after the operation reports finished.
    if (!RunUntil([&] {
            std::error_code ec;
            return std::filesystem::file_size(pdf, ec) > 0 && !ec;
        })) {
        error = "no PDF was written";
        return false;
    }
    return true;
}

void Print(JSCValue* message, Reply& reply) {
    std::string name = StringProperty(message, "name");
    std::string prepare = StringProperty(message, "prepare");
    // A missing or empty prepare falls back to the default script.
    if (prepare.empty()) {
        prepare = "preparePrintPacket();";
    }
    std::string error;
    if (!Evaluate(prepare, "", error)) {
        reply.Bool("ok", false);
        reply.String("error", prepare + " failed: " + error);
        return;
    }
    std::filesystem::path pdf = runner.outputDir / (name + ".pdf");
    if (!PrintToPdf(pdf, error)) {
        reply.Bool("ok", false);
        reply.String("error", error);
        return;
    }
    GError* err = nullptr;
    // Poppler opens the file by URI, not by path.
    PopplerDocument* document = poppler_document_new_from_file(FileUri(pdf).c_str(), nullptr, &err);
    if (!document) {
        reply.Bool("ok", false);
        reply.String("error", std::string("cannot read the PDF: ") + (err ? err->message : ""));
        g_clear_error(&err);
        return;
    }
    int pages = poppler_document_get_n_pages(document);
    std::vector<std::string> texts;
    std::vector<double> widths;
    std::vector<double> heights;
    for (int i = 0; i < pages; ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        gchar* text = poppler_page_get_text(page);
        texts.emplace_back(text ? text : "");
        g_free(text);
        double width = 0;
        double height = 0;
        poppler_page_get_size(page, &width, &height);
        widths.push_back(width);
        heights.push_back(height);
        if (i < kRenderedPages || i == pages - 1) {
            // US Letter at 612 by 792 points renders to 918 by 1188 pixels.
            constexpr double kScale = 1.5;
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * kScale),
                                           static_cast<int>(height * kScale));
            cairo_t* cr = cairo_create(surface);
            // An ARGB surface starts transparent, so the page is painted white first.
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_scale(cr, kScale, kScale);
            poppler_page_render_for_printing(page, cr);
            cairo_destroy(cr);
            std::string png =
                (runner.outputDir / (name + "-page-" + std::to_string(i + 1) + ".png")).string();
            cairo_surface_write_to_png(surface, png.c_str());
            cairo_surface_destroy(surface);
        }
        g_object_unref(page);
    }
    g_object_unref(document);
    reply.Bool("ok", true);
    reply.Number("pages", pages);
    reply.Strings("texts", texts);
    reply.Numbers("widths", widths);
    reply.Numbers("heights", heights);
    reply.String("pdf", pdf.string());
}

void Snapshot(JSCValue* message, Reply& reply) {
    std::string name = StringProperty(message, "name");
    // A missing visible is undefined, which converts to false and so gives the full document.
    JSCValue* visible = jsc_value_object_get_property(message, "visible");
    WebKitSnapshotRegion region = jsc_value_to_boolean(visible)
                                      ? WEBKIT_SNAPSHOT_REGION_VISIBLE
                                      : WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT;
    g_object_unref(visible);
    struct State {
        bool done = false;
        cairo_surface_t* surface = nullptr;
        std::string error;
    } state;
    webkit_web_view_get_snapshot(
        runner.view, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            GError* err = nullptr;
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &err);
            if (!s->surface) {
                s->error = err ? err->message : "unknown error";
                g_clear_error(&err);
            }
            s->done = true;
        },
        &state);
    // Fails on a timeout or on no surface; the timeout message is used only when no error was
    // recorded.
    if (!RunUntil([&] { return state.done; }) || !state.surface) {
        reply.Bool("ok", false);
        reply.String("error", state.error.empty() ? "snapshot timed out" : state.error);
        return;
    }
    std::string png = (runner.outputDir / (name + ".png")).string();
    cairo_status_t status = cairo_surface_write_to_png(state.surface, png.c_str());
    reply.Bool("ok", status == CAIRO_STATUS_SUCCESS);
    reply.String("path", png);
    reply.Number("width", cairo_image_surface_get_width(state.surface));
    reply.Number("height", cairo_image_surface_get_height(state.surface));
    cairo_surface_destroy(state.surface);
}

// Only a plain file name of the fixtures folder is read.
void Fixture(JSCValue* message, Reply& reply) {
    const std::string name = StringProperty(message, "name");
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // Refuses an empty name, any slash and a leading dot, which covers both ".." and hidden files.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
        !g_file_get_contents((runner.fixturesDir / name).c_str(), &contents, &length, &error)) {
        reply.Bool("ok", false);
        // The read error when there is one, otherwise the message about the name.
        reply.String("error", error ? error->message : "not a fixture's name: " + name);
        g_clear_error(&error);
        return;
    }
    reply.Bool("ok", true);
    reply.String("text", std::string(contents, length));
    g_free(contents);
}

// Handles one request per idle call. A nested call that finds busy set returns at once, and the
// outer call re-adds itself at the end if requests are still waiting.
gboolean ProcessQueue(gpointer) {
    if (runner.busy || runner.queue.empty()) {
        return G_SOURCE_REMOVE;
    }
    runner.busy = true;
    // Copied out of the queue, since the queue can grow while the operation spins the main loop.
    Request request = runner.queue.front();
    runner.queue.pop_front();
    JSCContext* context = jsc_value_get_context(request.message);
    {
        // The reply is returned inside this scope while Reply still holds its object.
        Reply reply(context);
        std::string op = StringProperty(request.message, "op");
        if (op == "setBuffer") {
            SetBuffer(request.message, reply);
        } else if (op == "getBuffer") {
            GetBuffer(reply);
        } else if (op == "run") {
            RunHostScript(request.message, reply);
        } else if (op == "runOnText") {
            RunOnText(request.message, reply);
        } else if (op == "print") {
            Print(request.message, reply);
        } else if (op == "snapshot") {
            Snapshot(request.message, reply);
        } else if (op == "formMessages") {
            reply.Bool("ok", true);
            // The messages are taken and the buffer emptied, so the next call returns only newer
            // ones.
            reply.String("text", std::exchange(runner.formMessages, {}));
        } else if (op == "fixture") {
            Fixture(request.message, reply);
        } else if (op == "zoom") {
            JSCValue* level = jsc_value_object_get_property(request.message, "level");
            webkit_web_view_set_zoom_level(runner.view, jsc_value_to_double(level));
            g_object_unref(level);
            reply.Bool("ok", true);
        } else {
            reply.Bool("ok", false);
            reply.String("error", "unknown host operation: " + op);
        }
        webkit_script_message_reply_return_value(request.reply, reply.value());
    }
    // Releases the references OnHostMessage took.
    webkit_script_message_reply_unref(request.reply);
    g_object_unref(request.message);
    runner.busy = false;
    if (!runner.queue.empty()) {
        g_idle_add(ProcessQueue, nullptr);
    }
    return G_SOURCE_REMOVE;
}

// No work inside the signal: the request waits for the main loop.
gboolean OnHostMessage(WebKitUserContentManager*, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer) {
    // References are taken because the request outlives the signal; TRUE marks the message
    // handled, and the reply comes later from ProcessQueue.
    runner.queue.push_back(
        {JSC_VALUE(g_object_ref(message)), webkit_script_message_reply_ref(reply)});
    g_idle_add(ProcessQueue, nullptr);
    return TRUE;
}

// The page's reports of its changes, as the native host hears them.
void OnFormMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
    // Each message becomes one line; a non-string value is turned into its string form.
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    runner.formMessages += text;
    runner.formMessages += '\n';
    g_free(text);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    // A failed load also ends with a finished event, so loaded stays false once an error has been
    // recorded.
    if (event == WEBKIT_LOAD_FINISHED && runner.loadError.empty()) {
        runner.loaded = true;
    }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    // FALSE lets the other handlers of the signal run.
    runner.loadError = std::string(uri) + ": " + error->message;
    return FALSE;
}

// Navigations the page starts (its command links) must not leave the page.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(navigation));
    const gchar* uri = webkit_uri_request_get_uri(request);
    // Case-insensitive match on the 9-character prefix "kelvarin:"; any other navigation goes
    // ahead.
    if (uri && g_ascii_strncasecmp(uri, "kelvarin:", 9) == 0) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Setup failures exit with 2; failed tests, or no passed test, exit with 1.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: page_runner PAGE.html OUTPUT_DIR HELPER.js TEST.js SCRIPTS.h\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    runner.outputDir = argv[2];
    // Created before any step, so that print and snapshot output has somewhere to go.
    std::filesystem::create_directories(runner.outputDir);
    std::string helper = ReadFile(argv[3]);
    std::string test = ReadFile(argv[4]);
    std::string scriptsError;
    const std::string hostScripts = HostScriptsJson(ReadFile(argv[5]), scriptsError);
    if (hostScripts.empty()) {
        std::fprintf(stderr, "page_runner: cannot take the host's scripts from %s: %s\n", argv[5],
                     scriptsError.c_str());
        return 2;
    }
    // Fixtures are looked up beside TEST.js, not beside the page.
    runner.fixturesDir = std::filesystem::path(argv[4]).parent_path() / "fixtures";

    // The watchdog is dispatched by the same context iterations RunUntil makes, so it also fires
    // when a step is stuck. _Exit ends the process without running cleanup.
    g_timeout_add_seconds(
        kOverallTimeoutSeconds,
        [](gpointer) -> gboolean {
            std::fprintf(stderr, "page_runner: the test run took longer than %d s\n",
                         kOverallTimeoutSeconds);
            std::_Exit(2);
        },
        nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Both handlers are connected and registered before the view is built with this manager.
    g_signal_connect(content, "script-message-with-reply-received::kelvarinHost",
                     G_CALLBACK(OnHostMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kelvarinHost",
                                                                           nullptr);
    g_signal_connect(content, "script-message-received::kelvarinForm", G_CALLBACK(OnFormMessage),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "kelvarinForm");
    runner.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    // The view keeps its own reference to the manager.
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(runner.view);
    // Console output from the page goes to stdout, beside the test log.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(runner.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    g_signal_connect(runner.view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
    g_signal_connect(runner.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);

    runner.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window's size sets what a snapshot with visible set captures.
    gtk_window_set_default_size(GTK_WINDOW(runner.window), 1400, 900);
    gtk_container_add(GTK_CONTAINER(runner.window), GTK_WIDGET(runner.view));
    gtk_widget_show_all(runner.window);

    std::string pageUri = FileUri(argv[1]);
    webkit_web_view_load_uri(runner.view, pageUri.c_str());
    // The load waits only one step timeout.
    if (!RunUntil([] { return runner.loaded || !runner.loadError.empty(); })) {
        std::fprintf(stderr, "page_runner: the page did not load in time\n");
        return 2;
    }
    if (!runner.loadError.empty()) {
        std::fprintf(stderr, "page_runner: the page failed to load: %s\n",
                     runner.loadError.c_str());
        return 2;
    }

    std::string error;
    // The host scripts go in first so the helper and the test can use them. The first failure
    // skips the rest, and each file's URI names it in error messages.
    if (!Evaluate("var KTestHostScripts = Object.freeze(" + hostScripts + ");", FileUri(argv[5]),
                  error) ||
        !Evaluate(helper, FileUri(argv[3]), error) || !Evaluate(test, FileUri(argv[4]), error)) {
        std::fprintf(stderr, "page_runner: the test script failed to load: %s\n", error.c_str());
        return 2;
    }
    // KTest.run is awaited in the page, and its result object carries log, passed and failed.
    JSCValue* result = CallFunction("return await KTest.run();", nullptr, error);
    if (!result) {
        std::fprintf(stderr, "page_runner: the tests did not run: %s\n", error.c_str());
        return 2;
    }
    std::string log = StringProperty(result, "log");
    JSCValue* failed = jsc_value_object_get_property(result, "failed");
    JSCValue* passed = jsc_value_object_get_property(result, "passed");
    // A missing count converts to 0.
    int failedCount = jsc_value_to_int32(failed);
    int passedCount = jsc_value_to_int32(passed);
    g_object_unref(failed);
    g_object_unref(passed);
    g_object_unref(result);
    std::fputs(log.c_str(), stdout);
    std::printf("%d passed, %d failed\n", passedCount, failedCount);
    std::fflush(stdout);
    gtk_widget_destroy(runner.window);
    // A run in which nothing passed counts as a failure, so an empty test file does not pass.
    return failedCount == 0 && passedCount > 0 ? 0 : 1;
}
