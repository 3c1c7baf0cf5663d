// Kelvarin form page: checks of the examination.
//
// check(values) gives two lists:
//   problems  what the report needs before it is complete: fields the forms
//             require (also those required by an answer elsewhere), values
//             that are not numbers or dates, contradictions;
//   notes     decision support from the standards. Each names its rule. A note
//             is a "conflict" when the chosen determination or period goes
//             against it, else a plain "note". Notes never block anything:
//             the determination is the examiner's.
// Each item: {id, field, section, message} (+ rule, level for notes).
'use strict';

const KelvarinValidation = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const R = KelvarinRules;

    const label = (name) => S.field(name).label.replace(/[\s:]+$/, '');
    const filled = (value) => value === true || (typeof value === 'string' && value.trim() !== '');
    const ANSWERED_YES = ['yes', 'not-sure'];

    function check(v) {
        const problems = [];
        const notes = [];
        const problem = (id, field, message) =>
            problems.push({id, field, section: S.field(field).section, message});
        const note = noteInto(notes);
        const require = (field, message) => {
            if (!filled(v[field])) {
                problem('required', field, message || `${label(field)}: required.`);
            }
        };

        // Fields every report needs.
        for (const field of S.fields) {
            if (field.req) {
                require(field.name, field.kind === 'radio' ? `${label(field.name)}: choose an answer.` : null);
            }
        }

        // Values that must be numbers or dates.
        for (const field of S.fields) {
            const value = v[field.name];
            if (field.kind === 'num' && filled(value) && St.number(value) == null) {
                problem('number', field.name, `${label(field.name)}: "${value}" is not a number.`);
            }
            if (field.kind === 'acuity' && filled(value) && St.acuity(value) == null) {
                problem('acuity', field.name, `Vision, ${field.name.split('.')[1]}: ${label(field.name)} "${value}" ` +
                        'is not an acuity: type the Snellen denominator (40 for 20/40), or CF, HM, LP or NLP.');
            }
            if (field.kind === 'date' && filled(value)) {
                const typed = St.readTypedDate(value, St.today(), {past: field.past});
                if (typed.error) {
                    problem('date', field.name, `${label(field.name)}: ${typed.error}`);
                }
            }
        }
        if (filled(v['examiner.registryNumber']) &&
            !new RegExp(`^\\d{${R.completeness.registryDigits}}$`).test(v['examiner.registryNumber'].trim())) {
            problem('format', 'examiner.registryNumber',
                    `National Registry Number: must be ${R.completeness.registryDigits} digits.`);
        }
        const exam = St.parseDate(v['exam.date']);
        const birth = St.parseDate(v['driver.dateOfBirth']);
        if (exam && birth && St.compareDates(birth, exam) >= 0) {
            problem('date', 'driver.dateOfBirth', 'Date of Birth: must be before the date of examination.');
        }
        if (exam && St.compareDates(exam, St.today()) > 0 && !St.dateRangeProblem(exam, St.today())) {
            problem('date', 'exam.date', `${label('exam.date')}: ${St.formatUs(v['exam.date'])} is in the future; ` +
                    'record the day the examination took place.');
        }
        const signed = St.parseDate(v['certificate.dateSigned']);
        if (exam && signed && St.compareDates(signed, exam) < 0) {
            problem('date', 'certificate.dateSigned', `${label('certificate.dateSigned')}: ` +
                    `${St.formatUs(v['certificate.dateSigned'])} is before the examination ` +
                    `(${St.formatUs(v['exam.date'])}); the certificate follows from it.`);
        }
        const previous = St.parseDate(v['previous.examDate']);
        const original = St.parseDate(v['previous.originalExamDate']);
        if (exam && previous && St.compareDates(previous, exam) >= 0) {
            problem('date', 'previous.examDate', 'Date of previous examination: must be before the date of examination.');
        }
        if (original && ((previous && St.compareDates(original, previous) > 0) ||
                         (exam && St.compareDates(original, exam) >= 0))) {
            problem('date', 'previous.originalExamDate', `${label('previous.originalExamDate')}: must be on or ` +
                    'before the previous examination, and before this one.');
        }

        checkHistory(v, problem, require);
        checkExamination(v, problem, require);
        checkDetermination(v, problem, require);
        checkStandards(v, note);
        return {problems, notes};
    }

    function checkHistory(v, problem, require) {
        if (ANSWERED_YES.includes(v['history.surgery'])) {
            require('history.surgeryExplain', 'Surgery answered "yes": list and explain it.');
        }
        if (ANSWERED_YES.includes(v['history.medications'])) {
            require('history.medicationsExplain', 'Medications answered "yes": describe them.');
        }
        const yesItems = S.healthQuestions.filter((q) => ANSWERED_YES.includes(v[q.name])).map((q) => q.num);
        if (ANSWERED_YES.includes(v['history.q13insulin']) && !yesItems.includes(13)) {
            problem('consistency', 'history.q13insulin', 'Insulin used is "yes" but question 13 (diabetes) is not.');
        }
        if (yesItems.length || ANSWERED_YES.includes(v['history.otherConditions'])) {
            const which = yesItems.length ? `questions ${yesItems.join(', ')}` : 'other health conditions';
            if (v['history.anyYes'] === 'no') {
                problem('consistency', 'history.anyYes', `"Did you answer yes" is "no", but ${which} answered "yes".`);
            }
            require('history.comments', `Health history comments: required for the "yes" answers (${which}).`);
        }
        const anySectionOneYes = yesItems.length ||
            ['history.surgery', 'history.medications', 'history.otherConditions', 'history.anyYes',
             'history.q13insulin', 'driver.priorCertDenied'].some((n) => ANSWERED_YES.includes(v[n]));
        if (anySectionOneYes) {
            require('review.comments',
                    'Health history review: comment on the driver\'s "yes" and "not sure" answers.');
        }
    }

    function checkExamination(v, problem, require) {
        if (St.needsSecondReading(v)) {
            const first = `${v['bp.systolic']}/${v['bp.diastolic']}`;
            for (const name of ['bp.secondSystolic', 'bp.secondDiastolic']) {
                require(name, `${label(name)}: required because the first reading (${first}) is ` +
                              `${R.bloodPressure.confirmSystolic}/${R.bloodPressure.confirmDiastolic} or higher; ` +
                              `the second reading stages the examination (${R.bloodPressure.readingPolicy}).`);
            }
        }

        const acuity = (kind) => ['right', 'left', 'both'].map((eye) => `vision.${kind}.${eye}`);
        const setState = (kind) => {
            const count = acuity(kind).filter((n) => filled(v[n])).length;
            return count === 0 ? 'empty' : count === 3 ? 'complete' : 'partial';
        };
        const uncorrected = setState('uncorrected');
        const corrected = setState('corrected');
        if (uncorrected === 'empty' && corrected === 'empty') {
            problem('required', 'vision.uncorrected.right',
                    'Vision: record acuity for the right eye, left eye and both eyes, uncorrected or corrected.');
        }
        for (const [kind, state] of [['uncorrected', uncorrected], ['corrected', corrected]]) {
            if (state === 'partial') {
                for (const name of acuity(kind).filter((n) => !filled(v[n]))) {
                    problem('required', name, `Vision, ${kind}: ${label(name)} missing from the set.`);
                }
            }
        }

        const used = ['right', 'left', 'neither'].filter((ear) => v[`hearing.aidUsed.${ear}`] === true);
        if (used.length === 0) {
            problem('required', 'hearing.aidUsed.right', 'Hearing aid used for test: check right, left or neither.');
        } else if (used.includes('neither') && used.length > 1) {
            problem('consistency', 'hearing.aidUsed.neither',
                    'Hearing aid used for test: "neither" is checked together with an ear.');
        }
        for (const ear of ['right', 'left']) {
            const whisper = filled(v[`hearing.whisper.${ear}`]);
            const audio = ['500', '1000', '2000'].map((hz) => `hearing.audio.${ear}${hz}`);
            const audioCount = audio.filter((n) => filled(v[n])).length;
            if (!whisper && audioCount === 0) {
                problem('required', `hearing.whisper.${ear}`,
                        `Hearing, ${ear} ear: record the whisper test or the audiometric test.`);
            } else if (audioCount > 0 && audioCount < 3) {
                for (const name of audio.filter((n) => !filled(v[n]))) {
                    problem('required', name, `Hearing: ${label(name)} missing from the audiometric test.`);
                }
            }
        }

        const abnormal = S.bodySystems.filter((s) => v[s.name] === 'abnormal');
        if (abnormal.length) {
            const comments = v['physical.comments'] || '';
            if (!filled(comments)) {
                problem('required', 'physical.comments', 'Physical examination: discuss each abnormal finding ' +
                        `(${abnormal.map((s) => `${s.num}. ${s.label}`).join('; ')}).`);
            } else {
                for (const s of abnormal) {
                    if (!new RegExp(`(^|[^0-9])${s.num}([^0-9]|$)`).test(comments)) {
                        problem('required', 'physical.comments',
                                `Physical examination: no comment numbered ${s.num} for the abnormal finding ` +
                                `"${s.label}".`);
                    }
                }
            }
        }
    }

    function checkDetermination(v, problem, require) {
        const federal = v['federal.outcome'];
        const state = v['state.outcome'];
        if (!federal && !state) {
            problem('required', 'federal.outcome',
                    'Determination: choose one outcome in Medical Examiner Determination (Federal) or (State).');
        } else if (federal && state) {
            problem('consistency', 'state.outcome', 'Determination: complete only one of Medical Examiner ' +
                    'Determination (Federal) and (State); clear the other.');
        }
        for (const prefix of ['federal', 'state']) {
            const outcome = v[`${prefix}.outcome`];
            const reasons = {'not-meet': 'notMeetReason', 'meet-monitoring': 'monitoringReason',
                             'pending': 'pendingReason', 'incomplete': 'incompleteReason'};
            if (outcome in reasons) {
                require(`${prefix}.${reasons[outcome]}`);
            }
            if (outcome === 'meet-monitoring') {
                require(`${prefix}.period`, 'Driver qualified for: choose a period.');
                if (v[`${prefix}.period`] === 'other') {
                    require(`${prefix}.periodOther`);
                }
            }
            if (outcome === 'pending') {
                require(`${prefix}.followUpDate`);
            }
            if (outcome === 'not-meet') {
                const ticked = S.fields.filter((f) => f.name.startsWith(`${prefix}.q.`) && filled(v[f.name]));
                if (ticked.length) {
                    problem('qualifier', ticked[0].name, 'Qualifiers: a driver who does not meet the standards ' +
                            'gets no certificate; clear the "Only when" entries.');
                }
            }
            const kinds = Object.keys(R.exemptions).filter((key) => v[`${prefix}.q.exemption.${key}`] === true);
            if (v[`${prefix}.q.waiver`] === true) {
                require(`${prefix}.q.waiverType`, 'Type of waiver/exemption: required when the waiver box is checked.');
                if (!kinds.length) {
                    problem('required', `${prefix}.q.exemption.hearing`, 'Kind of waiver/exemption: check what ' +
                            'the exemption is for, so that the checks can apply it.');
                }
            } else if (kinds.length) {
                problem('consistency', `${prefix}.q.waiver`, 'Kind of waiver/exemption is checked but "Accompanied ' +
                        'by a waiver/exemption" is not.');
            }
            if (outcome && ['meet-2yr', 'meet', 'meet-monitoring'].includes(outcome)) {
                if (St.lensesNeeded(v) && v[`${prefix}.q.lenses`] !== true) {
                    problem('qualifier', `${prefix}.q.lenses`, 'Qualifier "Wearing corrective lenses": required, ' +
                            'the driver meets the vision standard only with correction.');
                }
                if (St.hearingAidNeeded(v) && v[`${prefix}.q.hearingAid`] !== true) {
                    problem('qualifier', `${prefix}.q.hearingAid`, 'Qualifier "Wearing hearing aid": required, ' +
                            'a hearing aid is required to meet the standard.');
                }
            }
            const amend = ['amendReason', 'amendSignature', 'amendDate'].map((k) => `${prefix}.${k}`);
            if (amend.some((n) => filled(v[n]))) {
                amend.forEach((n) => require(n, `Amendment: ${label(n)} required.`));
            }
        }
        if (v['examiner.credential'] === 'other') {
            require('examiner.credentialOther');
        }
        if (federal || state) {
            require('certificate.examinerSignature');
            require('certificate.dateSigned');
        }
        if (St.qualifies(v)) {
            require('certificate.expirationDate',
                    "Medical Examiner's Certificate Expiration Date: required when the driver meets the standards.");
        }
    }

    // The function that adds a note to the list notes.
    const noteInto = (notes) => (id, field, rule, conflict, message) =>
        notes.push({id, field, section: S.field(field).section, rule, level: conflict ? 'conflict' : 'note',
                    message: `${message} (${rule})`});

    // The notes of check(v) alone: the findings measured against the standards.
    function notes(v) {
        const found = [];
        checkStandards(v, noteInto(found));
        return found;
    }

    function checkStandards(v, note) {
        const qualifies = St.qualifies(v);
        const months = St.periodMonths(v);
        const exam = St.parseDate(v['exam.date']);
        const tooLong = (max) => qualifies && (months == null || months > max);
        // A standard that a limited exemption or an exemption lifts is still
        // noted, never as a conflict, and the note says why.
        const lifted = (standard) => St.liftedBy(v, standard);
        const judged = (standard, conflict) => conflict && !lifted(standard);
        const unless = (standard) => {
            const by = lifted(standard);
            return by ? `; the standard does not apply to ${by.who}${by.rule ? ` (${by.rule})` : ''}` : '';
        };

        checkVision(v, note, qualifies, months, judged, unless);
        checkHearing(v, note, qualifies, judged, unless);

        // Blood pressure, advisory staging; a certificate that follows an
        // earlier staged reading is judged by the follow-on rules instead.
        const reading = St.bpReading(v);
        const stage = reading ? St.bpStageOf(reading.systolic, reading.diastolic) : 0;
        const followOn = St.bpFollowOn(v);
        const br = R.bloodPressure.rule;
        const guidance = `${br}, ${R.bloodPressure.guidance}`;
        const bpQualifies = qualifies && !lifted('bloodPressure');
        const bpUnless = unless('bloodPressure');
        if (followOn) {
            checkBpFollowOn(v, note, followOn, bpQualifies, months, guidance, bpUnless);
        } else if (stage > 0) {
            const limits = R.bloodPressure.stages.find((s) => s.stage === stage);
            const text = readingText(reading);
            if (limits.maxMonths === 0) {
                note('bp.stage3', 'bp.systolic', br, bpQualifies,
                     `Blood pressure ${text} is Stage 3 (${limits.systolic}/${limits.diastolic} or higher): does not ` +
                     `meet the standard until reduced to 140/90 or less; then 6-month certificates${bpUnless}`);
            } else {
                const over = bpQualifies && (months == null || months > limits.maxMonths);
                const limit = limits.maxMonths === 12 ? '1 year' : `a one-time ${limits.maxMonths}-month certificate`;
                note(`bp.stage${stage}`, 'bp.systolic', br, over,
                     `Blood pressure ${text} is Stage ${stage}: certify for ${limit} at most${bpUnless}`);
            }
        }
        if (reading && reading.second && reading.first) {
            const firstStage = St.bpStageOf(reading.first.systolic, reading.first.diastolic);
            if (firstStage !== stage) {
                const name = (n) => (n === 0 ? 'below Stage 1' : `Stage ${n}`);
                note('bp.readings', 'bp.secondSystolic', R.bloodPressure.readingPolicy, false,
                     `Blood pressure: the first reading ${reading.first.systolic}/${reading.first.diastolic} is ` +
                     `${name(firstStage)}, the second ${reading.systolic}/${reading.diastolic} is ${name(stage)}; ` +
                     'both are kept, and the second reading stages the examination');
            }
        }

        if (v['bp.treated'] === 'yes') {
            const max = R.bloodPressure.treatedMaxMonths;
            note('bp.treated', 'bp.treated', guidance, bpQualifies && (months == null || months > max),
                 `Blood pressure: hypertension on treatment; certify for ${max} months at most${bpUnless}`);
        }

        checkHistoryPrompts(v, note, qualifies, months, judged);

        // Insulin-treated diabetes.
        if (v['history.q13insulin'] === 'yes') {
            checkInsulin(v, note, qualifies && !lifted('insulin'), months, unless('insulin'));
        }

        checkExemptions(v, note, qualifies, tooLong);

        // Certification period and expiration date.
        const outcome = St.outcome(v);
        if (qualifies && months != null && months > R.period.maxMonths) {
            note('period.max', `${outcome.section}.periodOther`, R.period.rule, true,
                 `Certificate period: ${months} months is longer than ${R.period.maxMonths} months`);
        }
        if (qualifies && outcome.value === 'meet') {
            note('period.state', 'certificate.expirationDate', R.period.statePolicy, false,
                 'State determination: "meets standards with State variances" names no period; the period is ' +
                 `read from the expiration date (${months == null ? 'not yet given' : `${months} months`}), ` +
                 `within the ${R.period.maxMonths} months of ${R.period.rule} and any limit the State sets`);
        }
        if (qualifies && outcome.section === 'federal') {
            const limited = [['q.intracity', R.period.intracityRule, R.period.intracityMaxMonths,
                              R.limited.intracity.who],
                             ['q.rule391_64', R.period.grandfatheredRule, R.period.grandfatheredMaxMonths,
                              R.limited.rule391_64.who]];
            for (const [key, rule, max, who] of limited) {
                if (v[`federal.${key}`] === true && (months == null || months > max)) {
                    note(`period.${key}`, `federal.${key}`, rule, true,
                         `Certificate period: ${who} are certified for ${max} months at most`);
                }
            }
        }
        const expiration = St.parseDate(v['certificate.expirationDate']);
        if (qualifies && exam && expiration) {
            const longest = St.addMonths(exam, R.period.maxMonths);
            if (St.compareDates(expiration, exam) <= 0) {
                note('expiration.order', 'certificate.expirationDate', R.period.rule, true,
                     'Expiration date: it is not after the date of examination');
            } else if (St.compareDates(expiration, longest) > 0) {
                note('period.max', 'certificate.expirationDate', R.period.rule, true,
                     `Expiration date: more than ${R.period.maxMonths} months after the date of examination`);
            } else if (months != null && outcome.value !== 'meet') {
                // After Stage 2 the year counts from the original examination.
                const from = St.periodStart(v);
                const expected = St.expirationFor(from, months);
                if (expected !== v['certificate.expirationDate']) {
                    note('expiration.mismatch', 'certificate.expirationDate', R.period.rule, true,
                         `Expiration date ${St.formatUs(v['certificate.expirationDate'])} does not follow from ` +
                         `the date of ${from === v['exam.date'] ? 'examination' : 'the original examination'} ` +
                         `and the chosen period of ${months} months (${St.formatUs(expected)} expected)`);
                }
            }
        }

        // Determination pending: a follow-up date after the exam, within 45 days.
        for (const prefix of ['federal', 'state']) {
            const followUp = St.parseDate(v[`${prefix}.followUpDate`]);
            if (v[`${prefix}.outcome`] !== 'pending' || !exam || !followUp) {
                continue;
            }
            if (St.compareDates(followUp, exam) <= 0) {
                note('pending.before', `${prefix}.followUpDate`, R.pending.rule, true,
                     'Determination pending: the follow-up date is not after the date of examination');
            } else if (St.compareDates(followUp, St.addDays(exam, R.pending.maxDays)) > 0) {
                note('pending.days', `${prefix}.followUpDate`, R.pending.rule, true,
                     `Determination pending: the follow-up date is more than ${R.pending.maxDays} days after ` +
                     'the examination');
            }
        }

        // The driver's signature under the health history, near the exam.
        const signature = St.parseDate(v['driver.signatureDate']);
        const days = R.dates.driverSignatureMaxDaysBefore;
        if (exam && signature && St.compareDates(signature, St.addDays(exam, -days)) < 0) {
            note('dates.driverSignature', 'driver.signatureDate', R.dates.policy, false,
                 `Driver's signature: dated ${St.formatUs(v['driver.signatureDate'])}, more than ${days} days ` +
                 'before the examination; have the driver review the health history and sign it again');
        }

        // Age.
        const age = St.ageOn(v['driver.dateOfBirth'], v['exam.date']);
        if (age != null && age < R.age.minYears) {
            note('age', 'driver.dateOfBirth', R.age.rule, false,
                 `Age ${age}: drivers under ${R.age.minYears} may drive only in intrastate commerce${unless('age')}`);
        }
    }

    // Vision, 391.41(b)(10); the alternative standard of 391.44 for a worse
    // eye that fails while the better eye meets, and for monocular vision.
    function checkVision(v, note, qualifies, months, judged, unless) {
        const vr = R.vision.rule;
        const grandfathered = St.qualifierSection(v) === 'federal' && v['federal.q.rule391_64'] === true;
        const alternative = St.alternativeVision(v);
        // 391.44 is offered only where the standard applies at all.
        const offered = alternative.available && !St.liftedBy(v, 'vision');
        const unmet = offered || St.liftedBy(v, 'vision') ? '' :
            `; the alternative vision standard (${R.vision.alternativeRule}) does not apply either: it needs ` +
            `the better eye to meet 20/${R.vision.worstAcuityDenominator} and ${R.vision.minFieldDegrees} degrees ` +
            'and the colours to be recognised';
        const suffix = `${unmet}${unless('vision')}`;
        const failing = judged('vision', qualifies && !alternative.available);
        for (const eye of ['right', 'left', 'both']) {
            const best = St.bestAcuity(v, eye);
            if (best != null && best.denominator > R.vision.worstAcuityDenominator) {
                const what = eye === 'both' ? 'both eyes' : `the ${eye} eye`;
                note(`vision.acuity.${eye}`, `vision.corrected.${eye}`, vr, failing,
                     `Vision: best acuity of ${what} is ${best.text}, worse than ` +
                     `20/${R.vision.worstAcuityDenominator}${suffix}`);
            }
        }
        for (const eye of ['right', 'left']) {
            const field = St.number(v[`vision.field.${eye}`]);
            if (field != null && field < R.vision.minFieldDegrees) {
                note(`vision.field.${eye}`, `vision.field.${eye}`, vr, failing,
                     `Vision: horizontal field of the ${eye} eye is ${field} degrees, below ` +
                     `${R.vision.minFieldDegrees} degrees${suffix}`);
            }
        }
        const eyes = ['right', 'left'].map((eye) => St.eyeStandard(v, eye));
        const bothMeet = eyes.every((e) => e.acuity === true && e.field === true);
        if (v['vision.monocular'] === 'yes') {
            note('vision.monocular', 'vision.monocular', vr, failing,
                 bothMeet ? 'Vision: "Monocular vision" is Yes, yet each eye is recorded at ' +
                            `20/${R.vision.worstAcuityDenominator} or better with ${R.vision.minFieldDegrees} ` +
                            `degrees or more; check the findings${unless('vision')}` :
                     'Vision: monocular vision does not meet the standard, which asks ' +
                     `20/${R.vision.worstAcuityDenominator} and ${R.vision.minFieldDegrees} degrees in each ` +
                     `eye${suffix}`);
        } else {
            const blind = ['right', 'left'].filter((eye) => St.bestAcuity(v, eye)?.code === R.vision.blindEye);
            if (blind.length) {
                note('vision.monocular', 'vision.monocular', vr, false,
                     `Vision: the ${blind.join(' and ')} eye has no light perception (${R.vision.blindEye}), which ` +
                     'is monocular vision; answer "Monocular vision" Yes');
            }
        }
        if (offered) {
            const ar = R.vision.alternativeRule;
            const max = R.vision.alternativeMaxMonths;
            note('vision.alternative', 'vision.corrected.right', R.vision.alternativePeriodRule,
                 qualifies && (months == null || months > max),
                 `Vision: the driver ${v['vision.monocular'] === 'yes' ? 'has monocular vision' :
                     'does not meet the standard with the worse eye'} and the better eye meets it; the driver may ` +
                 `be certified under the alternative vision standard (${ar}) for ${max} months at most`);
            const report = v['vision.mcsa5871Date'];
            const days = R.vision.alternativeReportDays;
            if (!St.withinDaysBefore(report, v['exam.date'], days)) {
                note('vision.mcsa5871', 'vision.mcsa5871Date', ar, qualifies,
                     `Vision: ${St.parseDate(report) ? `the Vision Evaluation Report (MCSA-5871) signed ` +
                     `${St.formatUs(report)} is not within the ${days} days before the examination` :
                     'no date of the Vision Evaluation Report (MCSA-5871) is recorded'}; the examination must ` +
                     `begin within ${days} days of the eye specialist's signature`);
            }
        }
        if (grandfathered) {
            // 391.64 holds only while the better eye measures 20/40.
            const limit = R.limited.rule391_64.betterEyeDenominator;
            const better = ['right', 'left'].map((eye) => St.bestAcuity(v, eye)).filter(Boolean)
                .sort((a, b) => a.denominator - b.denominator)[0];
            if (better && better.denominator > limit) {
                note('vision.rule391_64', 'federal.q.rule391_64', R.limited.rule391_64.rule, qualifies,
                     `Vision: the better eye measures ${better.text}; a driver qualified by 49 CFR 391.64 must ` +
                     `measure at least 20/${limit} in the better eye`);
            }
        }
        if (v['vision.colorRecognition'] === 'no') {
            note('vision.color', 'vision.colorRecognition', vr, judged('vision', qualifies),
                 'Vision: the driver cannot recognize red, green and amber; the alternative vision standard ' +
                 `does not cure this${unless('vision')}`);
        }
        if (St.lensesNeeded(v)) {
            note('vision.lenses', 'vision.corrected.right', vr, false,
                 'Vision: the standard is met only with corrective lenses; the certificate carries ' +
                 '"Wearing corrective lenses"');
        }
    }

    // Hearing, 391.41(b)(11): the better ear passes either test.
    function checkHearing(v, note, qualifies, judged, unless) {
        const hr = R.hearing.rule;
        const whispers = ['right', 'left'].map((ear) => St.number(v[`hearing.whisper.${ear}`])).filter((x) => x != null);
        const averages = ['right', 'left'].map((ear) => St.hearingAverage(v, ear)).filter((x) => x != null);
        const whisperPass = whispers.length > 0 && Math.max(...whispers) >= R.hearing.minWhisperFeet;
        const audioPass = averages.length > 0 && Math.min(...averages) <= R.hearing.maxAverageLossDb;
        if ((whispers.length || averages.length) && !whisperPass && !audioPass) {
            const parts = [];
            if (whispers.length) {
                parts.push(`forced whisper first heard at ${Math.max(...whispers)} feet in the better ear ` +
                           `(${R.hearing.minWhisperFeet} feet needed)`);
            }
            if (averages.length) {
                parts.push(`average loss ${St.formatAverage(Math.min(...averages))} dB in the better ear ` +
                           `(${R.hearing.maxAverageLossDb} dB or less needed)`);
            }
            note('hearing.standard', whispers.length ? 'hearing.whisper.right' : 'hearing.audio.right500', hr,
                 judged('hearing', qualifies), `Hearing: ${parts.join('; ')}${unless('hearing')}`);
        }
        if (St.hearingAidNeeded(v)) {
            note('hearing.aid', 'hearing.aidRequired.right', hr, false,
                 'Hearing: a hearing aid is required to meet the standard; the certificate carries ' +
                 '"Wearing hearing aid"');
        } else if (qualifies && v[`${St.qualifierSection(v)}.q.hearingAid`] !== true) {
            const used = ['right', 'left'].filter((ear) => v[`hearing.aidUsed.${ear}`] === true);
            if (used.length) {
                note('hearing.aidNotOnCertificate', `${St.qualifierSection(v)}.q.hearingAid`, hr, false,
                     `Hearing: a hearing aid was used for the test (${used.join(' and ')} ear), but the certificate ` +
                     'does not carry "Wearing hearing aid"; if the driver meets the standard only with the aid, ' +
                     'check it');
            }
        }
    }

    // Health history answers that call for the examiner's attention.
    function checkHistoryPrompts(v, note, qualifies, months, judged) {
        const seizures = S.healthQuestions.find((q) => q.num === R.seizures.question);
        const highBp = S.healthQuestions.find((q) => q.num === R.bloodPressure.historyQuestion);
        if (v[seizures.name] === 'yes') {
            const exempt = St.exemptions(v).includes('seizure');
            note('history.seizures', seizures.name, R.seizures.rule, false,
                 `Health history: "${seizures.label}" answered yes; review the history: a driver with epilepsy or ` +
                 'another condition likely to cause loss of consciousness does not meet the standard' +
                 (exempt ? '; the driver holds a seizure exemption' : ' without a seizure exemption'));
        }
        if (v['history.q13insulin'] === 'not-sure') {
            note('history.insulinUnsure', 'history.q13insulin', R.insulin.rule, judged('insulin', qualifies),
                 'Health history: "Insulin used" answered "not sure"; find out: a driver treated with insulin needs ' +
                 `the ITDM Assessment Form (MCSA-5870) and is certified for ${R.insulin.maxMonths} months at most`);
        }
        if (v[highBp.name] === 'yes' && !v['bp.treated']) {
            const max = R.bloodPressure.treatedMaxMonths;
            note('history.bpTreatment', 'bp.treated', `${R.bloodPressure.rule}, ${R.bloodPressure.guidance}`,
                 judged('bloodPressure', qualifies && (months == null || months > max)),
                 `Health history: "${highBp.label}" answered yes, and "On treatment for high blood pressure" has ` +
                 `no answer; a driver on treatment is certified for ${max} months at most`);
        }
    }

    // The kinds of waiver/exemption recorded: those FMCSA no longer issues,
    // and the seizure exemption's yearly examination.
    function checkExemptions(v, note, qualifies, tooLong) {
        for (const key of St.exemptions(v)) {
            const kind = R.exemptions[key];
            if (kind.endedOn) {
                note(`exemption.${key}`, `${St.qualifierSection(v)}.q.exemption.${key}`, kind.rule, qualifies,
                     `Waiver/exemption: FMCSA no longer issues ${key} exemptions; since ` +
                     `${St.formatUs(kind.endedOn)} such a driver is certified under ${kind.instead}`);
            }
        }
        if (St.exemptions(v).includes('seizure')) {
            const seizure = R.exemptions.seizure;
            note('exemption.seizure', `${St.qualifierSection(v)}.q.exemption.seizure`, seizure.rule,
                 tooLong(seizure.maxMonths), 'Seizure exemption: the driver is examined every year; certify for ' +
                 `${seizure.maxMonths} months at most`);
        }
    }

    // A reading as the notes show it: the second reading names the first too.
    const readingText = (reading) => `${reading.systolic}/${reading.diastolic}` +
        (!reading.second ? '' : reading.first ? ` (second reading; first ${reading.first.systolic}/` +
                                                `${reading.first.diastolic})` : ' (second reading)');

    function checkBpFollowOn(v, note, followOn, qualifies, months, rule, unless) {
        const B = R.bloodPressure;
        const text = readingText(followOn.reading);
        const limit = `${B.controlledSystolic}/${B.controlledDiastolic}`;
        const state = followOn.controlled ? `${limit} or less` : `above ${limit}`;
        const after = {1: followOn.oneTimeUsed ? 'after the one-time 3-month certificate for Stage 1' :
                          'at recertification after Stage 1',
                       2: 'after the one-time certificate for Stage 2', 3: 'after Stage 3'}[followOn.previousStage];
        const lead = `Blood pressure ${text} is ${state} ${after}`;
        const id = `bp.followOn${followOn.previousStage}`;
        if (followOn.maxMonths === 0) {
            note(id, 'previous.bpStage', rule, qualifies,
                 `${lead}: does not meet the standard until reduced to ${limit} or less${unless}`);
            return;
        }
        const over = qualifies && (months == null || months > followOn.maxMonths);
        const span = followOn.maxMonths === 12 ? '1 year' : `${followOn.maxMonths} months`;
        if (followOn.previousStage === 2) {
            const from = followOn.from;
            note(id, 'previous.bpStage', rule, over || (qualifies && !St.parseDate(from)),
                 `${lead}: certify for ${span} at most, counted from the original ` +
                 `examination (${St.parseDate(from) ? St.formatUs(from) : 'date not recorded'})${unless}`);
        } else if (followOn.previousStage === 1 && !followOn.controlled) {
            note(id, 'previous.bpStage', rule, over,
                 `${lead}: a one-time ${followOn.maxMonths}-month certificate at most${unless}`);
        } else {
            note(id, 'previous.bpStage', rule, over, `${lead}: certify for ${span} at most${unless}`);
        }
    }

    function checkInsulin(v, note, qualifies, months, unless) {
        const I = R.insulin;
        note('insulin', 'history.q13insulin', I.periodRule, qualifies && (months == null || months > I.maxMonths),
             `Insulin-treated diabetes: certify for ${I.maxMonths} months at most (${I.withoutRecordsMaxMonths} ` +
             `months without ${I.minRecordMonths} months of electronic glucose records)${unless}`);
        const form = v['diabetes.mcsa5870Date'];
        if (!St.withinDaysBefore(form, v['exam.date'], I.formDays)) {
            note('insulin.form', 'diabetes.mcsa5870Date', I.formRule, qualifies,
                 `Insulin-treated diabetes: ${St.parseDate(form) ? `the ITDM Assessment Form (MCSA-5870) signed ` +
                 `${St.formatUs(form)} is not within the ${I.formDays} days before the examination` :
                 'no date of the ITDM Assessment Form (MCSA-5870) is recorded'}; the treating clinician signs it ` +
                 `no more than ${I.formDays} days before the examination`);
        }
        const records = St.number(v['diabetes.glucoseRecordMonths']);
        if (records != null && records < I.minRecordMonths) {
            note('insulin.records', 'diabetes.glucoseRecordMonths', I.recordsRule,
                 qualifies && (months == null || months > I.withoutRecordsMaxMonths),
                 `Insulin-treated diabetes: ${records} months of electronic glucose records, fewer than ` +
                 `${I.minRecordMonths}; certify for ${I.withoutRecordsMaxMonths} months at most`);
        }
    }

    return Object.freeze({check, notes});
})();
