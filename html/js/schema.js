// Kelvarin form page: the fields of the examination, in the order of the
// official forms. The page, the record text, the validation and the print
// packet are all built from this one table.
//
// The value each field holds in a record is not written here: the rules
// (rules.json, record.fields) give it, the same for the form page and the
// driver register, and a field of this table the rules do not know, or one
// of the rules this table does not show, stops the page from loading. The
// page adds how each is shown, its kind here:
//   text, num, textarea, acuity  a text value ("" when empty); num is typed as
//                        text so a value is never lost, validation checks it is
//                        a number; acuity a Snellen denominator ("40" for
//                        20/40) or CF, HM, LP or NLP, validation checks which
//   date                 a date value: "YYYY-MM-DD" or ""
//   check                a check value: true or false
//   radio                a determination or a choice: the chosen option's
//                        value, or "" when none is chosen. Its options are the
//                        values the rules allow, in their order, each with the
//                        caption this table gives it: [value, caption, ...]
//
// A field marked carry: true is the driver's own (identification, address,
// contact, licence, CLP/CDL): a new examination started from an earlier
// record takes it over. Every other field starts empty there, so a field
// added later is cleared unless it is marked. The previous-examination fields
// are filled from the earlier examination (recert.js).
//
// A date marked past: true (the date of birth) is never after today: a year
// typed with two digits is read in the century that keeps it so.
//
// A field marked req: true must be filled for a complete report; conditional
// requirements are in validate.js. Labels, section titles and numbering are
// the printed report's own, so that screen and paper read alike; on paper
// each value goes into the box the form has for it (print.js). A signature
// field prints as a blank line for ink, whatever was typed into it. Its hint,
// like a section's help and a help block, is the page's own advice and shows
// on screen only.
'use strict';

