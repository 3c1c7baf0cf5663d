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
    // The forms' numbers and their OMB approval, printed on both forms (the
    // one place they are kept; official.js builds the printed lines). [S] OMB
    // control number 2126-0006. The expiration date changes with each
    // renewal: 03/31/2028 since the non-substantive change of 09/22/2025 (OMB
    // ICR 202507-2126-009), which updated only the dates printed on the
    // forms. Check fmcsa.dot.gov and change it here when FMCSA posts new ones.
    forms: Object.freeze({
        report: 'MCSA-5875',
        certificate: 'MCSA-5876',
        ombNumber: '2126-0006',
        ombExpires: '03/31/2028',
    }),

    // 49 CFR 391.41(b)(10) [R]: 20/40 (Snellen) in each eye and both eyes,
    // with or without correction; 70 degrees horizontal field in each eye.
    vision: Object.freeze({
        rule: '49 CFR 391.41(b)(10)',
        worstAcuityDenominator: 40,
        minFieldDegrees: 70,
        // [S] Alternative vision standard (87 FR 3390, in force 2022-03-22):
        // for a driver whose worse eye fails the acuity or the field standard
        // while the better eye meets both (20/40 with or without correction,
        // 70 degrees); colour recognition is still required. The eye
        // specialist signs the Vision Evaluation Report (MCSA-5871) and the
        // examination begins within 45 days of that signature; the
        // certificate runs 12 months at most.
        alternativeRule: '49 CFR 391.44',
        alternativeReportDays: 45,
        // 49 CFR 391.45(f) [R]: a driver certified under 391.44 is examined
        // and certified again within 12 months.
        alternativePeriodRule: '49 CFR 391.45(f)',
        alternativeMaxMonths: 12,
        // An eye that cannot read the chart. [S] The MCSA-5875 instructions
        // ask for Snellen-comparable values when another test is used; [K]
        // these are the clinical notations for such an eye, each worse than
        // any Snellen value, so such an eye fails 20/40. Typed in any case.
        lowVision: Object.freeze({
            CF: 'counts fingers',
            HM: 'hand motion',
            LP: 'light perception',
            NLP: 'no light perception',
        }),
        // [R] 391.41(b)(10) asks 20/40 and 70 degrees in EACH eye, so
        // "Monocular vision: Yes" does not meet it; only the alternative
        // standard (391.44) can qualify such a driver. [K] An eye with no
        // light perception is a blind eye: monocular vision.
        blindEye: 'NLP',
    }),

    // 49 CFR 391.41(b)(11) [R]: forced whisper first perceived at 5 feet or
    // more in the better ear, or an average loss of 40 dB or less in the better
    // ear at 500, 1000 and 2000 Hz; with or without a hearing aid.
    hearing: Object.freeze({
        rule: '49 CFR 391.41(b)(11)',
        minWhisperFeet: 5,
        maxAverageLossDb: 40,
        // [S] FMCSA Medical Examiner Handbook, hearing test instructions: an
        // audiometer calibrated to ISO (389) reads higher than the ANSI
        // Z24.5-1951 calibration of the standard; subtract these from each ISO
        // reading before averaging.
        isoToAnsiDb: Object.freeze({500: 14, 1000: 10, 2000: 8.5}),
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
        // Both readings are kept and shown; when they fall in different
        // stages a note names the one used, as our policy, not FMCSA's.
        confirmSystolic: 140,
        confirmDiastolic: 90,
        readingPolicy: 'Kelvarin policy',
        // [S] FMCSA guidance (hypertension FAQ, 2014; Appendix A to part 391):
        // a driver with hypertension on treatment is certified for 1 year at
        // most, whatever today's reading.
        guidance: 'FMCSA hypertension guidance',
        treatedMaxMonths: 12,
        // Health history item 7, "High blood pressure": a "yes" with no
        // answer to "On treatment" leaves the 1-year limit unknown.
        historyQuestion: 7,
        // [S] The same guidance, for the certificates that follow a staged
        // reading. "Controlled" is at or below 140/90 (140/90 itself is Stage 1
        // by the stages above but controlled here):
        //   Stage 1 before: controlled gives 1 year; above 140/90 a one-time
        //     3-month certificate;
        //   Stage 2 before (the one-time 3-month certificate): controlled gives
        //     1 year counted from the original examination; not controlled
        //     does not meet the standard;
        //   Stage 3 before (and every later 6-month recertification):
        //     controlled gives 6 months from this examination; not controlled
        //     does not meet the standard.
        controlledSystolic: 140,
        controlledDiastolic: 90,
        stage1ControlledMonths: 12,
        stage1AboveMonths: 3,
        stage2ControlledMonths: 12,
        stage3ControlledMonths: 6,
    }),

    // 49 CFR 391.41(b)(3), 391.46 [R]: insulin-treated diabetes. The
    // examination follows within 45 days of the treating clinician's
    // signature on the ITDM Assessment Form (MCSA-5870), 391.46(c); the
    // certificate runs 12 months at most, 391.45(e); 3 months at most when
    // the clinician did not have at least the preceding 3 months of
    // electronic blood glucose records, 391.46(c)(2)(iv).
    insulin: Object.freeze({
        rule: '49 CFR 391.46',
        periodRule: '49 CFR 391.45(e)',
        maxMonths: 12,
        formRule: '49 CFR 391.46(c)',
        formDays: 45,
        recordsRule: '49 CFR 391.46(c)(2)(iv)',
        minRecordMonths: 3,
        withoutRecordsMaxMonths: 3,
    }),

    // Waivers and exemptions FMCSA grants a driver who does not meet a
    // standard (49 CFR 391.41(a)(3)(ii) [R]); the examiner records the kind
    // (the form asks to specify it) and the checks apply its effect:
    //   hearing   [R] exempts from 391.41(b)(11): a failed hearing test is no
    //             conflict;
    //   seizure   [S] exempts from 391.41(b)(8); the conditions of the grant
    //             (Federal Register notices "Exemption Applications; Epilepsy
    //             and Seizure Disorders", e.g. 90 FR 13980, 2025) include an
    //             annual examination by a certified medical examiner: 12
    //             months at most;
    //   vision    no longer issued [S]: the alternative vision standard
    //             (391.44, 87 FR 3390) replaced the vision exemption program
    //             on 2022-03-22;
    //   diabetes  no longer issued [S]: the insulin-treated diabetes
    //             standard (391.46, 83 FR 47486) replaced the diabetes
    //             exemption program on 2018-11-19.
    exemptions: Object.freeze({
        hearing: Object.freeze({label: 'Hearing', rule: '49 CFR 391.41(b)(11)'}),
        seizure: Object.freeze({label: 'Seizure', rule: '49 CFR 391.41(b)(8), FMCSA seizure exemption terms',
                                maxMonths: 12}),
        vision: Object.freeze({label: 'Vision (no longer issued)', endedOn: '2022-03-22', rule: '49 CFR 391.44',
                               instead: 'the alternative vision standard (49 CFR 391.44) with the Vision ' +
                                        'Evaluation Report (MCSA-5871)'}),
        diabetes: Object.freeze({label: 'Diabetes (no longer issued)', endedOn: '2018-11-19', rule: '49 CFR 391.46',
                                 instead: 'the insulin-treated diabetes standard (49 CFR 391.46) with the ITDM ' +
                                          'Assessment Form (MCSA-5870)'}),
        other: Object.freeze({label: 'Other'}),
    }),

    // The limited exemptions of part 391 subpart G [R], each a box of the
    // Federal determination, and the standards they lift (their notes stay,
    // never as conflicts):
    //   391.62  "391.11(b)(1) and 391.41(b)(1) through (b)(11) do not apply"
    //           to the exempt intracity zone drivers it describes: the age,
    //           insulin, blood-pressure, vision and hearing checks;
    //   391.64  "391.41(b)(10) does not apply" to the participants of the
    //           1996 vision waiver study, provided the better eye still
    //           measures 20/40 (391.64(b)(1)(ii)).
    limited: Object.freeze({
        intracity: Object.freeze({rule: '49 CFR 391.62', who: 'exempt intracity zone drivers',
                                  lifts: Object.freeze(['age', 'insulin', 'bloodPressure', 'vision', 'hearing'])}),
        rule391_64: Object.freeze({rule: '49 CFR 391.64(b)', who: 'drivers qualified by 49 CFR 391.64',
                                   lifts: Object.freeze(['vision']), betterEyeDenominator: 40}),
    }),

    // 49 CFR 391.41(b)(8) [R]: epilepsy or a condition likely to cause loss
    // of consciousness. A "yes" in the health history is for the examiner
    // to review (a note, not a conflict: history alone may be no bar).
    seizures: Object.freeze({
        rule: '49 CFR 391.41(b)(8)',
        question: 2,  // health history item 2, "Seizures/epilepsy"
    }),

    // 49 CFR 391.45 [R], as amended through 89 FR 90623 (2024): (b) 24
    // months; (c) 391.62 drivers 12 months; (d) reserved since the 2022
    // vision rule; (e) insulin 12 months; (f) 391.44 drivers 12 months. A
    // 391.64 driver is examined every year by 391.64(b)(1) itself.
    period: Object.freeze({
        rule: '49 CFR 391.45(b)',
        maxMonths: 24,
        intracityRule: '49 CFR 391.45(c)',  // 391.62 drivers: 12 months
        intracityMaxMonths: 12,
        grandfatheredRule: '49 CFR 391.64(b)(1)',  // 391.64 drivers: every year
        grandfatheredMaxMonths: 12,
        // Our own policy: a State "meets standards" determination names no
        // period (State variances may set their own), so its period is read
        // from the expiration date the examiner gives, never assumed to be
        // 24 months.
        statePolicy: 'Kelvarin policy',
        // The months each choice on the form stands for.
        choices: Object.freeze({'3-months': 3, '6-months': 6, '1-year': 12}),
        twoYearMonths: 24,
        // [K] The final valid day is not fixed in the text we read: 'same-date'
        // means exam 2025-03-14 + 1 year expires 2026-03-14; 'day-before'
        // would give 2026-03-13.
        expirationConvention: 'same-date',
    }),

    // 49 CFR 391.43(g)(4) [R]: determination pending, 45 days to finish; the
    // follow-up date lies after the examination.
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

    // Dates typed into the form. Our own limits, not a rule: a year before
    // 1900 or a date more than 2 years ahead is a typing error (a 2-year
    // certificate from today is the latest date the form needs).
    // The examination's own dates, our checks [K]: the certificate is
    // signed on or after the examination it follows from (391.43(g)-(h)),
    // the examination has taken place (not in the future), and the driver's
    // signature under the health history is dated near the examination:
    // more than 30 days before it, the answers may be out of date.
    dates: Object.freeze({
        minYear: 1900,
        maxYearsAhead: 2,
        driverSignatureMaxDaysBefore: 30,
        policy: 'Kelvarin policy',
    }),

    // 49 CFR 391.43(b)(1)/(f) [R]: the report must be complete.
    completeness: Object.freeze({
        rule: '49 CFR 391.43(f)',
        registryDigits: 10,  // [S] National Registry numbers have 10 digits
    }),
});
