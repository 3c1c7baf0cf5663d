/*
 * Sends key and mouse events through the XTest extension on an X connection that the object opens
 * and owns. The constructor keeps the connection only when XTest is present, so a null display is
 * what Ok() reports as unusable. Type and Chord turn characters or keysym names into keycodes and
 * queue press/release pairs with server-side delays, and Flush sends the queue.
 */
#include "e2e/RealInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kelvarin::testing {

RealInput::RealInput() {
    m_display = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Without XTest the connection is closed and nulled, so Ok() returns false.
    if (m_display != nullptr && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

RealInput::~RealInput() {
    if (m_display != nullptr) {
        // Waits until the server has handled every queued request before the connection closes.
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
}

void RealInput::Key(unsigned keycode, bool press, unsigned long delayMs) {
    // The server waits delayMs after the previous event before replaying this one, which is how
    // keys are spaced without the caller sleeping.
    XTestFakeKeyEvent(m_display, keycode, press ? True : False, delayMs);
}

void RealInput::Type(const std::string& text, unsigned msPerKey) {
    const unsigned shift = XKeysymToKeycode(m_display, XK_Shift_L);
    for (const char c : text) {
        // Goes through unsigned char so bytes above 127 stay positive; for printable ASCII the
        // keysym equals the character code.
        const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const unsigned keycode = XKeysymToKeycode(m_display, sym);
        if (keycode == 0) {
            continue;
        }
        // A character the key gives only with Shift (capitals, most signs).
        const bool shifted =
            XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0) != sym;
        // A shifted character puts the delay on the Shift press and sends its own press at 0 ms
        // after it.
        if (shifted) {
            Key(shift, true, msPerKey);
        }
        Key(keycode, true, shifted ? 0 : msPerKey);
        Key(keycode, false, 0);
        if (shifted) {
            Key(shift, false, 0);
        }
    }
}

void RealInput::Chord(const std::vector<std::string>& keys, unsigned msBefore) {
    std::vector<unsigned> codes;
    for (const std::string& name : keys) {
        codes.push_back(XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())));
    }
    for (const unsigned code : codes) {
        Key(code, true, code == codes.front() ? msBefore : 0);
    }
    // Releases run in reverse, so keys pressed first, such as modifiers, stay held until the
    // others are up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        Key(*code, false, 0);
    }
}

void RealInput::Click(int x, int y) {
    XTestFakeMotionEvent(m_display, -1, x, y, 0);
    XTestFakeButtonEvent(m_display, 1, True, 0);
    XTestFakeButtonEvent(m_display, 1, False, 0);
}

void RealInput::Flush() {
    XFlush(m_display);
}

}  // namespace kelvarin::testing
