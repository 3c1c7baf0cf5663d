// Kelvarin form page: whether the form holds changes that are in no file yet,
// and what the host is told about them.
//
// An edit by the examiner, Fill Test Data and applying the examiner defaults
// are changes; loading a record, a new form and a successful save start from
// no change. What the page sets by itself (a new form's own values, the
// defaults filled into a new form) is not a change.
//
// The host hears through the script message handler "kelvarinForm":
//   "modified"    the form has just come to hold changes
//   "unmodified"  it holds none any more
//   "settled"     sent while the form holds changes, at most SETTLE_MS after
//                 any change (and every SETTLE_MS during a run of edits): the
//                 moment for the host to keep a recovery copy
// The host can also ask: formModified(), and after writing a collected
// record to its file, markSavedAsCollected().
'use strict';

const KelvarinChanges = (() => {
    const SETTLE_MS = 2000;
    let modified = false;
    let settleTimer = 0;
    let edits = 0;      // changes since the page loaded
    let collected = 0;  // edits when the form was last collected for a file

    function post(message) {
        const handler = window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.kelvarinForm;
        if (handler) {
            handler.postMessage(message);
        }
    }

    function changed() {
        edits += 1;
        if (!modified) {
            modified = true;
            post('modified');
        }
        if (!settleTimer) {
            settleTimer = window.setTimeout(() => {
                settleTimer = 0;
                if (modified) {
                    post('settled');
                }
            }, SETTLE_MS);
        }
    }

    function reset() {
        window.clearTimeout(settleTimer);
        settleTimer = 0;
        if (modified) {
            modified = false;
            post('unmodified');
        }
    }

    // The form is being collected to be written to a file.
    function noteCollected() {
        collected = edits;
    }

    // Whether the form changed after it was last collected for a file.
    const editedSinceCollected = () => edits !== collected;

    return Object.freeze({changed, reset, noteCollected, editedSinceCollected, isModified: () => modified, SETTLE_MS});
})();
