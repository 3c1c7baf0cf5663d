// Kelvarin form page: the one element builder of the page.
'use strict';

const KelvarinDom = (() => {
    // A new element of tag. props: className, text (its text content), and any
    // other attribute; a null, undefined or false value is left out, true
    // gives an empty attribute. children: a node, a string or a list of them;
    // null entries are skipped.
    function el(tag, props = {}, children = []) {
        const node = document.createElement(tag);
        for (const [key, value] of Object.entries(props)) {
            if (value == null || value === false) {
                continue;
            }
            if (key === 'className') {
                node.className = value;
            } else if (key === 'text') {
                node.textContent = value;
            } else {
                node.setAttribute(key, value === true ? '' : value);
            }
        }
        for (const child of [].concat(children)) {
            if (child != null) {
                node.append(child);
            }
        }
        return node;
    }

    // Makes the children of node what those of model (a detached element
    // built by el) are, changing only the text, attributes and elements that
    // differ: the engine then lays out again only what changed. model is
    // emptied.
    function update(node, model) {
        const old = [...node.childNodes];
        const fresh = [...model.childNodes];
        fresh.forEach((want, i) => {
            const have = old[i];
            if (!have) {
                node.append(want);
            } else if (have.isEqualNode(want)) {
                // Nothing to change here.
            } else if (have.nodeName !== want.nodeName) {
                have.replaceWith(want);
            } else if (have.nodeType === Node.ELEMENT_NODE) {
                for (const {name} of [...have.attributes]) {
                    if (!want.hasAttribute(name)) {
                        have.removeAttribute(name);
                    }
                }
                for (const {name, value} of want.attributes) {
                    if (have.getAttribute(name) !== value) {
                        have.setAttribute(name, value);
                    }
                }
                update(have, want);
            } else if (have.nodeValue !== want.nodeValue) {
                have.nodeValue = want.nodeValue;
            }
        });
        for (const extra of old.slice(fresh.length)) {
            extra.remove();
        }
    }

    return Object.freeze({el, update});
})();
