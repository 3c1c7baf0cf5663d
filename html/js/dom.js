// Kelvarin form page: the small element builder the certificate and the print
// packet share.
'use strict';

const KelvarinDom = (() => {
    // A new element of tag with an optional class name and text.
    function el(tag, className, text) {
        const node = document.createElement(tag);
        if (className) {
            node.className = className;
        }
        if (text != null) {
            node.textContent = text;
        }
        return node;
    }

    return {el};
})();
