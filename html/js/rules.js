// Kelvarin form page: the standards and limits the decision support applies.
//
// Every number the checks use lives here and nowhere else. Each entry says
// where it comes from, with the confidence it has in our domain reference:
//   [R] read in the regulation text (49 CFR part 391);
//   [S] read in a public secondary source (form copy, FMCSA page, guidance);
//   [K] working knowledge, NOT verified against the current FMCSA PDF: check
//       before release and change here if it differs.
'use strict';

const KelvarinRules = Object.freeze({
    // Printed on every sheet of the packet. [S] OMB control number 2126-0006;
    // the expiry date changes with each printing, so it is kept here.
    forms: Object.freeze({
        report: 'MCSA-5875',
        certificate: 'MCSA-5876',
        ombNumber: '2126-0006',
        ombExpires: '03/31/2025',  // [S] latest printing seen; check fmcsa.dot.gov
    }),

    // 49 CFR 391.41(b)(10) [R]: 20/40 (Snellen) in each eye and both eyes,
    // with or without correction; 70 degrees horizontal field in each eye.
    vision: Object.freeze({
        rule: '49 CFR 391.41(b)(10)',
        worstAcuityDenominator: 40,
        minFieldDegrees: 70,
        // [S] Alternative vision standard: 12 months at most.
        alternativeRule: '49 CFR 391.44',
        alternativeMaxMonths: 12,
    }),

    // 49 CFR 391.41(b)(11) [R]: forced whisper first perceived at 5 feet or
    // more in the better ear, or an average loss of 40 dB or less in the better
    // ear at 500, 1000 and 2000 Hz; with or without a hearing aid.
    hearing: Object.freeze({
        rule: '49 CFR 391.41(b)(11)',
        minWhisperFeet: 5,
        maxAverageLossDb: 40,
    }),

    // Advisory hypertension staging [S] (Appendix A to part 391, 2024 Medical
    // Examiner's Handbook). Guidance, not regulation: the examiner decides.
    // A reading is in a stage when its systolic OR its diastolic value reaches
    // the stage's numbers; the highest stage reached wins. 140/90 exactly is
    // Stage 1. maxMonths 0 means: does not meet the standard.
    bloodPressure: Object.freeze({
        rule: '49 CFR 391.41(b)(6)',
        stages: Object.freeze([
            Object.freeze({stage: 3, systolic: 180, diastolic: 110, maxMonths: 0}),
            Object.freeze({stage: 2, systolic: 160, diastolic: 100, maxMonths: 3}),
            Object.freeze({stage: 1, systolic: 140, diastolic: 90, maxMonths: 12}),
        ]),
        // Our own rule, not the form's [S]: a first reading at or above this
        // needs a confirming second reading, and the second reading stages.
        confirmSystolic: 140,
        confirmDiastolic: 90,
    }),

    // 49 CFR 391.41(b)(3), 391.46 [R]: insulin-treated diabetes, 12 months at
    // most (3 months without 3 months of electronic glucose records).
    insulin: Object.freeze({
        rule: '49 CFR 391.46',
        maxMonths: 12,
    }),

    // 49 CFR 391.45 [R]: certification periods.
    period: Object.freeze({
        rule: '49 CFR 391.45(b)',
        maxMonths: 24,
        intracityRule: '49 CFR 391.45(c)',  // 391.62 drivers: 12 months
        intracityMaxMonths: 12,
        grandfatheredRule: '49 CFR 391.45(d)',  // 391.64 drivers: 12 months
        grandfatheredMaxMonths: 12,
        // The months each choice on the form stands for.
        choices: Object.freeze({'3-months': 3, '6-months': 6, '1-year': 12}),
        twoYearMonths: 24,
        // [K] The final valid day is not fixed in the text we read: 'same-date'
        // means exam 2025-03-14 + 1 year expires 2026-03-14; 'day-before'
        // would give 2026-03-13.
        expirationConvention: 'same-date',
    }),

    // 49 CFR 391.43(g)(4) [R]: determination pending, 45 days to finish.
    pending: Object.freeze({
        rule: '49 CFR 391.43(g)(4)',
        maxDays: 45,
    }),

    // 49 CFR 391.11(b)(1) [R]: 21 years for interstate driving (a note only).
    age: Object.freeze({
        rule: '49 CFR 391.11(b)(1)',
        minYears: 21,
    }),

    // 49 CFR 391.43(g)(2)-(3) [R]: from this date the results of CLP/CDL
    // drivers reach the State electronically; a paper certificate is optional.
    certificate: Object.freeze({
        rule: '49 CFR 391.43(g)',
        electronicForCdlFrom: '2025-06-23',
    }),

    // 49 CFR 391.43(b)(1)/(f) [R]: the report must be complete.
    completeness: Object.freeze({
        rule: '49 CFR 391.43(f)',
        registryDigits: 10,  // [S] National Registry numbers have 10 digits
    }),
});
