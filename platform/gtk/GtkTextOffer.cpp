#include "platform/gtk/GtkTextOffer.h"

#include <sys/random.h>

#include <cstdio>
#include <set>

namespace kelvarin::platform {

namespace {

// The offers of each view: the scheme is registered once per engine
// context, and every request says which view made it.
std::map<WebKitWebView*, TextOffer*>& Offers() {
    static std::map<WebKitWebView*, TextOffer*> offers;
    return offers;
}

// 128 bits from the system's generator, as hex.
std::string UnguessableName() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    std::string name;
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        name += hex;
    }
    return name;
}

void Refuse(WebKitURISchemeRequest* request) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Nothing is offered here.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

TextOffer::TextOffer(WebKitWebView* view) : m_view(view) {
    static std::set<WebKitWebContext*> registered;
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (registered.insert(context).second) {
        webkit_web_context_register_uri_scheme(context, kScheme, &TextOffer::OnRequest, nullptr,
                                               nullptr);
        // The form page is a file: its fetch reaches another scheme only
        // when that scheme takes part in cross-origin checks.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(
            webkit_web_context_get_security_manager(context), kScheme);
    }
    Offers()[view] = this;
}

TextOffer::~TextOffer() {
    Offers().erase(m_view);
}

std::string TextOffer::Offer(std::shared_ptr<const std::string> text) {
    const std::string name = UnguessableName();
    using Held = std::shared_ptr<const std::string>;
    auto* held = new Held(std::move(text));
    m_texts[name] = GBytesPtr(
        g_bytes_new_with_free_func((*held)->data(), (*held)->size(),
                                   [](gpointer data) { delete static_cast<Held*>(data); }, held));
    return std::string(kScheme) + "://offer/" + name;
}

void TextOffer::Withdraw(const std::string& address) {
    const std::string prefix = std::string(kScheme) + "://offer/";
    if (address.starts_with(prefix)) {
        m_texts.erase(address.substr(prefix.size()));
    }
}

void TextOffer::OnRequest(WebKitURISchemeRequest* request, gpointer /*unused*/) {
    auto offer = Offers().find(webkit_uri_scheme_request_get_web_view(request));
    if (offer == Offers().end()) {
        Refuse(request);
        return;
    }
    offer->second->Answer(request);
}

void TextOffer::Answer(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto text = path != nullptr && path[0] == '/' ? m_texts.find(path + 1) : m_texts.end();
    if (text == m_texts.end() || method == nullptr || std::string_view(method) != "GET") {
        Refuse(request);
        return;
    }
    // Answered once: the address is forgotten as the text goes out.
    GBytesPtr bytes = std::move(text->second);
    m_texts.erase(text);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes.get());
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes.get())));
    webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
    // A file's origin is opaque, "null": only such a document may read it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "null");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace kelvarin::platform
