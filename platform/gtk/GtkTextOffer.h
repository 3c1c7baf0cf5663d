// Texts the form page fetches from a private address of its view: how a
// record of tens of megabytes reaches the page as bytes. Handed over as a
// script argument instead, the whole text would become one script string,
// which the engine's collector keeps long after the page has read it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "base/GLibPtr.h"

namespace kelvarin::platform {

class TextOffer {
  public:
    // The address scheme; the page's content policy lets it connect there.
    static constexpr char kScheme[] = "kelvarin-exchange";

    // Answers the requests of view (and no other view's) from now on.
    explicit TextOffer(WebKitWebView* view);
    ~TextOffer();
    TextOffer(const TextOffer&) = delete;
    TextOffer& operator=(const TextOffer&) = delete;

    // Holds text under an address no one can guess and returns the address.
    // The first request for it is answered with the text; any later one, or
    // one after Withdraw(address), finds nothing.
    std::string Offer(std::shared_ptr<const std::string> text);
    void Withdraw(const std::string& address);
    // Whether any text waits for its request.
    bool Offering() const { return !m_texts.empty(); }

  private:
    static void OnRequest(WebKitURISchemeRequest* request, gpointer unused);
    void Answer(WebKitURISchemeRequest* request);

    WebKitWebView* m_view;
    std::map<std::string, GBytesPtr> m_texts;  // by address
};

}  // namespace kelvarin::platform
