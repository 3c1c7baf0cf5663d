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

    // "YYYY-MM-DD" to {y, m, d}, or null when it is not a real calendar date
    // (from the year the record rules start at: there is no year 0).
    function parseDate(text) {
        const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text ?? ''));
        if (!match) {
            return null;
        }
        const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
        if (y < R.record.minDateYear || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) {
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

    // A date as the examiner types it, read in US order: "12/17/2026",
    // "12-17-2026", "12.17.2026", "12172026" (MMDDYYYY), "20261217" and
    // "2026-12-17" all give 2026-12-17. A year of two digits ("12/17/26",
    // "121726", MMDDYY) is the latest that is at most 2 years ahead; with
    // past set (a date of birth) the latest that is not after today. Returns {iso} ('' for
    // empty text) or {error} with a message that says what to type. With
    // today ({y, m, d}) a year before 1900 or a date more than 2 years ahead
    // is refused too.
    function readTypedDate(text, today = null, {past = false} = {}) {
        const t = String(text ?? '').trim();
        if (t === '') {
            return {iso: ''};
        }
        const format = 'Type the date as MM/DD/YYYY.';
        let parts = null;
        let match;
        if ((match = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(t))) {
            parts = [match[1], match[2], match[3]];
        } else if ((match = /^(\d{1,2})[-/. ](\d{1,2})[-/. ](\d+)$/.exec(t))) {
            if (match[3].length === 2) {
                parts = [fullYear(match[3], match[1], match[2], today, past), match[1], match[2]];
            } else if (match[3].length === 4) {
                parts = [match[3], match[1], match[2]];
            } else {
                return {error: `Write the year with two or four digits. ${format}`};
            }
        } else if (/^\d{8}$/.test(t)) {
            // MMDDYYYY, or YYYYMMDD: a month is at most 12 and a year at
            // least 1900, so the two never both read as a date.
            parts = Number(t.slice(0, 2)) <= 12 ? [t.slice(4), t.slice(0, 2), t.slice(2, 4)] :
                [t.slice(0, 4), t.slice(4, 6), t.slice(6)];
        } else if (/^\d{6}$/.test(t)) {
            parts = [fullYear(t.slice(4), t.slice(0, 2), t.slice(2, 4), today, past), t.slice(0, 2), t.slice(2, 4)];
        } else if (/^\d+$/.test(t)) {
            return {error: `"${t}" is not a date: type six or eight digits, MMDDYY or MMDDYYYY, or use slashes.`};
        } else {
            return {error: `"${t}" is not a date. ${format}`};
        }
        const iso = formatIso({y: Number(parts[0]), m: Number(parts[1]), d: Number(parts[2])});
        const date = parseDate(iso);
        if (!date) {
            return {error: `"${t}" is not a date on the calendar. ${format}`};
        }
        const problem = today ? dateRangeProblem(date, today) : null;
        return problem ? {error: problem} : {iso};
    }

    // The four-digit year of a two-digit one typed with its month and day:
    // the latest that does not put the date more than 2 years after today,
    // or with past after today (a date of birth).
    function fullYear(yy, month, day, on, past) {
        const now = on || today();
        const latest = past ? now : addMonths(now, R.dates.maxYearsAhead * 12);
        let y = Math.floor(now.y / 100) * 100 + Number(yy) + 100;
        while (compareDates({y, m: Number(month), d: Number(day)}, latest) > 0) {
            y -= 100;
        }
        return String(y);
    }

    // Why a date cannot be meant, or null: before 1900 or too far ahead.
    function dateRangeProblem(date, today) {
        if (date.y < R.dates.minYear) {
            return `The year ${date.y} is before ${R.dates.minYear}: check the year.`;
        }
        const latest = addMonths(today, R.dates.maxYearsAhead * 12);
        if (compareDates(date, latest) > 0) {
            return `${formatUs(formatIso(date))} is more than ${R.dates.maxYearsAhead} years from today: ` +
                   'check the year.';
        }
        return null;
    }

    // True when the date lies within days before the exam, both days counted.
    function withinDaysBefore(dateText, examText, days) {
        const date = parseDate(dateText);
        const exam = parseDate(examText);
        return Boolean(date && exam && compareDates(date, exam) <= 0 &&
                       compareDates(date, addDays(exam, -days)) >= 0);
    }

    // US form order: MM/DD/YYYY; '' for an empty or broken date.
    function formatUs(text) {
        const date = parseDate(text);
        return date ? `${String(date.m).padStart(2, '0')}/${String(date.d).padStart(2, '0')}/` +
                      `${String(date.y).padStart(4, '0')}` : '';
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
        // Set by parts: Date.UTC reads the years 0 to 99 as 1900 to 1999.
        const t = new Date(0);
        t.setUTCFullYear(date.y, date.m - 1, date.d + days);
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
    // complete, else the first (our policy, rules.bloodPressure). null when
    // neither is complete. The reading used carries the other one as first
    // (or null), so both can be shown.
    function bpReading(v) {
        const pair = (s, d) => {
            const r = [number(v[s]), number(v[d])];
            return r[0] != null && r[1] != null ? {systolic: r[0], diastolic: r[1]} : null;
        };
        const first = pair('bp.systolic', 'bp.diastolic');
        const second = pair('bp.secondSystolic', 'bp.secondDiastolic');
        if (second) {
            return {...second, second: true, first};
        }
        return first ? {...first, second: false, first: null} : null;
    }

    function bpStage(v) {
        const reading = bpReading(v);
        return reading ? bpStageOf(reading.systolic, reading.diastolic) : null;
    }

    // At or below 140/90: controlled, for the certificates that follow a
    // staged reading.
    function bpControlled(reading) {
        return reading.systolic <= R.bloodPressure.controlledSystolic &&
               reading.diastolic <= R.bloodPressure.controlledDiastolic;
    }

    const PREVIOUS_STAGES = Object.freeze({'below-stage-1': 0, 'stage-1': 1, 'stage-2': 2, 'stage-3': 3});

    // The certificate that follows an earlier staged reading, or null when the
    // previous examination's stage or today's reading is not known, when the
    // earlier stage calls for nothing, or when today's reading is staged on
    // its own (Stage 3 always; Stage 2 after Stage 1). Gives {previousStage,
    // controlled, reading, maxMonths (0: does not meet), from: the ISO date
    // the period counts from}.
    function bpFollowOn(v) {
        const previousStage = PREVIOUS_STAGES[v['previous.bpStage']];
        const reading = bpReading(v);
        if (!previousStage || !reading) {
            return null;
        }
        const stage = bpStageOf(reading.systolic, reading.diastolic);
        if (stage === 3 || (previousStage === 1 && stage === 2)) {
            return null;
        }
        const B = R.bloodPressure;
        const controlled = bpControlled(reading);
        const result = {previousStage, controlled, reading, from: v['exam.date']};
        if (previousStage === 1) {
            // The 3-month certificate is given once: a driver back from it
            // above 140/90 does not meet the standard.
            const previousExam = parseDate(v['previous.examDate']);
            const previousEnd = parseDate(v['previous.expirationDate']);
            const hadThreeMonths = previousExam && previousEnd &&
                compareDates(previousEnd, addMonths(previousExam, B.stage1AboveMonths)) <= 0;
            result.oneTimeUsed = Boolean(hadThreeMonths);
            result.maxMonths = controlled ? B.stage1ControlledMonths : hadThreeMonths ? 0 : B.stage1AboveMonths;
        } else if (previousStage === 2) {
            result.maxMonths = controlled ? B.stage2ControlledMonths : 0;
            result.from = v['previous.originalExamDate'] || v['previous.examDate'];
        } else {
            result.maxMonths = controlled ? B.stage3ControlledMonths : 0;
        }
        return result;
    }

    // The ISO date the certificate period counts from: the exam date, or the
    // original examination after a Stage 2 one-time certificate.
    function periodStart(v) {
        const followOn = bpFollowOn(v);
        return followOn && parseDate(followOn.from) ? followOn.from : v['exam.date'];
    }

    function needsSecondReading(v) {
        const s = number(v['bp.systolic']);
        const d = number(v['bp.diastolic']);
        return (s != null && s >= R.bloodPressure.confirmSystolic) ||
               (d != null && d >= R.bloodPressure.confirmDiastolic);
    }

    // Average hearing loss of one ear over 500, 1000 and 2000 Hz on the ANSI
    // scale of the standard, or null. Readings of an audiometer calibrated to
    // ISO are converted first.
    function hearingAverage(v, ear) {
        const iso = v['hearing.audio.calibration'] === 'iso';
        const readings = ['500', '1000', '2000'].map((hz) => {
            const reading = number(v[`hearing.audio.${ear}${hz}`]);
            return reading != null && iso ? reading - R.hearing.isoToAnsiDb[hz] : reading;
        });
        if (readings.some((r) => r == null)) {
            return null;
        }
        return (readings[0] + readings[1] + readings[2]) / 3;
    }

    function formatAverage(avg) {
        return avg == null ? '' : String(Math.round(avg * 10) / 10);
    }

    // The values the form shows beside its fields, as text ('' where a value
    // is missing), by the names of the schema's derived entries: the age on
    // the exam date, the blood pressure stage and the hearing averages.
    function derivedTexts(v) {
        const age = ageOn(v['driver.dateOfBirth'], v['exam.date']);
        const reading = bpReading(v);
        const stage = reading ? bpStageOf(reading.systolic, reading.diastolic) : null;
        const name = stage == null ? '' : stage === 0 ? 'Below Stage 1' : `Stage ${stage}`;
        return {
            age: age == null ? '' : String(age),
            bpStage: reading && reading.second ? `${name} (second reading)` : name,
            avgRight: formatAverage(hearingAverage(v, 'right')),
            avgLeft: formatAverage(hearingAverage(v, 'left')),
        };
    }

    // One acuity value as typed: a Snellen denominator ("40" for 20/40) or a
    // low-vision notation (CF, HM, LP, NLP in any case). Gives {denominator,
    // code, text}: a notation has the denominator Infinity, worse than any
    // chart value. null when the text is empty or is neither.
    function acuity(text) {
        const t = String(text ?? '').trim();
        const code = t.toUpperCase();
        if (Object.hasOwn(R.vision.lowVision, code)) {
            return {denominator: Infinity, code, text: `${code} (${R.vision.lowVision[code]})`};
        }
        const denominator = number(t);
        return denominator != null && denominator > 0 ? {denominator, code: null, text: `20/${denominator}`} : null;
    }

    // The acuity that counts for one eye ('right', 'left', 'both'): the
    // corrected value when it was measured, else the uncorrected one.
    function bestAcuity(v, eye) {
        return acuity(v[`vision.corrected.${eye}`]) ?? acuity(v[`vision.uncorrected.${eye}`]);
    }

    const EYES = ['right', 'left', 'both'];
    const acuitySet = (v, kind) => EYES.map((eye) => acuity(v[`vision.${kind}.${eye}`]));
    const complete = (set) => set.every((x) => x != null);
    const meets = (a) => a.denominator <= R.vision.worstAcuityDenominator;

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

    // Each eye ('right', 'left') against the acuity and the field standard:
    // {acuity, field} true (meets), false (fails) or null (not measured).
    function eyeStandard(v, eye) {
        const best = bestAcuity(v, eye);
        const field = number(v[`vision.field.${eye}`]);
        return {acuity: best == null ? null : meets(best),
                field: field == null ? null : field >= R.vision.minFieldDegrees};
    }

    // The alternative vision standard: {needed} when the worse eye fails the
    // acuity or the field standard, or the driver has monocular vision;
    // {available} when the better eye meets both and the colours are
    // recognised (the standard does not cure a colour failure).
    function alternativeVision(v) {
        const eyes = ['right', 'left'].map((eye) => eyeStandard(v, eye));
        const needed = v['vision.monocular'] === 'yes' || eyes.some((e) => e.acuity === false || e.field === false);
        const available = needed && v['vision.colorRecognition'] !== 'no' &&
                          eyes.some((e) => e.acuity === true && e.field === true);
        return {needed, available};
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
        return o != null && R.determinations.list.some((d) => d.value === o.value && d.qualified);
    }

    // The determination section whose "Only when" entries count: the one
    // with the outcome, the Federal one while there is none.
    const qualifierSection = (v) => outcome(v)?.section ?? 'federal';

    // The kinds of waiver/exemption recorded for the driver (keys of
    // rules.exemptions), when the section's waiver box is checked.
    function exemptions(v) {
        const section = qualifierSection(v);
        if (v[`${section}.q.waiver`] !== true) {
            return [];
        }
        return Object.keys(R.exemptions).filter((key) => v[`${section}.q.exemption.${key}`] === true);
    }

    // Why a standard ('age', 'insulin', 'bloodPressure', 'vision', 'hearing')
    // does not apply to this driver: {rule, who} of the limited exemption
    // that lifts it (rule null for an exemption FMCSA granted), or null.
    function liftedBy(v, standard) {
        if (qualifierSection(v) === 'federal') {
            for (const [key, limited] of Object.entries(R.limited)) {
                if (v[`federal.q.${key}`] === true && limited.lifts.includes(standard)) {
                    return {rule: limited.rule, who: limited.who};
                }
            }
        }
        if (standard === 'hearing' && exemptions(v).includes('hearing')) {
            return {rule: null, who: 'drivers with a hearing exemption'};
        }
        return null;
    }

    // Whole months from the exam to a certificate expiration date, by the
    // expiration convention: the shortest period that reaches that date.
    function monthsUntil(examText, expirationText) {
        const exam = parseDate(examText);
        const end = parseDate(expirationText);
        if (!exam || !end || compareDates(end, exam) <= 0) {
            return null;
        }
        let months = (end.y - exam.y) * 12 + (end.m - exam.m) - 1;
        while (compareDates(parseDate(expirationFor(examText, Math.max(months, 0))), end) < 0) {
            months += 1;
        }
        return Math.max(months, 0);
    }

    // Months of certification the determination chose, or null when it chose
    // none or an "other" period that is not a plain number of months or years.
    // A State "meets standards" names no period: its period is read from the
    // expiration date (our policy, rules.period.statePolicy).
    function periodMonths(v) {
        const o = outcome(v);
        if (!o) {
            return null;
        }
        if (o.value === 'meet-2yr') {
            return R.period.twoYearMonths;
        }
        if (o.value === 'meet') {
            return monthsUntil(v['exam.date'], v['certificate.expirationDate']);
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

    // Every limit on the certificate period that the findings set, longest
    // first: [{id, months (0: does not meet), rule, why}]. The check ids are
    // those of the notes that explain each limit. A standard that a limited
    // exemption lifts sets no limit; the exemption's own limit does.
    function periodLimits(v) {
        const limits = [{id: 'period.max', months: R.period.maxMonths, rule: R.period.rule,
                         why: 'the longest certificate'}];
        const add = (id, months, rule, why) => limits.push({id, months, rule, why});
        const lifted = (standard) => liftedBy(v, standard) != null;
        if (!lifted('vision') && alternativeVision(v).available) {
            add('vision.alternative', R.vision.alternativeMaxMonths, R.vision.alternativePeriodRule,
                'the alternative vision standard');
        }
        if (!lifted('bloodPressure')) {
            const B = R.bloodPressure;
            const followOn = bpFollowOn(v);
            const reading = bpReading(v);
            const stage = reading ? bpStageOf(reading.systolic, reading.diastolic) : 0;
            const guidance = `${B.rule}, ${B.guidance}`;
            if (followOn) {
                add(`bp.followOn${followOn.previousStage}`, followOn.maxMonths, guidance,
                    `blood pressure after Stage ${followOn.previousStage}`);
            } else if (stage > 0) {
                add(`bp.stage${stage}`, B.stages.find((s) => s.stage === stage).maxMonths, B.rule,
                    `Stage ${stage} blood pressure`);
            }
            if (v['bp.treated'] === 'yes') {
                add('bp.treated', B.treatedMaxMonths, guidance, 'hypertension on treatment');
            }
        }
        if (!lifted('insulin') && v['history.q13insulin'] === 'yes') {
            const I = R.insulin;
            add('insulin', I.maxMonths, I.periodRule, 'insulin-treated diabetes');
            const records = number(v['diabetes.glucoseRecordMonths']);
            if (records != null && records < I.minRecordMonths) {
                add('insulin.records', I.withoutRecordsMaxMonths, I.recordsRule,
                    `fewer than ${I.minRecordMonths} months of glucose records`);
            }
        }
        if (qualifierSection(v) === 'federal') {
            if (v['federal.q.intracity'] === true) {
                add('period.q.intracity', R.period.intracityMaxMonths, R.period.intracityRule,
                    R.limited.intracity.who);
            }
            if (v['federal.q.rule391_64'] === true) {
                add('period.q.rule391_64', R.period.grandfatheredMaxMonths, R.period.grandfatheredRule,
                    R.limited.rule391_64.who);
            }
        }
        if (exemptions(v).includes('seizure')) {
            add('exemption.seizure', R.exemptions.seizure.maxMonths, R.exemptions.seizure.rule, 'a seizure exemption');
        }
        return limits.sort((a, b) => b.months - a.months);
    }

    // The strictest of periodLimits(v): {id, months, rule, why}.
    const periodLimit = (v) => periodLimits(v).at(-1);

    return Object.freeze({
        number, parseDate, readTypedDate, dateRangeProblem, withinDaysBefore, formatIso, formatUs, addMonths,
        addDays, compareDates, today, ageOn, expirationFor, bpStageOf, bpReading, bpStage, bpControlled, bpFollowOn,
        periodStart,
        needsSecondReading, hearingAverage, formatAverage, derivedTexts, acuity, bestAcuity, eyeStandard,
        alternativeVision, lensesNeeded, hearingAidNeeded, outcome, qualifies, qualifierSection, exemptions, liftedBy,
        monthsUntil, periodMonths, periodLimits, periodLimit,
    });
})();