const KelvarinSchema = (() => {
    // The value rule of each field, by its name: {kind: 'text' | 'date' |
    // 'check' | 'choice', values} (values: what a choice allows besides "").
    const RULES = (() => {
        const {choices, fields} = KelvarinRules.record;
        const rules = new Map();
        const kinds = ['text', 'date', 'check', 'determination', 'choice'];
        const unknown = Object.keys(fields).filter((kind) => !kinds.includes(kind));
        if (unknown.length) {
            throw new Error(`rules.json gives fields of unknown kinds: ${unknown.join(', ')}`);
        }
        const add = (name, rule) => {
            if (rules.has(name)) {
                throw new Error(`rules.json gives the field "${name}" two value rules`);
            }
            rules.set(name, rule);
        };
        for (const kind of ['text', 'date', 'check']) {
            fields[kind].forEach((name) => add(name, {kind}));
        }
        for (const name of fields.determination) {
            const section = name.split('.')[0];
            add(name, {kind: 'choice', values: KelvarinRules.determinations.list
                .filter((d) => d.sections.includes(section)).map((d) => d.value)});
        }
        for (const [set, names] of Object.entries(fields.choice)) {
            if (!Object.hasOwn(choices, set)) {
                throw new Error(`rules.json has no set of choices "${set}"`);
            }
            names.forEach((name) => add(name, {kind: 'choice', values: choices[set]}));
        }
        return rules;
    })();

    const ruleOf = (name, ...kinds) => {
        const rule = RULES.get(name);
        if (!rule || !kinds.includes(rule.kind)) {
            throw new Error(`The form's field "${name}" is shown as ${kinds.join(' or ')}, but rules.json ` +
                            (rule ? `gives it ${rule.kind} values` : 'does not know it'));
        }
        return rule;
    };

    // The options of the choice field name: the values the rules allow, in
    // their order, each with its entry in captions (a caption, or [caption,
    // ...more]). A value without a caption, or a caption for a value the rules
    // do not allow, is an error of this table.
    function optionsFor(name, captions) {
        const {values} = ruleOf(name, 'choice');
        const missing = values.filter((value) => !Object.hasOwn(captions, value));
        const extra = Object.keys(captions).filter((value) => !values.includes(value));
        if (missing.length || extra.length) {
            throw new Error(`The options of the field "${name}" do not match rules.json: ` +
                            [missing.length ? `no caption for ${missing.join(', ')}` : '',
                             extra.length ? `a caption for ${extra.join(', ')}, which it does not allow` : '']
                                .filter(Boolean).join('; '));
        }
        return values.map((value) => [value, ...[captions[value]].flat(1)]);
    }

    const YES_NO = {yes: 'Yes', no: 'No'};
    const YES_NO_UNSURE = {'yes': 'Yes', 'no': 'No', 'not-sure': 'Not sure'};
    const NORMAL_ABNORMAL = {normal: 'Normal', abnormal: 'Abnormal'};
    const BP_STAGES = {'below-stage-1': 'Below Stage 1', 'stage-1': 'Stage 1', 'stage-2': 'Stage 2',
                       'stage-3': 'Stage 3'};
    const OUTCOMES = {'meet-2yr': 'Meets standards, 2-year certificate',
                      'meet': 'Meets standards with State variances',
                      'meet-monitoring': 'Meets standards, periodic monitoring',
                      'not-meet': 'Does not meet standards', 'pending': 'Determination pending',
                      'incomplete': 'Incomplete examination'};
    const PERIODS = {'3-months': '3 months', '6-months': '6 months', '1-year': '1 year', 'other': 'Other'};

    // Fields whose value is text, each shown in its own way.
    const shownAs = (kind, name, label, size, extra) => {
        ruleOf(name, 'text');
        return {name, label, kind, size, ...extra};
    };
    const text = (name, label, size = 'm', extra = {}) => shownAs('text', name, label, size, extra);
    const num = (name, label, size = 's', extra = {}) => shownAs('num', name, label, size, extra);
    const acuity = (name, label) => shownAs('acuity', name, label, 'xs', {});
    const area = (name, label, extra = {}) => shownAs('textarea', name, label, 'full', extra);
    // A date or a check box, as the rules make the field.
    const entry = (name, label, extra = {}) => ruleOf(name, 'date', 'check').kind === 'date'
        ? {name, label, kind: 'date', size: 'date', ...extra}
        : {name, label, kind: 'check', ...extra};
    const radio = (name, label, captions, extra = {}) =>
        ({name, label, kind: 'radio', options: optionsFor(name, captions), ...extra});

    // Section 1, "Do you have, or have you ever had": numbered as on the form.
    // [K] The wording of items 1-32 is reconstructed; check the official PDF.
    const HEALTH_QUESTIONS = [
        'Head/brain injuries or illnesses (e.g., concussion)',
        'Seizures/epilepsy',
        'Eye problems (except glasses or contacts)',
        'Ear and/or hearing problems',
        'Heart disease, heart attack, bypass, or other heart problems',
        'Pacemaker, stents, implantable devices, or other heart procedures',
        'High blood pressure',
        'High cholesterol',
        'Chronic (long-term) cough, shortness of breath, or other breathing problems',
        'Lung disease (e.g., asthma)',
        'Kidney problems, kidney stones, or pain/problems with urination',
        'Stomach, liver, or digestive problems',
        'Diabetes or blood sugar problems',
        'Anxiety, depression, nervousness, other mental health problems',
        'Fainting or passing out',
        'Dizziness, headaches, numbness, tingling, or memory loss',
        'Unexplained weight loss',
        'Stroke, mini-stroke (TIA), paralysis, or weakness',
        'Missing or limited use of arm, hand, finger, leg, foot, toe',
        'Neck or back problems',
        'Bone, muscle, joint, or nerve problems',
        'Blood clots or bleeding problems',
        'Cancer',
        'Chronic (long-term) infection or other chronic diseases',
        'Sleep disorders, pauses in breathing while asleep, daytime sleepiness, loud snoring',
        'Have you ever had a sleep test (e.g., sleep apnea)?',
        'Have you ever spent a night in the hospital?',
        'Have you ever had a broken bone?',
        'Have you ever used or do you now use tobacco?',
        'Do you currently drink alcohol?',
        'Have you used an illegal substance within the past two years?',
        'Have you ever failed a drug test or been dependent on an illegal substance?',
    ].map((label, i) => {
        const n = i + 1;
        const question = {num: n, name: `history.q${String(n).padStart(2, '0')}`, label};
        if (n === 13) {
            question.sub = {name: 'history.q13insulin', label: 'Insulin used'};
        }
        return question;
    });

    // The fourteen body systems of the physical examination, numbered as on
    // the form. Records saved before Gait and Vascular system were on it open
    // with those two unanswered.
    const BODY_SYSTEMS = [
        ['general', 'General'],
        ['skin', 'Skin'],
        ['eyes', 'Eyes'],
        ['ears', 'Ears'],
        ['mouthThroat', 'Mouth/throat'],
        ['cardiovascular', 'Cardiovascular'],
        ['lungsChest', 'Lungs/chest'],
        ['abdomen', 'Abdomen'],
        ['genitourinary', 'Genito-urinary system including hernias'],
        ['backSpine', 'Back/spine'],
        ['extremities', 'Extremities/joints'],
        ['neurological', 'Neurological system including reflexes'],
        ['gait', 'Gait'],
        ['vascular', 'Vascular system'],
    ].map(([key, label], i) => ({num: i + 1, name: `physical.${key}`, label}));

    const qualifiers = (prefix, forState) => {
        const list = [
            entry(`${prefix}.q.lenses`, 'Wearing corrective lenses'),
            entry(`${prefix}.q.hearingAid`, 'Wearing hearing aid'),
            entry(`${prefix}.q.waiver`, 'Accompanied by a waiver/exemption'),
            text(`${prefix}.q.waiverType`, 'Waiver/exemption (specify type)', 'l'),
            entry(`${prefix}.q.spe`, 'Accompanied by a Skill Performance Evaluation (SPE) Certificate'),
        ];
        if (forState) {
            list.push(entry(`${prefix}.q.grandfathered`, 'Grandfathered from State requirements (State)'));
        } else {
            list.push(entry(`${prefix}.q.intracity`,
                            'Driving within an exempt intracity zone (see 49 CFR 391.62) (Federal)'));
            list.push(entry(`${prefix}.q.rule391_64`, 'Qualified by operation of 49 CFR 391.64 (Federal)'));
        }
        return list;
    };

    // What the section's waiver/exemption is for, so that the checks can
    // apply it (the form itself only asks to specify the type in words).
    const exemptionKinds = (prefix) => ({
        group: 'Kind of waiver/exemption', paper: false, blocks: [
            {row: Object.entries(KelvarinRules.exemptions).map(([key, kind]) =>
                entry(`${prefix}.q.exemption.${key}`, kind.label))},
        ],
    });

    // A determination section's choices: the determinations rules.json gives
    // the section, in its order, each with the form's caption and entries.
    // The State section of the form offers no "pending" or "incomplete": an
    // older record may still hold one, so the option stays, marked retired
    // (an option's fourth entry), and the page shows it only while chosen.
    const determination = (prefix, forState) => {
        const option = (caption, extras = [], retired = false) => [caption, extras, {retired}];
        const ownChoice = forState
            ? {'meet': option('Meets standards in 49 CFR 391.41 with any applicable State variances')}
            : {'meet-2yr': option('Meets standards in 49 CFR 391.41; qualifies for 2-year certificate')};
        return {
            choices: radio(`${prefix}.outcome`, 'Determination', {
                'not-meet': option(forState ? 'Does not meet standards in 49 CFR 391.41 with any applicable State ' +
                                              'variances (specify reason)' : 'Does not meet standards (specify reason)',
                                   [area(`${prefix}.notMeetReason`, 'Reason the driver does not meet the standards')]),
                ...ownChoice,
                'meet-monitoring': option('Meets standards, but periodic monitoring required (specify reason)',
                                          [area(`${prefix}.monitoringReason`, 'Reason for periodic monitoring'),
                                           radio(`${prefix}.period`, 'Driver qualified for', PERIODS),
                                           text(`${prefix}.periodOther`, 'other (specify)', 'm')]),
                'pending': option('Determination pending (specify reason)',
                                  [area(`${prefix}.pendingReason`, 'Reason the determination is pending'),
                                   entry(`${prefix}.followUpDate`,
                                         'Return to medical exam office for follow-up on (must be ' +
                                         `${KelvarinRules.pending.maxDays} days or less)`,
                                         {hint: 'Return to the medical exam office within ' +
                                                `${KelvarinRules.pending.maxDays} days of the examination.`})],
                                  forState),
                'incomplete': option('Incomplete examination (specify reason)',
                                     [area(`${prefix}.incompleteReason`, 'Reason the examination is incomplete')],
                                     forState),
            }),
        };
    };

    const SECTIONS = [
        {
            id: 'exam', title: 'Medical Examination Report Form', part: 'report',
            blocks: [
                {row: [text('record.medicalRecordNumber', 'MEDICAL RECORD # (or sticker)', 'm', {carry: true}),
                       entry('exam.date', 'Exam Date', {req: true})]},
            ],
        },
        {
            // The driver's previous examination, for the follow-on certificates
            // of blood pressure; filled by hand, or carried from the previous
            // record when recertifying.
            id: 'previous', title: 'Previous Examination (recertification)', part: 'report',
            blocks: [
                {row: [entry('previous.examDate', 'Date of previous examination'),
                       radio('previous.determination', 'Previous determination', OUTCOMES),
                       entry('previous.expirationDate', 'Previous certificate expiration date')]},
                {row: [radio('previous.bpStage', 'Blood pressure stage that set the previous certificate', BP_STAGES,
                             {hint: 'After a Stage 3 reading, Stage 3 also for each later 6-month certificate.'}),
                       entry('previous.originalExamDate', 'Original examination date (blood pressure follow-on)',
                            {hint: 'The examination that gave the one-time 3-month certificate for Stage 2; ' +
                                   'the previous examination when empty.'})]},
            ],
        },
        {
            id: 'driver', title: 'SECTION 1. Driver Information: PERSONAL INFORMATION', part: 'report',
            note: '(to be filled out by the driver)',
            blocks: [
                {row: [text('driver.lastName', 'Last Name', 'l', {req: true, autocomplete: 'off', carry: true}),
                       text('driver.firstName', 'First Name', 'l', {req: true, carry: true}),
                       text('driver.middleInitial', 'Middle Initial', 'xs', {maxlength: 1, carry: true}),
                       entry('driver.dateOfBirth', 'Date of Birth', {req: true, carry: true, past: true}),
                       {derived: 'age', label: 'Age'}]},
                {row: [text('driver.street', 'Street Address', 'xl', {req: true, carry: true}),
                       text('driver.city', 'City', 'm', {req: true, carry: true}),
                       text('driver.state', 'State/Province', 'xs', {req: true, carry: true}),
                       text('driver.zip', 'Zip Code', 's', {req: true, carry: true})]},
                {row: [text('driver.licenseNumber', "Driver's License Number", 'm', {req: true, carry: true}),
                       text('driver.licenseState', 'Issuing State/Province', 'xs', {req: true, carry: true}),
                       text('driver.phone', 'Phone', 'm', {req: true, type: 'tel', carry: true}),
                       text('driver.email', 'E-Mail (optional)', 'l', {type: 'email', carry: true})]},
                {row: [radio('driver.clpCdl', 'CLP/CDL Applicant/Holder', YES_NO, {req: true, carry: true}),
                       text('driver.idVerifiedBy', 'Driver ID Verified By', 'l',
                            {req: true, hint: 'Completed by the medical examiner or staff: type of photo ID checked.'})]},
                {row: [radio('driver.priorCertDenied',
                             'Has your USDOT/FMCSA medical certificate ever been denied or issued for less than 2 years?',
                             YES_NO_UNSURE, {req: true})]},
            ],
        },
        {
            id: 'history', title: 'DRIVER HEALTH HISTORY', part: 'report',
            blocks: [
                {row: [radio('history.surgery', 'Have you ever had surgery?', YES_NO_UNSURE, {req: true})]},
                {row: [area('history.surgeryExplain', 'If "yes," please list and explain below.')]},
                {row: [radio('history.medications',
                             'Are you currently taking medications (prescription, over-the-counter, herbal remedies, diet supplements)?',
                             YES_NO_UNSURE, {req: true})]},
                {row: [area('history.medicationsExplain', 'If "yes," please describe below.')]},
                {questions: HEALTH_QUESTIONS, lead: 'Do you have or have you ever had:', captions: YES_NO_UNSURE},
                {row: [radio('history.otherConditions', 'Other health condition(s) not described above:',
                             YES_NO_UNSURE, {req: true})]},
                {row: [area('history.otherConditionsExplain', 'Other health condition(s) not described above')]},
                {row: [radio('history.anyYes',
                             'Did you answer "yes" to any of questions 1-32? If so, please comment further on those health conditions below:',
                             YES_NO_UNSURE, {req: true})]},
                {row: [area('history.comments', 'Comments on the health conditions answered "yes"')]},
                {group: 'CMV DRIVER\'S SIGNATURE', blocks: [
                {static: 'I certify that the above information is accurate and complete. I understand that inaccurate, ' +
                         'false or missing information may invalidate the examination and my Medical Examiner\'s ' +
                         'Certificate, that submission of fraudulent or intentionally false information is a ' +
                         'violation of 49 CFR 390.35, and that submission of fraudulent or intentionally false ' +
                         'information may subject me to civil or criminal penalties under 49 CFR 390.37 and 49 CFR ' +
                         '386 Appendices A and B.'},
                {row: [text('driver.signature', "Driver's Signature (typed name)", 'l',
                            {req: true, caption: "Driver's Signature", signature: true}),
                       entry('driver.signatureDate', 'Date', {req: true})]},
                ]},
            ],
        },
        {
            id: 'review', title: 'SECTION 2. Examination Report: DRIVER HEALTH HISTORY REVIEW', part: 'report',
            note: '(to be filled out by the medical examiner)',
            blocks: [
                {static: 'Review and discuss pertinent driver answers and any available medical records. Comment on ' +
                         'the driver\'s responses to the "health history" questions that may affect the driver\'s ' +
                         'safe operation of a commercial motor vehicle (CMV).'},
                {row: [area('review.comments', 'Driver health history review')]},
                {group: 'Insulin-treated diabetes mellitus (MCSA-5870)', paper: false, blocks: [
                    {row: [entry('diabetes.mcsa5870Date', 'ITDM Assessment Form (MCSA-5870) signed on'),
                           num('diabetes.glucoseRecordMonths', 'Months of electronic blood glucose records', 'xs')]},
                ]},
            ],
        },
        {
            id: 'testing', title: 'TESTING', part: 'report',
            blocks: [
                {row: [num('testing.pulseRate', 'Pulse Rate', 's', {req: true}),
                       radio('testing.pulseRegular', 'Pulse rhythm regular', YES_NO, {req: true}),
                       num('testing.heightFeet', 'Height: feet', 'xs', {req: true}),
                       num('testing.heightInches', 'Height: inches', 'xs', {req: true}),
                       num('testing.weight', 'Weight: pounds', 's', {req: true})]},
                {group: 'Blood Pressure', blocks: [
                    {row: [num('bp.systolic', 'Sitting: Systolic', 's', {req: true}),
                           num('bp.diastolic', 'Sitting: Diastolic', 's', {req: true}),
                           num('bp.secondSystolic', 'Second reading (optional): Systolic', 's'),
                           num('bp.secondDiastolic', 'Second reading (optional): Diastolic', 's'),
                           {derived: 'bpStage', label: 'Stage', paper: false}]},
                    {row: [radio('bp.treated', 'On treatment for high blood pressure', YES_NO)], paper: false},
                ]},
                {group: 'Urinalysis', blocks: [
                    {static: 'Urinalysis is required. Numerical readings must be recorded. Protein, blood, or sugar ' +
                             'in the urine may be an indication for further testing to rule out any underlying ' +
                             'medical problem.'},
                    {row: [num('urine.specificGravity', 'Sp. Gr.', 's', {req: true}),
                           text('urine.protein', 'Protein', 's', {req: true, list: 'urineValues'}),
                           text('urine.blood', 'Blood', 's', {req: true, list: 'urineValues'}),
                           text('urine.sugar', 'Sugar', 's', {req: true, list: 'urineValues'})]},
                ]},
                {row: [area('testing.other', 'Other testing if indicated')]},
            ],
        },
        {
            id: 'vision', title: 'Vision', part: 'report',
            blocks: [
                {static: 'Standard is at least 20/40 acuity (Snellen) in each eye with or without correction. At ' +
                         'least 70\u00b0 field of vision in horizontal meridian measured in each eye. The use of ' +
                         'corrective lenses should be noted on the Medical Examiner\'s Certificate.'},
                {help: 'Enter the denominator: 40 for 20/40. For an eye that cannot read the chart: CF (counts ' +
                       'fingers), HM (hand motion), LP (light perception) or NLP (no light perception).'},
                {group: 'Acuity: Uncorrected', blocks: [
                    {row: [acuity('vision.uncorrected.right', 'Right eye 20/'),
                           acuity('vision.uncorrected.left', 'Left eye 20/'),
                           acuity('vision.uncorrected.both', 'Both eyes 20/')]},
                ]},
                {group: 'Acuity: Corrected', blocks: [
                    {row: [acuity('vision.corrected.right', 'Right eye 20/'),
                           acuity('vision.corrected.left', 'Left eye 20/'),
                           acuity('vision.corrected.both', 'Both eyes 20/')]},
                ]},
                {group: 'Horizontal Field of Vision', blocks: [
                    {row: [num('vision.field.right', 'Right Eye: degrees', 'xs', {req: true}),
                           num('vision.field.left', 'Left Eye: degrees', 'xs', {req: true})]},
                ]},
                {row: [radio('vision.colorRecognition',
                             'Applicant can recognize and distinguish among traffic control signals and devices showing red, green, and amber colors',
                             YES_NO, {req: true})]},
                {row: [radio('vision.monocular', 'Monocular vision', YES_NO, {req: true}),
                       radio('vision.referred', 'Referred to ophthalmologist or optometrist?', YES_NO, {req: true}),
                       radio('vision.documentation', 'Received documentation from ophthalmologist or optometrist?',
                             YES_NO, {req: true})]},
                {group: 'Alternative vision standard (49 CFR 391.44)', paper: false, blocks: [
                    {row: [entry('vision.mcsa5871Date', 'Vision Evaluation Report (MCSA-5871) signed on')]},
                ]},
            ],
        },
        {
            id: 'hearing', title: 'Hearing', part: 'report',
            blocks: [
                {static: 'Standard: Must first perceive whispered voice at not less than 5 feet OR average hearing ' +
                         'loss of less than or equal to 40 dB, in better ear (with or without hearing aid).'},
                {group: 'Check if hearing aid used for test', blocks: [
                    {row: [entry('hearing.aidUsed.right', 'Right Ear'), entry('hearing.aidUsed.left', 'Left Ear'),
                           entry('hearing.aidUsed.neither', 'Neither')]},
                ]},
                {group: 'Hearing aid required to meet standard', blocks: [
                    {row: [entry('hearing.aidRequired.right', 'Right ear'), entry('hearing.aidRequired.left', 'Left ear'),
                           entry('hearing.aidRequired.both', 'Both ears')]},
                ]},
                {group: 'Whisper Test Results: record distance (in feet) from driver at which a forced whispered ' +
                        'voice can first be heard', blocks: [
                    {row: [num('hearing.whisper.right', 'Right Ear', 'xs'),
                           num('hearing.whisper.left', 'Left Ear', 'xs')]},
                ]},
                {group: 'OR Audiometric Test Results (hearing loss in dB)', blocks: [
                    {paper: false, row: [radio('hearing.audio.calibration', 'Audiometer calibration', {
                        ansi: 'ANSI Z24.5-1951', iso: 'ISO (averages converted to ANSI)'})]},
                    {row: [num('hearing.audio.right500', 'Right Ear: 500 Hz', 'xs'),
                           num('hearing.audio.right1000', 'Right Ear: 1000 Hz', 'xs'),
                           num('hearing.audio.right2000', 'Right Ear: 2000 Hz', 'xs'),
                           {derived: 'avgRight', label: 'Average (right)'}]},
                    {row: [num('hearing.audio.left500', 'Left Ear: 500 Hz', 'xs'),
                           num('hearing.audio.left1000', 'Left Ear: 1000 Hz', 'xs'),
                           num('hearing.audio.left2000', 'Left Ear: 2000 Hz', 'xs'),
                           {derived: 'avgLeft', label: 'Average (left)'}]},
                ]},
            ],
        },
        {
            id: 'physical', title: 'PHYSICAL EXAMINATION', part: 'report',
            blocks: [
                {static: 'The presence of a certain condition may not necessarily disqualify a driver, particularly ' +
                         'if the condition is controlled adequately, is not likely to worsen, or is readily amenable ' +
                         'to treatment. Even if a condition does not disqualify a driver, the Medical Examiner may ' +
                         'consider deferring the driver temporarily. Also, the driver should be advised to take the ' +
                         'necessary steps to correct the condition as soon as possible, particularly if neglecting ' +
                         'the condition could result in a more serious illness that might affect driving.'},
                {systems: BODY_SYSTEMS, captions: NORMAL_ABNORMAL, lead: 'Check the body systems for abnormalities.'},
                {row: [area('physical.comments',
                            'Discuss any abnormal answers in detail in the space below and indicate whether it would ' +
                            'affect the driver\'s ability to operate a CMV. Enter applicable item number before ' +
                            'each comment.')]},
            ],
        },
        {
            id: 'federal', title: 'MEDICAL EXAMINER DETERMINATION (Federal)', part: 'report',
            note: 'Please complete only one of the following (Federal or State) Medical Examiner Determination ' +
                  'sections. Use this section for examinations performed in accordance with the Federal Motor ' +
                  'Carrier Safety Regulations (49 CFR 391.41-391.49).',
            blocks: [
                determination('federal', false),
                {group: 'Only when (check all that apply)', blocks: [{list: qualifiers('federal', false)}]},
                exemptionKinds('federal'),
                {group: 'Medical Examination Report amended', blocks: [
                    {row: [area('federal.amendReason', 'Medical Examination Report amended (specify reason)')]},
                    {row: [text('federal.amendSignature', "Medical Examiner's Signature (typed name)", 'l',
                                {caption: "Medical Examiner's Signature", signature: true}),
                           entry('federal.amendDate', 'Date')]},
                ]},
            ],
        },
        {
            id: 'examiner', title: 'Medical Examiner Information', part: 'report',
            help: 'Your own details are saved and applied with "Save Examiner Defaults" and "Apply Examiner Defaults".',
            blocks: [
                {static: 'I have performed this evaluation for certification. I have personally reviewed all available ' +
                         'records and recorded information pertaining to this evaluation, and attest that, to the ' +
                         'best of my knowledge, I believe it to be true and correct.'},
                {row: [text('certificate.examinerSignature', "Medical Examiner's Signature (typed name)", 'l',
                            {caption: "Medical Examiner's Signature", signature: true})]},
                {row: [text('examiner.name', "Medical Examiner's Name (please print or type)", 'l', {req: true})]},
                {row: [text('examiner.street', "Medical Examiner's Address", 'xl', {req: true}),
                       text('examiner.city', 'City', 'm', {req: true}),
                       text('examiner.state', 'State', 'xs', {req: true}),
                       text('examiner.zip', 'Zip Code', 's', {req: true})]},
                {row: [text('examiner.phone', "Medical Examiner's Telephone Number", 'm', {req: true, type: 'tel'}),
                       entry('certificate.dateSigned', 'Date Certificate Signed')]},
                {row: [text('examiner.licenseNumber', "Medical Examiner's State License, Certificate, or Registration Number",
                            'l', {req: true}),
                       text('examiner.licenseState', 'Issuing State', 'xs', {req: true})]},
                {row: [radio('examiner.credential', 'Credential', {
                    'md': 'MD', 'do': 'DO', 'physician-assistant': 'Physician Assistant',
                    'chiropractor': 'Chiropractor', 'advanced-practice-nurse': 'Advanced Practice Nurse',
                    'other': 'Other Practitioner'}, {req: true}),
                       text('examiner.credentialOther', 'Other Practitioner (specify)', 'm')]},
                {row: [text('examiner.registryNumber', 'National Registry Number', 'm', {req: true, inputmode: 'numeric'}),
                       entry('certificate.expirationDate', "Medical Examiner's Certificate Expiration Date"),
                       {action: 'setExpiration', label: 'Set expiration from exam date and period'}]},
            ],
        },
        {
            id: 'state', title: 'MEDICAL EXAMINER DETERMINATION (State)', part: 'report',
            note: 'Use this section for examinations performed in accordance with the Federal Motor Carrier Safety ' +
                  'Regulations (49 CFR 391.41-391.49) with any applicable State variances (which will only be valid ' +
                  'for intrastate operations).',
            blocks: [
                determination('state', true),
                {group: 'Only when (check all that apply)', blocks: [{list: qualifiers('state', true)}]},
                exemptionKinds('state'),
                {group: 'Medical Examination Report amended', blocks: [
                    {row: [area('state.amendReason', 'Medical Examination Report amended (specify reason)')]},
                    {row: [text('state.amendSignature', "Medical Examiner's Signature (typed name)", 'l',
                                {caption: "Medical Examiner's Signature", signature: true}),
                           entry('state.amendDate', 'Date')]},
                ]},
            ],
        },
        {
            id: 'certificate', title: "MCSA-5876 Medical Examiner's Certificate", part: 'certificate',
            help: 'Filled from the report above; change the report to change the certificate.',
            blocks: [{certificate: true}],
        },
    ];

    // The kinds of block a section holds:
    //   {row: [field...]}           fields side by side (also {derived} and {action} entries)
    //   {list: [field...]}          fields one under another
    //   {static: text}              printed text of the form
    //   {help: text}                the page's own advice: on screen only, never printed
    //   {group: title, blocks}      a titled group of blocks
    //   {questions | systems, captions, lead}
    //                               numbered items answered with options (captioned as given)
    //   {choices: field}            a radio group whose options carry their own fields
    //   {certificate: true}         where the certificate is shown
    // A block may carry paper: false (a field of ours, not of the official
    // form: shown, never printed); a row entry may carry it too.
    // walk() calls the visitor's method for each block's kind, in order, with
    // the context given; a kind the visitor has no method for is passed over,
    // and so is a block for which the visitor's skip(block) is true.
    // group(title, context, inner) walks its blocks by calling inner(context)
    // (without a group method they are walked in the same context).
    // answers(items, block, context) gets the numbered items flattened: each
    // {name, num, label, sub}, a sub-question following its question.
    function answerItems(block) {
        const items = [];
        for (const item of block.questions || block.systems) {
            items.push({name: item.name, num: item.num, label: item.label, sub: false});
            if (item.sub) {
                items.push({name: item.sub.name, num: item.num, label: item.sub.label, sub: true});
            }
        }
        return items;
    }

    function walk(blocks, visitor, context) {
        for (const block of blocks) {
            if (visitor.skip?.(block)) {
                continue;
            }
            if (block.row) {
                visitor.row?.(block.row, context);
            } else if (block.list) {
                visitor.list?.(block.list, context);
            } else if (block.static) {
                visitor.static?.(block.static, context);
            } else if (block.help) {
                visitor.help?.(block.help, context);
            } else if (block.group) {
                const inner = (innerContext) => walk(block.blocks, visitor, innerContext);
                if (visitor.group) {
                    visitor.group(block.group, context, inner);
                } else {
                    inner(context);
                }
            } else if (block.questions || block.systems) {
                visitor.answers?.(answerItems(block), block, context);
            } else if (block.choices) {
                visitor.choices?.(block.choices, context);
            } else if (block.certificate) {
                visitor.certificate?.(context);
            }
        }
    }

    // Every field in form order, with the section it belongs to.
    const FIELDS = [];
    const addField = (field, section) => {
        FIELDS.push({...field, section: section.id});
        for (const option of field.options || []) {
            for (const extra of option[2] || []) {
                addField(extra, section);
            }
        }
    };
    const fieldCollector = {
        row: (fields, section) => fields.filter((f) => f.name).forEach((f) => addField(f, section)),
        list: (fields, section) => fields.forEach((f) => addField(f, section)),
        choices: (field, section) => addField(field, section),
        answers: (items, block, section) => {
            for (const item of items) {
                addField(radio(item.name, `${item.num}. ${item.label}`, block.captions, {req: true}), section);
            }
        },
    };
    for (const section of SECTIONS) {
        walk(section.blocks, fieldCollector, section);
    }
    const BY_NAME = new Map(FIELDS.map((f) => [f.name, f]));
    const unshown = [...RULES.keys()].filter((name) => !BY_NAME.has(name));
    if (unshown.length) {
        throw new Error(`rules.json gives value rules to fields the form does not have: ${unshown.join(', ')}`);
    }

    return Object.freeze({
        sections: SECTIONS,
        walk,
        fields: FIELDS,
        field: (name) => BY_NAME.get(name),
        optionsFor,
        healthQuestions: HEALTH_QUESTIONS,
        bodySystems: BODY_SYSTEMS,
        sectionTitle: (id) => SECTIONS.find((s) => s.id === id).title,
    });
})();
