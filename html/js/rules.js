// Kelvarin form page: the standards, limits and record rules the decision
// support applies.
//
// They live in rules.json beside the page, the one copy the page and the
// driver register both read, each entry with its source and the confidence
// it has in our domain reference ([R] regulation text, [S] public secondary
// source, [K] working knowledge to check before release). The build makes
// that file the script js/rules-data.js (KelvarinRuleData); here it is frozen
// whole, so no check can change a number for the others.
'use strict';

const KelvarinRules = (() => {
    const freeze = (value) => {
        if (value !== null && typeof value === 'object') {
            Object.values(value).forEach(freeze);
            Object.freeze(value);
        }
        return value;
    };
    return freeze(KelvarinRuleData);
})();
