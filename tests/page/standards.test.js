// validateForm(): the standards as decision support, on both sides of each
// threshold. Every case starts from the test data, dated 2025-03-14 (Stage 1
// blood pressure 146/92, corrective lenses, periodic monitoring for 1 year).
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;

    const BASE = {'exam.date': '2025-03-14', 'driver.dateOfBirth': '1980-06-21', 'driver.signatureDate': '2025-03-14',
                  'certificate.dateSigned': '2025-03-14', 'certificate.expirationDate': '2026-03-14'};
    // Blood pressure below Stage 1, for cases about something else.
    const NORMAL_BP = {'bp.systolic': '128', 'bp.diastolic': '82', 'bp.secondSystolic': '', 'bp.secondDiastolic': ''};
    const TWO_YEARS = {...NORMAL_BP, 'federal.outcome': 'meet-2yr', 'federal.monitoringReason': '',
                       'federal.period': '', 'certificate.expirationDate': '2027-03-14'};
    const bp = (s, d) => ({'bp.secondSystolic': String(s), 'bp.secondDiastolic': String(d)});
    // The worse (left) eye fails acuity and field, the better eye meets; the
    // Vision Evaluation Report signed 45 days before the exam.
    const ALT = {'vision.corrected.left': '200', 'vision.corrected.both': '20', 'vision.field.left': '40',
                 'vision.monocular': 'yes', 'vision.mcsa5871Date': '2025-01-28'};
    // The previous examination: a year ago, with its blood pressure stage.
    const previous = (stage, examDate = '2024-03-14') => ({'previous.bpStage': stage, 'previous.examDate': examDate});
    const period = (choice, expiration) => ({'federal.period': choice, 'certificate.expirationDate': expiration});
    const INSULIN = {'history.q13': 'yes', 'history.q13insulin': 'yes', 'diabetes.mcsa5870Date': '2025-01-28',
                     'diabetes.glucoseRecordMonths': '3'};
    const PENDING = {'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.'};
    // Whisper heard at 4 feet at best: fails the hearing standard.
    const HEARING_FAIL = {'hearing.whisper.right': '4', 'hearing.whisper.left': '2'};
    const exemption = (kind) => ({'federal.q.waiver': true, 'federal.q.waiverType': `${kind} exemption`,
                                  [`federal.q.exemption.${kind}`]: true});
    // The State determination, its certificate running 1 year by its date.
    const STATE_MEETS = {'federal.outcome': '', 'federal.monitoringReason': '', 'federal.period': '',
                         'federal.q.lenses': false, 'state.outcome': 'meet', 'state.q.lenses': true};
    // A regulation paragraph, with FMCSA guidance or exemption terms, or our own policy.
    const RULE = /\((49 CFR [0-9.]+(\([a-z0-9]+\))*(, FMCSA [a-z ]+ (guidance|terms))?|Kelvarin policy)\)$/;
    const audio = (ear, a, b, c) => ({[`hearing.audio.${ear}500`]: String(a), [`hearing.audio.${ear}1000`]: String(b),
                                      [`hearing.audio.${ear}2000`]: String(c)});

    // The test data with the change, opened as one record and validated by
    // the page's own functions; called here directly, not through the host's
    // round trips (the record tests cover those), which keeps the table quick.
    function notesFor(change) {
        loadRecord(record({...KelvarinTestData.values(), ...BASE, ...change}));
        validateForm();
        return [...document.querySelectorAll('#validationBody .notes a[data-check]')].map((a) => ({
            check: a.dataset.check, level: a.dataset.level, text: a.textContent,
        }));
    }

    // [case, change, note check id, expected level or null for "not raised"]
    const CASES = [
        ['acuity 20/40 meets', {'vision.corrected.right': '40'}, 'vision.acuity.right', null],
        ['acuity 20/50 in one eye, the other meeting, points to 391.44', {'vision.corrected.right': '50'},
         'vision.acuity.right', 'note'],
        ['acuity 20/50 in one eye, the other meeting', {'vision.corrected.right': '50'}, 'vision.alternative', 'note'],
        ['both eyes 20/50 fails', {'vision.corrected.both': '50'}, 'vision.acuity.both', 'conflict'],
        ['uncorrected 20/40 needs no lenses', {'vision.uncorrected.right': '40', 'vision.uncorrected.left': '40',
                                              'vision.uncorrected.both': '40'}, 'vision.lenses', null],
        ['uncorrected 20/50 needs lenses', {}, 'vision.lenses', 'note'],
        ['failing acuity is only a note when not certified',
         {'vision.corrected.left': '200', 'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Vision.'},
         'vision.acuity.left', 'note'],
        ['field 70 degrees meets', {'vision.field.left': '70'}, 'vision.field.left', null],
        ['field 69 degrees in one eye, the other meeting', {'vision.field.left': '69'}, 'vision.field.left', 'note'],
        ['field 69 degrees in one eye, the other meeting, points to 391.44', {'vision.field.left': '69'},
         'vision.alternative', 'note'],
        // The alternative vision standard, 49 CFR 391.44.
        ['391.44 with 12 months is no conflict', ALT, 'vision.alternative', 'note'],
        ['391.44 with 12 months: the failing eye is no conflict', ALT, 'vision.acuity.left', 'note'],
        ['391.44 with 2 years', {...TWO_YEARS, ...ALT}, 'vision.alternative', 'conflict'],
        ['391.44 with 13 months', {...ALT, 'federal.period': 'other', 'federal.periodOther': '13 months',
                                   'certificate.expirationDate': '2026-04-14'}, 'vision.alternative', 'conflict'],
        ['better eye at 20/40 and 70 degrees allows 391.44',
         {...ALT, 'vision.corrected.right': '40', 'vision.field.right': '70'}, 'vision.alternative', 'note'],
        ['better eye at 20/50 rules out 391.44', {...ALT, 'vision.corrected.right': '50'}, 'vision.alternative', null],
        ['better eye at 20/50: the failing eye conflicts', {...ALT, 'vision.corrected.right': '50'},
         'vision.acuity.left', 'conflict'],
        ['better eye at 69 degrees rules out 391.44', {...ALT, 'vision.field.right': '69'}, 'vision.alternative',
         null],
        ['better eye at 69 degrees: the failing field conflicts', {...ALT, 'vision.field.right': '69'},
         'vision.field.left', 'conflict'],
        ['colour failure rules out 391.44', {...ALT, 'vision.colorRecognition': 'no'}, 'vision.alternative', null],
        ['MCSA-5871 signed 45 days before the exam', ALT, 'vision.mcsa5871', null],
        ['MCSA-5871 signed on the exam date', {...ALT, 'vision.mcsa5871Date': '2025-03-14'}, 'vision.mcsa5871', null],
        ['MCSA-5871 signed 46 days before the exam', {...ALT, 'vision.mcsa5871Date': '2025-01-27'},
         'vision.mcsa5871', 'conflict'],
        ['MCSA-5871 signed after the exam', {...ALT, 'vision.mcsa5871Date': '2025-03-15'}, 'vision.mcsa5871',
         'conflict'],
        ['MCSA-5871 not dated', {...ALT, 'vision.mcsa5871Date': ''}, 'vision.mcsa5871', 'conflict'],
        ['colours recognised', {}, 'vision.color', null],
        ['colours not recognised', {'vision.colorRecognition': 'no'}, 'vision.color', 'conflict'],
        ['whisper 5 feet in the better ear meets', {'hearing.whisper.right': '5', 'hearing.whisper.left': '2'},
         'hearing.standard', null],
        ['whisper 4 feet in the better ear fails', {'hearing.whisper.right': '4', 'hearing.whisper.left': '2'},
         'hearing.standard', 'conflict'],
        ['average 40 dB in the better ear meets',
         {'hearing.whisper.right': '', 'hearing.whisper.left': '', ...audio('right', 40, 40, 40),
          ...audio('left', 60, 60, 60)}, 'hearing.standard', null],
        ['average 40.3 dB in the better ear fails',
         {'hearing.whisper.right': '', 'hearing.whisper.left': '', ...audio('right', 40, 40, 41),
          ...audio('left', 60, 60, 60)}, 'hearing.standard', 'conflict'],
        ['whisper fails but audiometry meets',
         {'hearing.whisper.right': '3', 'hearing.whisper.left': '3', ...audio('right', 30, 30, 30),
          ...audio('left', 30, 30, 30)}, 'hearing.standard', null],
        ['hearing aid required', {'hearing.aidRequired.both': true, 'federal.q.hearingAid': true}, 'hearing.aid',
         'note'],
        ['139/89 is below Stage 1', bp(139, 89), 'bp.stage1', null],
        ['140/89 is Stage 1', bp(140, 89), 'bp.stage1', 'note'],
        ['139/90 is Stage 1', bp(139, 90), 'bp.stage1', 'note'],
        ['159/99 is Stage 1', bp(159, 99), 'bp.stage1', 'note'],
        ['Stage 1 with a 2-year certificate', {...TWO_YEARS, ...bp(150, 95)}, 'bp.stage1', 'conflict'],
        ['Stage 1 with 6 months', {...bp(150, 95), 'federal.period': '6-months',
                                   'certificate.expirationDate': '2025-09-14'}, 'bp.stage1', 'note'],
        ['160/99 is Stage 2 and 1 year is too long', bp(160, 99), 'bp.stage2', 'conflict'],
        ['179/109 is Stage 2', bp(179, 109), 'bp.stage2', 'conflict'],
        ['Stage 2 with 3 months', {...bp(165, 101), 'federal.period': '3-months',
                                   'certificate.expirationDate': '2025-06-14'}, 'bp.stage2', 'note'],
        ['180/100 is Stage 3', bp(180, 100), 'bp.stage3', 'conflict'],
        ['120/110 is Stage 3', bp(120, 110), 'bp.stage3', 'conflict'],
        ['Stage 3 not certified', {...bp(184, 112), 'federal.outcome': 'not-meet', 'federal.notMeetReason': 'BP'},
         'bp.stage3', 'note'],
        // Hypertension on treatment, and the certificates that follow a stage.
        ['treated hypertension with 1 year', {...NORMAL_BP, 'bp.treated': 'yes'}, 'bp.treated', 'note'],
        ['treated hypertension with 13 months',
         {...NORMAL_BP, 'bp.treated': 'yes', 'federal.period': 'other', 'federal.periodOther': '13 months',
          'certificate.expirationDate': '2026-04-14'}, 'bp.treated', 'conflict'],
        ['treated hypertension with 2 years', {...TWO_YEARS, 'bp.treated': 'yes'}, 'bp.treated', 'conflict'],
        ['untreated', {...TWO_YEARS, 'bp.treated': 'no'}, 'bp.treated', null],
        ['after Stage 1, 140/90 gives 1 year', {...previous('stage-1'), ...bp(140, 90)}, 'bp.followOn1', 'note'],
        ['after Stage 1, 140/90 with 2 years', {...TWO_YEARS, ...previous('stage-1'), ...bp(140, 90)},
         'bp.followOn1', 'conflict'],
        ['after Stage 1, 141/90 with 1 year', {...previous('stage-1'), ...bp(141, 90)}, 'bp.followOn1', 'conflict'],
        ['after Stage 1, 140/91 with 1 year', {...previous('stage-1'), ...bp(140, 91)}, 'bp.followOn1', 'conflict'],
        ['after Stage 1, 141/90 with 3 months', {...previous('stage-1'), ...bp(141, 90), ...period('3-months',
                                                 '2025-06-14')}, 'bp.followOn1', 'note'],
        ['after Stage 1, the 3-month certificate is given once',
         {...previous('stage-1', '2024-12-14'), 'previous.expirationDate': '2025-03-14', ...bp(141, 90),
          ...period('3-months', '2025-06-14')}, 'bp.followOn1', 'conflict'],
        ['after Stage 1 and its 3-month certificate, 140/90 gives 1 year',
         {...previous('stage-1', '2024-12-14'), 'previous.expirationDate': '2025-03-14', ...bp(140, 90)},
         'bp.followOn1', 'note'],
        ['after a 1-year certificate for Stage 1, 141/90 may have 3 months',
         {...previous('stage-1', '2024-03-14'), 'previous.expirationDate': '2025-03-14', ...bp(141, 90),
          ...period('3-months', '2025-06-14')}, 'bp.followOn1', 'note'],
        ['after Stage 1, 141/90 replaces the Stage 1 note', {...previous('stage-1'), ...bp(141, 90)}, 'bp.stage1',
         null],
        ['after Stage 1, Stage 2 today is staged as Stage 2', {...previous('stage-1'), ...bp(160, 95)},
         'bp.followOn1', null],
        ['after Stage 2, 140/90 gives 1 year from the original exam',
         {...previous('stage-2', '2024-12-14'), ...bp(140, 90), 'certificate.expirationDate': '2025-12-14'},
         'bp.followOn2', 'note'],
        ['after Stage 2, the expiration counts from the original exam',
         {...previous('stage-2', '2024-12-14'), ...bp(140, 90), 'certificate.expirationDate': '2025-12-14'},
         'expiration.mismatch', null],
        ['after Stage 2, a year from today is too late',
         {...previous('stage-2', '2024-12-14'), ...bp(140, 90)}, 'expiration.mismatch', 'conflict'],
        ['after Stage 2, the original exam date wins over the previous exam',
         {...previous('stage-2', '2025-01-14'), 'previous.originalExamDate': '2024-12-14', ...bp(138, 86),
          'certificate.expirationDate': '2025-12-14'}, 'expiration.mismatch', null],
        ['after Stage 2, 141/90 does not meet', {...previous('stage-2', '2024-12-14'), ...bp(141, 90)},
         'bp.followOn2', 'conflict'],
        ['after Stage 2, 141/90 not certified', {...previous('stage-2', '2024-12-14'), ...bp(141, 90),
                                                 'federal.outcome': 'not-meet', 'federal.notMeetReason': 'BP'},
         'bp.followOn2', 'note'],
        ['after Stage 3, 140/90 with 6 months', {...previous('stage-3'), ...bp(140, 90), ...period('6-months',
                                                 '2025-09-14')}, 'bp.followOn3', 'note'],
        ['after Stage 3, 140/90 with 7 months', {...previous('stage-3'), ...bp(140, 90), 'federal.period': 'other',
                                                 'federal.periodOther': '7 months',
                                                 'certificate.expirationDate': '2025-10-14'}, 'bp.followOn3', 'conflict'],
        ['after Stage 3, 141/90 with 6 months', {...previous('stage-3'), ...bp(141, 90), ...period('6-months',
                                                 '2025-09-14')}, 'bp.followOn3', 'conflict'],
        ['after Stage 1, Stage 3 today is staged as Stage 3', {...previous('stage-1'), ...bp(181, 95)},
         'bp.stage3', 'conflict'],
        ['the second reading stages, not the first', {'bp.systolic': '182', 'bp.diastolic': '112', ...bp(138, 88)},
         'bp.stage3', null],
        ['insulin with 1 year', {'history.q13': 'yes', 'history.q13insulin': 'yes'}, 'insulin', 'note'],
        ['insulin with 2 years', {...TWO_YEARS, 'history.q13': 'yes', 'history.q13insulin': 'yes'}, 'insulin',
         'conflict'],
        // Insulin-treated diabetes, 49 CFR 391.46.
        ['MCSA-5870 signed 45 days before the exam', INSULIN, 'insulin.form', null],
        ['MCSA-5870 signed 46 days before the exam', {...INSULIN, 'diabetes.mcsa5870Date': '2025-01-27'},
         'insulin.form', 'conflict'],
        ['MCSA-5870 signed after the exam', {...INSULIN, 'diabetes.mcsa5870Date': '2025-03-15'}, 'insulin.form',
         'conflict'],
        ['MCSA-5870 not dated', {...INSULIN, 'diabetes.mcsa5870Date': ''}, 'insulin.form', 'conflict'],
        ['3 months of glucose records allow 1 year', INSULIN, 'insulin.records', null],
        ['2 months of glucose records with 1 year', {...INSULIN, 'diabetes.glucoseRecordMonths': '2'},
         'insulin.records', 'conflict'],
        ['2 months of glucose records with 3 months', {...INSULIN, 'diabetes.glucoseRecordMonths': '2',
                                                       ...period('3-months', '2025-06-14')}, 'insulin.records', 'note'],
        ['2 months of glucose records with 4 months',
         {...INSULIN, 'diabetes.glucoseRecordMonths': '2', 'federal.period': 'other', 'federal.periodOther': '4 months',
          'certificate.expirationDate': '2025-07-14'}, 'insulin.records', 'conflict'],
        // Audiometry on an ISO-calibrated audiometer: 14, 10 and 8.5 dB off.
        ['ISO readings of 54, 50 and 48.5 dB average 40 dB ANSI',
         {'hearing.whisper.right': '', 'hearing.whisper.left': '', 'hearing.audio.calibration': 'iso',
          ...audio('right', 54, 50, 48.5), ...audio('left', 80, 80, 80)}, 'hearing.standard', null],
        ['ISO readings of 54, 50 and 49 dB fail',
         {'hearing.whisper.right': '', 'hearing.whisper.left': '', 'hearing.audio.calibration': 'iso',
          ...audio('right', 54, 50, 49), ...audio('left', 80, 80, 80)}, 'hearing.standard', 'conflict'],
        ['the same readings on an ANSI audiometer fail',
         {'hearing.whisper.right': '', 'hearing.whisper.left': '', 'hearing.audio.calibration': 'ansi',
          ...audio('right', 54, 50, 48.5), ...audio('left', 80, 80, 80)}, 'hearing.standard', 'conflict'],
        ['expiration follows exam date and 1 year', {}, 'expiration.mismatch', null],
        ['expiration a day late', {'certificate.expirationDate': '2026-03-15'}, 'expiration.mismatch', 'conflict'],
        ['expiration a day early', {'certificate.expirationDate': '2026-03-13'}, 'expiration.mismatch', 'conflict'],
        ['3 months from Nov 30 ends on the last day of February',
         {...bp(165, 101), 'exam.date': '2023-11-30', 'federal.period': '3-months',
          'certificate.expirationDate': '2024-02-29'}, 'expiration.mismatch', null],
        ['expiration on the exam date', {'certificate.expirationDate': '2025-03-14'}, 'expiration.order', 'conflict'],
        ['2 years is the longest period', TWO_YEARS, 'period.max', null],
        ['expiration beyond 24 months', {...TWO_YEARS, 'certificate.expirationDate': '2027-03-15'}, 'period.max',
         'conflict'],
        ['other period of 36 months', {...NORMAL_BP, 'federal.period': 'other', 'federal.periodOther': '36 months',
                                       'certificate.expirationDate': '2028-03-14'}, 'period.max', 'conflict'],
        ['intracity zone with 1 year', {'federal.q.intracity': true}, 'period.q.intracity', null],
        ['intracity zone with 2 years', {...TWO_YEARS, 'federal.q.intracity': true}, 'period.q.intracity', 'conflict'],
        ['391.64 with 2 years', {...TWO_YEARS, 'federal.q.rule391_64': true}, 'period.q.rule391_64', 'conflict'],
        ['pending, follow-up on the exam date', {...PENDING, 'federal.followUpDate': '2025-03-14'}, 'pending.before',
         'conflict'],
        ['pending, follow-up before the exam', {...PENDING, 'federal.followUpDate': '2025-02-01'}, 'pending.before',
         'conflict'],
        ['pending, follow-up the day after the exam', {...PENDING, 'federal.followUpDate': '2025-03-15'},
         'pending.before', null],
        ['pending, follow-up after 45 days',
         {'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.', 'federal.followUpDate': '2025-04-28'},
         'pending.days', null],
        ['pending, follow-up after 46 days',
         {'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.', 'federal.followUpDate': '2025-04-29'},
         'pending.days', 'conflict'],
        ['21 on the exam date', {'driver.dateOfBirth': '2004-03-14'}, 'age', null],
        ['21 tomorrow', {'driver.dateOfBirth': '2004-03-15'}, 'age', 'note'],
        // Acuity that is not a chart value: worse than any, fails 20/40 and
        // points to the alternative vision standard.
        ...['CF', 'HM', 'LP', 'NLP', 'nlp'].flatMap((code) => [
            [`${code} in the worse eye`, {...ALT, 'vision.corrected.left': code}, 'vision.acuity.left', 'note',
             new RegExp(`is ${code.toUpperCase()} \\(`)],
            [`${code} in the worse eye, 391.44 with 12 months`, {...ALT, 'vision.corrected.left': code},
             'vision.alternative', 'note'],
            [`${code} in the worse eye, 391.44 with 2 years`, {...TWO_YEARS, ...ALT, 'vision.corrected.left': code},
             'vision.alternative', 'conflict'],
        ]),
        ['CF in both eyes fails with no alternative',
         {...ALT, 'vision.corrected.left': 'CF', 'vision.corrected.right': 'CF', 'vision.corrected.both': 'CF'},
         'vision.acuity.right', 'conflict', /alternative vision standard \(49 CFR 391\.44\) does not apply/],
        ['uncorrected HM, corrected 20/40: lenses needed', {'vision.uncorrected.right': 'HM',
                                                             'vision.corrected.right': '40'}, 'vision.lenses', 'note'],
        ['uncorrected HM, corrected 20/40: no acuity note', {'vision.uncorrected.right': 'HM',
                                                              'vision.corrected.right': '40'}, 'vision.acuity.right',
         null],
        // Monocular vision does not meet 20/40 in each eye: 391.44 only.
        ['not monocular', {}, 'vision.monocular', null],
        ['not monocular: no alternative standard', {}, 'vision.alternative', null],
        ['monocular, both eyes recorded meeting: check the findings', {'vision.monocular': 'yes'}, 'vision.monocular',
         'note', /check the findings/],
        ['monocular points to 391.44 with 12 months', {'vision.monocular': 'yes'}, 'vision.alternative', 'note'],
        ['monocular with 2 years', {...TWO_YEARS, 'vision.monocular': 'yes'}, 'vision.alternative', 'conflict'],
        ['monocular, the better eye at 20/50', {'vision.monocular': 'yes', 'vision.corrected.right': '50',
                                               'vision.corrected.left': '50'}, 'vision.monocular', 'conflict'],
        ['NLP answered not monocular', {'vision.corrected.left': 'NLP', 'vision.monocular': 'no'}, 'vision.monocular',
         'note', /answer "Monocular vision" Yes/],
        ['LP answered not monocular raises no monocular note', {'vision.corrected.left': 'LP', 'vision.monocular': 'no'},
         'vision.monocular', null],
        // Exemptions: recorded kind, then its effect.
        ['failed hearing without an exemption', HEARING_FAIL, 'hearing.standard', 'conflict'],
        ['failed hearing with a hearing exemption', {...HEARING_FAIL, ...exemption('hearing')}, 'hearing.standard',
         'note', /does not apply to drivers with a hearing exemption/],
        ['a hearing exemption without the waiver box applies nothing',
         {...HEARING_FAIL, ...exemption('hearing'), 'federal.q.waiver': false}, 'hearing.standard', 'conflict'],
        ['a seizure exemption does not lift hearing', {...HEARING_FAIL, ...exemption('seizure')}, 'hearing.standard',
         'conflict'],
        ['seizure exemption with 1 year', exemption('seizure'), 'exemption.seizure', 'note'],
        ['seizure exemption with 13 months', {...exemption('seizure'), 'federal.period': 'other',
                                              'federal.periodOther': '13 months',
                                              'certificate.expirationDate': '2026-04-14'}, 'exemption.seizure',
         'conflict'],
        ['seizure exemption with 2 years', {...TWO_YEARS, ...exemption('seizure')}, 'exemption.seizure', 'conflict'],
        ['no seizure exemption', {}, 'exemption.seizure', null],
        ['vision exemption, no longer issued', exemption('vision'), 'exemption.vision', 'conflict', /03\/22\/2022/],
        ['diabetes exemption, no longer issued', exemption('diabetes'), 'exemption.diabetes', 'conflict',
         /11\/19\/2018/],
        ['diabetes exemption on a driver not certified',
         {...exemption('diabetes'), 'federal.outcome': 'pending', 'federal.pendingReason': 'Records.',
          'federal.followUpDate': '2025-04-01'}, 'exemption.diabetes', 'note'],
        ['hearing exemption is still issued', exemption('hearing'), 'exemption.hearing', null],
        // 391.62 lifts age, insulin, blood pressure, vision and hearing.
        ['intracity: failed hearing', {...HEARING_FAIL, 'federal.q.intracity': true}, 'hearing.standard', 'note',
         /exempt intracity zone drivers \(49 CFR 391\.62\)/],
        ['intracity: both eyes 20/50', {'vision.corrected.both': '50', 'federal.q.intracity': true},
         'vision.acuity.both', 'note'],
        ['intracity: Stage 2 with 1 year', {...bp(165, 101), 'federal.q.intracity': true}, 'bp.stage2', 'note'],
        ['intracity: Stage 3 certified', {...bp(185, 101), 'federal.q.intracity': true}, 'bp.stage3', 'note'],
        ['intracity: insulin without MCSA-5870', {...INSULIN, 'diabetes.mcsa5870Date': '', 'federal.q.intracity': true},
         'insulin.form', 'note'],
        ['intracity: age 20', {'driver.dateOfBirth': '2004-03-15', 'federal.q.intracity': true}, 'age', 'note',
         /does not apply to exempt intracity zone drivers/],
        ['intracity: 1 year is its limit', {'federal.q.intracity': true, ...bp(165, 101)}, 'period.q.intracity', null],
        // 391.64 lifts vision only, while the better eye measures 20/40.
        ['391.64: both eyes 20/50 is no conflict', {'vision.corrected.both': '50', 'federal.q.rule391_64': true},
         'vision.acuity.both', 'note'],
        ['391.64: the better eye at 20/40', {'vision.corrected.left': '200', 'vision.corrected.right': '40',
                                             'federal.q.rule391_64': true}, 'vision.rule391_64', null],
        ['391.64: the better eye at 20/50', {'vision.corrected.left': '200', 'vision.corrected.right': '50',
                                             'federal.q.rule391_64': true}, 'vision.rule391_64', 'conflict'],
        ['391.64: no 391.44 note', {...ALT, 'federal.q.rule391_64': true}, 'vision.alternative', null],
        ['391.64 does not lift hearing', {...HEARING_FAIL, 'federal.q.rule391_64': true}, 'hearing.standard',
         'conflict'],
        ['391.64 does not lift blood pressure', {...bp(165, 101), 'federal.q.rule391_64': true}, 'bp.stage2',
         'conflict'],
        // The driver's signature under the health history.
        ['driver signed 30 days before the exam', {'driver.signatureDate': '2025-02-12'}, 'dates.driverSignature',
         null],
        ['driver signed 31 days before the exam', {'driver.signatureDate': '2025-02-11'}, 'dates.driverSignature',
         'note', /02\/11\/2025, more than 30 days before/],
        // Health history answers that prompt the examiner.
        ['seizures answered no', {}, 'history.seizures', null],
        ['seizures answered yes', {'history.q02': 'yes'}, 'history.seizures', 'note', /without a seizure exemption/],
        ['seizures answered yes, with a seizure exemption', {'history.q02': 'yes', ...exemption('seizure')},
         'history.seizures', 'note', /holds a seizure exemption/],
        ['seizures answered not sure', {'history.q02': 'not-sure'}, 'history.seizures', null],
        ['insulin used: no', {'history.q13': 'yes', 'history.q13insulin': 'no'}, 'history.insulinUnsure', null],
        ['insulin used: not sure', {'history.q13': 'yes', 'history.q13insulin': 'not-sure'}, 'history.insulinUnsure',
         'conflict'],
        ['insulin used: not sure, not certified',
         {'history.q13': 'yes', 'history.q13insulin': 'not-sure', ...PENDING, 'federal.followUpDate': '2025-04-01'},
         'history.insulinUnsure', 'note'],
        ['high blood pressure yes, treatment answered', {'history.q07': 'yes', 'bp.treated': 'no'},
         'history.bpTreatment', null],
        ['high blood pressure yes, treatment unanswered, 1 year', {'history.q07': 'yes', 'bp.treated': ''},
         'history.bpTreatment', 'note'],
        ['high blood pressure yes, treatment unanswered, 2 years',
         {...TWO_YEARS, 'history.q07': 'yes', 'bp.treated': ''}, 'history.bpTreatment', 'conflict'],
        ['high blood pressure no, treatment unanswered', {'history.q07': 'no', 'bp.treated': ''},
         'history.bpTreatment', null],
        ['no hearing aid used', {}, 'hearing.aidNotOnCertificate', null],
        ['hearing aid used, the certificate without it', {'hearing.aidUsed.neither': false, 'hearing.aidUsed.right': true},
         'hearing.aidNotOnCertificate', 'note', /right ear/],
        ['hearing aid used, the certificate with it',
         {'hearing.aidUsed.neither': false, 'hearing.aidUsed.right': true, 'federal.q.hearingAid': true},
         'hearing.aidNotOnCertificate', null],
        ['hearing aid used and required: the qualifier check covers it',
         {'hearing.aidUsed.neither': false, 'hearing.aidUsed.left': true, 'hearing.aidRequired.left': true},
         'hearing.aidNotOnCertificate', null],
        ['hearing aid used, not certified',
         {'hearing.aidUsed.neither': false, 'hearing.aidUsed.right': true, ...PENDING,
          'federal.followUpDate': '2025-04-01'}, 'hearing.aidNotOnCertificate', null],
        // Our own policies, shown as such.
        ['two readings in one stage', {}, 'bp.readings', null],
        ['two readings in different stages', bp(139, 89), 'bp.readings', 'note',
         /first reading 148\/94 is Stage 1, the second 139\/89 is below Stage 1.*\(Kelvarin policy\)$/],
        ['the stage note shows both readings', bp(150, 95), 'bp.stage1', 'note',
         /150\/95 \(second reading; first 148\/94\)/],
        ['State meets standards, 1 year by its expiration date', STATE_MEETS, 'period.state', 'note',
         /\(12 months\)/],
        ['State meets standards for 1 year, Stage 1', STATE_MEETS, 'bp.stage1', 'note'],
        ['State meets standards for 2 years, Stage 1', {...STATE_MEETS, 'certificate.expirationDate': '2027-03-14'},
         'bp.stage1', 'conflict'],
        ['State meets standards for 1 year and a day, Stage 1',
         {...STATE_MEETS, 'certificate.expirationDate': '2026-03-15'}, 'bp.stage1', 'conflict'],
        ['State meets standards: no expiration mismatch', {...STATE_MEETS, 'certificate.expirationDate': '2025-11-02'},
         'expiration.mismatch', null],
    ];

    test('each standard is applied on both sides of its threshold', async () => {
        for (const [name, change, check, level, text] of CASES) {
            const notes = notesFor(change);
            const note = notes.find((n) => n.check === check);
            assert.equal(note ? note.level : null, level, `${name} (${check}); notes: ${JSON.stringify(notes.map((n) => n.check))}`);
            if (text) {
                assert.match(note.text, text, name);
            }
            for (const n of notes) {
                assert.match(n.text, RULE, `${name}: the note names its rule`);
            }
        }
    });

    // [change, {check: the rule its note names}]
    const CITATIONS = [
        [{...bp(185, 95), 'vision.field.left': '60', 'hearing.whisper.right': '1', 'hearing.whisper.left': '1',
          'history.q13': 'yes', 'history.q13insulin': 'yes', 'bp.treated': 'yes', 'driver.dateOfBirth': '2006-01-01',
          'certificate.expirationDate': '2026-04-01'},
         {'bp.stage3': '49 CFR 391.41(b)(6)', 'vision.field.left': '49 CFR 391.41(b)(10)',
          'hearing.standard': '49 CFR 391.41(b)(11)', 'age': '49 CFR 391.11(b)(1)',
          'expiration.mismatch': '49 CFR 391.45(b)', 'bp.treated': '49 CFR 391.41(b)(6), FMCSA hypertension guidance',
          // The 12-month insulin limit, and the 45-day MCSA-5870 window.
          'insulin': '49 CFR 391.45(e)', 'insulin.form': '49 CFR 391.46(c)'}],
        [{...INSULIN, 'diabetes.glucoseRecordMonths': '2'}, {'insulin.records': '49 CFR 391.46(c)(2)(iv)'}],
        [ALT, {'vision.alternative': '49 CFR 391.45(f)', 'vision.acuity.left': '49 CFR 391.41(b)(10)'}],
        [{...ALT, 'vision.mcsa5871Date': ''}, {'vision.mcsa5871': '49 CFR 391.44'}],
        [{...TWO_YEARS, 'federal.q.intracity': true}, {'period.q.intracity': '49 CFR 391.45(c)'}],
        [{...TWO_YEARS, 'federal.q.rule391_64': true}, {'period.q.rule391_64': '49 CFR 391.64(b)(1)'}],
        [{...PENDING, 'federal.followUpDate': '2025-05-01'}, {'pending.days': '49 CFR 391.43(g)(4)'}],
        [exemption('seizure'), {'exemption.seizure': '49 CFR 391.41(b)(8), FMCSA seizure exemption terms'}],
        [{'history.q02': 'yes'}, {'history.seizures': '49 CFR 391.41(b)(8)'}],
        [{'history.q13': 'yes', 'history.q13insulin': 'not-sure'}, {'history.insulinUnsure': '49 CFR 391.46'}],
        [{'driver.signatureDate': '2025-01-01'}, {'dates.driverSignature': 'Kelvarin policy'}],
        [STATE_MEETS, {'period.state': 'Kelvarin policy'}],
    ];

    test('each note names the rule it comes from', async () => {
        for (const [change, rules] of CITATIONS) {
            const notes = notesFor(change);
            for (const [check, rule] of Object.entries(rules)) {
                const note = notes.find((n) => n.check === check);
                assert.ok(note, `${check} raised`);
                assert.ok(note.text.endsWith(`(${rule})`), `${check}: ${note.text}`);
            }
        }
    });

    // [change, the strictest limit's check id, its months]
    const LIMITS = [
        [{}, 'bp.stage1', 12],
        [NORMAL_BP, 'period.max', 24],
        [bp(165, 101), 'bp.stage2', 3],
        [bp(185, 101), 'bp.stage3', 0],
        [{...bp(165, 101), 'federal.q.intracity': true}, 'period.q.intracity', 12],
        [{...NORMAL_BP, ...exemption('seizure')}, 'exemption.seizure', 12],
        [{...NORMAL_BP, ...ALT}, 'vision.alternative', 12],
        [{...NORMAL_BP, ...ALT, 'federal.q.rule391_64': true}, 'period.q.rule391_64', 12],
        [{...NORMAL_BP, ...INSULIN, 'diabetes.glucoseRecordMonths': '2'}, 'insulin.records', 3],
        [{...previous('stage-3'), ...bp(140, 90)}, 'bp.followOn3', 6],
    ];

    test('the period limits are read through one function', async () => {
        for (const [change, id, months] of LIMITS) {
            const v = {...KelvarinTestData.values(), ...BASE, ...change};
            const limit = KelvarinStandards.periodLimit(v);
            assert.deepEqual([limit.id, limit.months], [id, months], JSON.stringify(change));
            assert.match(`(${limit.rule})`, RULE, `${id} names its rule`);
        }
    });

    test('a State determination takes its period from the expiration date', async () => {
        const months = (expiration) => KelvarinStandards.periodMonths(
            {...KelvarinTestData.values(), ...BASE, ...STATE_MEETS, 'certificate.expirationDate': expiration});
        assert.deepEqual(['2025-09-14', '2025-09-15', '2026-03-14', '2027-03-14', '2025-03-14', ''].map(months),
                         [6, 7, 12, 24, null, null]);
    });

    test('the expiration helper counts a year after Stage 2 from the original examination', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({...BASE, ...previous('stage-2', '2024-12-14'), ...bp(138, 88),
                                                   'certificate.expirationDate': ''}))).ok);
        document.querySelector('[data-action="setExpiration"]').click();
        assert.equal(KelvarinForm.get('certificate.expirationDate'), '2025-12-14');
    });

    test('the expiration helper sets the date the standards expect', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({...BASE, 'federal.period': '6-months',
                                                   'certificate.expirationDate': ''}))).ok);
        document.querySelector('[data-action="setExpiration"]').click();
        assert.equal(KelvarinForm.get('certificate.expirationDate'), '2025-09-14');
        assert.equal(document.getElementById('f-certificate-expirationDate').value, '09/14/2025', 'shown US style');
    });
})();
