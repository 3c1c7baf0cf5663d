// Kelvarin form page: the longest certificate period the findings allow, with
// each limit and its rule, shown beside the determination; and the
// expiration date set from it.
//
// The limits are not kept here: they are read from the checks of validate.js,
// so that every rule that flags a period as too long is a limit, whatever
// rule is added there later. For a period of m months the checks are run on
// the form's values with a "meets standards" determination of m months (and
// the expiration date that follows from it); a note that flags that as a
// conflict at 24 months but not at a shorter period is a limit, at the
// longest period it lets pass. A note that flags every period stands against
// any certificate.
'use strict';

const KelvarinLimits = (() => {
    const R = KelvarinRules;
    const St = KelvarinStandards;

    // The determination section whose limits count: the one chosen, else Federal.
    const sectionOf = (v) => (St.outcome(v) || {section: 'federal'}).section;

    // The values v with those of changes put in their place. Each value of
    // v is read only when asked for: the form notes which fields its limits
    // read, and redoes them only when one of those changes.
    const overlay = (v, changes) => new Proxy(changes, {
        get: (target, name) => (Object.hasOwn(target, name) ? target[name] : v[name]),
    });

    // The values v with a "meets standards" determination of months in
    // section, and the expiration date that follows from it.
    function withPeriod(v, section, months) {
        const other = section === 'federal' ? 'state' : 'federal';
        const changes = {[`${other}.outcome`]: '', [`${section}.outcome`]: 'meet-monitoring',
                         [`${section}.period`]: 'other', [`${section}.periodOther`]: `${months} months`};
        const probe = overlay(v, changes);
        changes['certificate.expirationDate'] = St.expirationFor(St.periodStart(probe), months) || '';
        return probe;
    }

    // {longest: months, limits: [{months, message, field}] shortest first,
    // against: [{message, field}]} for the form's values v.
    function periodLimits(v) {
        const section = sectionOf(v);
        const longest = R.period.maxMonths;
        const cache = new Map();
        const conflicts = (months) => {
            if (!cache.has(months)) {
                const notes = KelvarinValidation.notes(withPeriod(v, section, months));
                cache.set(months, new Map(notes.filter((n) => n.level === 'conflict')
                    .map((n) => [`${n.id} ${n.field}`, n])));
            }
            return cache.get(months);
        };
        const atLongest = conflicts(longest);
        const atShortest = conflicts(1);
        const limits = [];
        const against = [];
        for (const [key, note] of atLongest) {
            if (atShortest.has(key)) {
                against.push({message: note.message, field: note.field});
                continue;
            }
            // Conflicts grow with the period: the longest period the note lets pass.
            let low = 1;
            let high = longest;
            while (high - low > 1) {
                const middle = Math.floor((low + high) / 2);
                if (conflicts(middle).has(key)) {
                    high = middle;
                } else {
                    low = middle;
                }
            }
            limits.push({months: low, message: note.message, field: note.field});
        }
        limits.sort((a, b) => a.months - b.months);
        return {longest: limits.length ? limits[0].months : longest, limits, against};
    }

    const span = (months) => (months % 12 === 0 ? `${months / 12} ${months === 12 ? 'year' : 'years'}` :
        `${months} ${months === 1 ? 'month' : 'months'}`);

    // The lines shown beside the determination.
    function describe(result) {
        const lines = [`Longest period the findings allow: ${span(result.longest)}` +
                       (result.limits.length ? '.' : ` (${R.period.rule}).`)];
        for (const limit of result.limits) {
            lines.push(`${span(limit.months)} at most: ${limit.message}`);
        }
        for (const item of result.against) {
            lines.push(`Against any certificate: ${item.message}`);
        }
        return lines;
    }

    function show(v, result) {
        for (const prefix of ['federal', 'state']) {
            const box = document.getElementById(`${prefix}-periodLimits`);
            if (!box) {
                continue;
            }
            const here = prefix === sectionOf(v);
            box.hidden = !here;
            if (here) {
                box.replaceChildren(...describe(result).map((text, i) =>
                    KelvarinDom.el(i === 0 ? 'strong' : 'span', {className: 'limit', text})));
            }
        }
    }

    // The expiration date the last Set expiration gave, while the form still
    // holds it: it then moves with the period.
    let following = '';

    // The expiration date for v: the chosen period, shortened to the longest
    // the findings allow. {date, months, limit} or null without an exam date
    // or a "meets standards" determination with its period.
    function expiration(v, result) {
        const chosen = St.periodMonths(v);
        if (!St.qualifies(v) || chosen == null) {
            return null;
        }
        const limit = result.limits.find((l) => l.months < chosen) || null;
        const months = limit ? limit.months : Math.min(chosen, R.period.maxMonths);
        const date = St.expirationFor(St.periodStart(v), months);
        return date ? {date, months, limit} : null;
    }

    // Set expiration: the date from the exam date and the period, within the
    // limits. Returns {done, text}: whether a date was set, and the text
    // that says what was set and why, or what is missing.
    function setExpiration() {
        const v = KelvarinForm.values();
        const result = periodLimits(v);
        const set = expiration(v, result);
        if (!set) {
            following = '';
            return {done: false, text: 'Choose the date of examination and a "meets standards" determination ' +
                                       'with its period first.'};
        }
        KelvarinForm.set('certificate.expirationDate', set.date);
        following = set.date;
        const why = set.limit ? ` (${span(set.months)}, the longest the findings allow: ${set.limit.message})` :
            ` (${span(set.months)})`;
        const check = result.against.length ? ` Check: ${result.against[0].message}` : '';
        return {done: true, text: `Expiration date set to ${St.formatUs(set.date)}${why}.${check}`};
    }

    // Keeps an expiration date that Set expiration gave in step with the
    // period and the findings; returns the values as they are then.
    function follow(v, result) {
        if (!following || v['certificate.expirationDate'] !== following) {
            following = '';
            return v;
        }
        const set = expiration(v, result);
        if (!set || set.date === following) {
            return v;
        }
        KelvarinForm.set('certificate.expirationDate', set.date);
        following = set.date;
        return overlay(v, {'certificate.expirationDate': set.date});
    }

    // Shows the limits for the form's values v and keeps a set expiration in
    // step; returns the values as they are then.
    function refresh(v) {
        const result = periodLimits(v);
        const now = follow(v, result);
        show(now, result);
        return now;
    }

    // A form of another record: nothing it holds was set here.
    function forget() {
        following = '';
    }

    // refresh() once the typing pauses.
    const PAUSE_MS = 150;
    let pauseTimer = 0;

    function refreshSoon() {
        window.clearTimeout(pauseTimer);
        pauseTimer = window.setTimeout(() => {
            pauseTimer = 0;
            KelvarinForm.refreshLimits();
        }, PAUSE_MS);
    }

    return Object.freeze({periodLimits, describe, setExpiration, refresh, refreshSoon, forget});
})();
