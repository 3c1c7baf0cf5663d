// The longer bound for scripts whose time grows with the record: those that
// carry a whole record, and laying out the print packet of its texts.
#pragma once

#include "platform/BrowserControl.h"

namespace kelvarin {

// Far longer than a record within the size limit needs on a slow machine.
inline constexpr unsigned kLargeExchangeSeconds = 300;

// Gives the scripts run while it lives the longer bound.
class LargeExchange {
  public:
    explicit LargeExchange(platform::IBrowserControl& browser) : m_browser(browser) {
        m_browser.SetScriptTimeout(kLargeExchangeSeconds);
    }
    ~LargeExchange() { m_browser.SetScriptTimeout(0); }
    LargeExchange(const LargeExchange&) = delete;
    LargeExchange& operator=(const LargeExchange&) = delete;

  private:
    platform::IBrowserControl& m_browser;
};

}  // namespace kelvarin
