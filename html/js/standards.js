// Kelvarin form page: readings, dates and the classifications the standards
// use. Pure functions of field values; no page access.
'use strict';

const KelvarinStandards = (() => {
    const R = KelvarinRules;

    // A number typed by the examiner, or null when the text is empty or is not
    // a plain decimal number.
    function number(text) {
        const t = String(text ?? '').trim();
        if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(t)) {
            return null;
        }
        return Number(t);
    }

    // "YYYY-MM-DD" to {y, m, d}, or null when it is not a real calendar date.
    function parseDate(text) {
        const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text ?? ''));
        if (!match) {
            return null;
        }
        const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
        if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) {
            return null;
        }
        return {y, m, d};
    }

    function daysInMonth(y, m) {
        return new Date(Date.UTC(y, m, 0)).getUTCDate();
    }

    function formatIso({y, m, d}) {
        return `${String(y).padStart(4, '0')}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
    }

    // US form order: MM/DD/YYYY; '' for an empty or broken date.
    function formatUs(text) {
        const date = parseDate(text);
        return date ? `${String(date.m).padStart(2, '0')}/${String(date.d).padStart(2, '0')}/${date.y}` : '';
    }

    // Adds calendar months; a day that the target month lacks becomes its last
    // day (Jan 31 + 1 month = Feb 28 or 29).
    function addMonths(date, months) {
        const index = date.y * 12 + (date.m - 1) + months;
        const y = Math.floor(index / 12);
        const m = index - y * 12 + 1;
        return {y, m, d: Math.min(date.d, daysInMonth(y, m))};
    }

    function addDays(date, days) {
        const t = new Date(Date.UTC(date.y, date.m - 1, date.d + days));
        return {y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate()};
    }

    function compareDates(a, b) {
        return (a.y - b.y) || (a.m - b.m) || (a.d - b.d);
    }

    // Today in the local calendar, as {y, m, d}.
    function today() {
        const now = new Date();
        return {y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate()};
    }

    // Whole years from birth to the given day; null when either is missing.
    function ageOn(birthText, onText) {
        const birth = parseDate(birthText);
        const on = parseDate(onText);
        if (!birth || !on || compareDates(on, birth) < 0) {
            return null;
        }
        let years = on.y - birth.y;
        if (on.m < birth.m || (on.m === birth.m && on.d < birth.d)) {
            years -= 1;
        }
        return years;
    }

    // The expiration date that follows from the exam date and a period, by the
    // convention set in the rules table.
    function expirationFor(examText, months) {
        const exam = parseDate(examText);
        if (!exam || months == null) {
            return null;
        }
        let end = addMonths(exam, months);
        if (R.period.expirationConvention === 'day-before') {
            end = addDays(end, -1);
        }
        return formatIso(end);
    }

    // The stage of one blood pressure reading: 0 below Stage 1, else 1..3.
    function bpStageOf(systolic, diastolic) {
        for (const s of R.bloodPressure.stages) {
            if ((systolic != null && systolic >= s.systolic) || (diastolic != null && diastolic >= s.diastolic)) {
                return s.stage;
            }
        }
        return 0;
    }

    // The reading that stages the examination: the second reading when it is
    // complete, else the first. null when neither is complete.
    function bpReading(v) {
        const second = [number(v['bp.secondSystolic']), number(v['bp.secondDiastolic'])];
        if (second[0] != null && second[1] != null) {
            return {systolic: second[0], diastolic: second[1], second: true};
        }
        const first = [number(v['bp.systolic']), number(v['bp.diastolic'])];
        if (first[0] != null && first[1] != null) {
            return {systolic: first[0], diastolic: first[1], second: false};
        }
        return null;
    }

    function bpStage(v) {
        const reading = bpReading(v);
        return reading ? bpStageOf(reading.systolic, reading.diastolic) : null;
    }

    function needsSecondReading(v) {
        const s = number(v['bp.systolic']);
        const d = number(v['bp.diastolic']);
        return (s != null && s >= R.bloodPressure.confirmSystolic) ||
               (d != null && d >= R.bloodPressure.confirmDiastolic);
    }

    // Average hearing loss of one ear over 500, 1000 and 2000 Hz, or null.
    function hearingAverage(v, ear) {
        const readings = ['500', '1000', '2000'].map((hz) => number(v[`hearing.audio.${ear}${hz}`]));
        if (readings.some((r) => r == null)) {
            return null;
        }
        return (readings[0] + readings[1] + readings[2]) / 3;
    }

    function formatAverage(avg) {
        return avg == null ? '' : String(Math.round(avg * 10) / 10);
    }

    // The acuity that counts for one eye ('right', 'left', 'both'): the
    // corrected denominator when it was measured, else the uncorrected one.
    function bestAcuity(v, eye) {
        const corrected = number(v[`vision.corrected.${eye}`]);
        return corrected != null ? corrected : number(v[`vision.uncorrected.${eye}`]);
    }

    const EYES = ['right', 'left', 'both'];
    const acuitySet = (v, kind) => EYES.map((eye) => number(v[`vision.${kind}.${eye}`]));
    const complete = (set) => set.every((x) => x != null);
    const meets = (denominator) => denominator <= R.vision.worstAcuityDenominator;

    // True when the findings show the driver reaches the acuity standard only
    // with corrective lenses.
    function lensesNeeded(v) {
        const corrected = acuitySet(v, 'corrected');
        if (!complete(corrected) || !corrected.every(meets)) {
            return false;
        }
        const uncorrected = acuitySet(v, 'uncorrected');
        return !complete(uncorrected) || !uncorrected.every(meets);
    }

    function hearingAidNeeded(v) {
        return ['right', 'left', 'both'].some((ear) => v[`hearing.aidRequired.${ear}`] === true);
    }

    // The outcome of whichever determination section is completed.
    function outcome(v) {
        if (v['federal.outcome']) {
            return {section: 'federal', value: v['federal.outcome']};
        }
        if (v['state.outcome']) {
            return {section: 'state', value: v['state.outcome']};
        }
        return null;
    }

    function qualifies(v) {
        const o = outcome(v);
        return o != null && ['meet-2yr', 'meet', 'meet-monitoring'].includes(o.value);
    }

    // Months of certification the determination chose, or null when it chose
    // none or an "other" period that is not a plain number of months or years.
    function periodMonths(v) {
        const o = outcome(v);
        if (!o) {
            return null;
        }
        if (o.value === 'meet-2yr' || o.value === 'meet') {
            return R.period.twoYearMonths;
        }
        if (o.value !== 'meet-monitoring') {
            return null;
        }
        const choice = v[`${o.section}.period`];
        if (choice in R.period.choices) {
            return R.period.choices[choice];
        }
        if (choice === 'other') {
            const match = /^\s*(\d+)\s*(months?|mo|years?|yrs?)\s*$/i.exec(v[`${o.section}.periodOther`] || '');
            if (match) {
                return /^y/i.test(match[2]) ? Number(match[1]) * 12 : Number(match[1]);
            }
        }
        return null;
    }

    return Object.freeze({
        number, parseDate, formatIso, formatUs, addMonths, addDays, compareDates, today, ageOn,
        expirationFor, bpStageOf, bpReading, bpStage, needsSecondReading, hearingAverage, formatAverage,
        bestAcuity, lensesNeeded, hearingAidNeeded, outcome, qualifies, periodMonths,
    });
})();
