// The text on screen whose contrast with what is behind it is below WCAG AA
// (4.5:1, 3:1 for large text), as a list of "element: ratio" lines; empty when
// all of it reads. Colours with transparency are blended over what is behind.
(() => {
    const channels = (text) => {
        const m = text.match(/[\d.]+/g).map(Number);
        return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1];
    };
    const over = (top, bottom) =>
        [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
    const background = (element) => {
        const layers = [];
        for (let e = element; e; e = e.parentElement) {
            const colour = channels(getComputedStyle(e).backgroundColor);
            if (colour[3] > 0) {
                layers.push(colour);
            }
            if (colour[3] === 1) {
                break;
            }
        }
        return layers.reverse().reduce((below, layer) => over(layer, below), [255, 255, 255, 1]);
    };
    const luminance = (colour) => {
        const linear = colour.slice(0, 3).map((c) => {
            const v = c / 255;
            return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        });
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    };
    const shows = (element) => {
        const style = getComputedStyle(element);
        return element.getClientRects().length > 0 && style.visibility !== 'hidden' &&
            Number(style.opacity) > 0 && !element.closest('.packet, .visually-hidden, [hidden]');
    };
    const failures = [];
    for (const element of document.body.querySelectorAll('*')) {
        const ownText = [...element.childNodes].some(
            (n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
        const control = element.matches('input:not([type=checkbox]):not([type=radio]), textarea, button');
        if ((!ownText && !control) || !shows(element)) {
            continue;
        }
        const style = getComputedStyle(element);
        const back = background(element);
        const ink = over(channels(style.color), back);
        const [light, dark] = [luminance(ink), luminance(back)].sort((a, b) => b - a);
        const ratio = (light + 0.05) / (dark + 0.05);
        const size = parseFloat(style.fontSize);
        const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
        if (ratio < (large ? 3 : 4.5)) {
            const name = element.tagName.toLowerCase() + (element.id ? '#' + element.id : '') +
                (element.className && typeof element.className === 'string'
                     ? '.' + element.className.trim().split(/\s+/).join('.') : '');
            failures.push(name + ' "' + (element.textContent || element.value || '').trim().slice(0, 30) +
                '": ' + ratio.toFixed(2));
        }
    }
    return failures.slice(0, 20).join('\n');
})()
