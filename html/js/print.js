// Kelvarin form page: the print packet.
//
// preparePrintPacket() lays the Medical Examination Report (MCSA-5875) out
// as its printing of 3/27/2025 has it, page for page, on US Letter sheets of
// fixed size (kelvarin.css: .sheet): the same five pages with the same
// captions, numbering, check boxes and notices, the running header of pages
// 2 to 5 and the "Rev 3/27/2025" and "Page N" footer. Each value goes into
// the box the form has for it; what does not fit its box goes on
// continuation sheets after page 5, each naming the form, the driver and the
// exam date, under the item's caption with "(continued)". The Medical
// Examiner's Certificate (MCSA-5876) then follows on a sheet of its own in
// the form's one-page layout, with no header, footer or page number.
// prepareCertificatePacket() lays out the certificate alone.
// The engine has no page-margin boxes or page counters we could rely on, so
// the page breaks are ours and the printer only follows them (break-after:
// page). Only the form's own words and the values reach paper: hints, help
// and fields of ours never do. On screen the packet is never shown; in print
// only the packet is. Building is deterministic: the same form gives the
// same packet each time.
'use strict';

const KelvarinPrint = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const O = KelvarinOfficial;
    const CHECKED = '\u2612';
    const UNCHECKED = '\u2610';
    const BLANK = '\u00a0';
    const MEETS = ['meet-2yr', 'meet', 'meet-monitoring'];

    const el = KelvarinDom.el;

    const YES_NO = [['yes', 'Yes'], ['no', 'No']];
    const YES_NO_UNSURE = [['yes', 'Yes'], ['no', 'No'], ['not-sure', 'Not Sure']];
    const PERIODS = [['3-months', '3 months'], ['6-months', '6 months'], ['1-year', '1 year'], ['other', 'other']];
    const CREDENTIALS = [['md', 'MD'], ['do', 'DO'], ['physician-assistant', 'Physician Assistant'],
                         ['chiropractor', 'Chiropractor'], ['advanced-practice-nurse', 'Advanced Practice Nurse']];

    // The printed text of a field's value: a date in US order, a signature
    // as a blank line for ink, whatever was typed into it.
    function valueText(v, name) {
        const field = S.field(name);
        const value = v[name];
        if (!field || field.signature || value == null || typeof value !== 'string') {
            return '';
        }
        return field.kind === 'date' ? St.formatUs(value) : value;
    }

    const box = (checked) => (checked ? CHECKED : UNCHECKED);
    const span = (className, text) => el('span', {className, text});
    const cap = (text) => span('p-cap', text);
    const note = (text) => span('p-note', text);
    const line = (children, className = '') => el('div', {className: `p-line ${className}`}, children);
    const tick = (checked, ...children) => el('span', {className: 'p-tick'}, [`${box(checked)} `, ...children]);

    // The options of a radio group as labelled check boxes, the chosen one
    // ticked; bare gives the boxes alone, under a header of the options.
    function marks(v, name, options, bare = false) {
        return el('span', {className: `p-marks${bare ? ' bare' : ''}`}, options.map(([option, label]) =>
            span('p-mark', bare ? box(v[name] === option) : `${box(v[name] === option)} ${label}`)));
    }
    const markHeads = (options) =>
        el('span', {className: 'p-marks bare head'}, options.map(([, label]) => span('p-mark', label)));

    // A page being built: the values it prints, and the boxes on it that
    // take a text, filled once the page is laid out.
    class Page {
        constructor(v) {
            this.v = v;
            this.boxes = [];
        }

        // The box of a field's text, labelled on continuation sheets with
        // caption. size: 'xs' to 'xl' in a line, 'grow' a line that takes
        // the rest of it, 'area' a box of several lines.
        value(name, caption, size = 'm') {
            const node = el('span', {className: `p-box size-${size}`, 'data-field': name});
            this.boxes.push({node, label: caption, text: valueText(this.v, name)});
            return node;
        }

        // A box with a text that is ours to give (the derived age and hearing
        // averages, the header's names): never longer than its box.
        fixed(text, size = 'm') {
            return el('span', {className: `p-box fixed size-${size}`, text: text || BLANK});
        }
    }

    // The form's top line, the same on each page of the report.
    const topLine = () => el('div', {className: 'sheet-top'}, [
        span('sheet-form', `Form ${O.report.form}`), span('sheet-omb', O.report.ombLine)]);

    const bar = (title, extra = null, className = '') =>
        el('div', {className: `p-bar ${className}`}, [span('p-bar-title', title), extra ? ' ' : null, extra]);
    const sectionHead = (title, note_) =>
        el('div', {className: 'p-section'}, [span('p-section-title', title), ' ', note(note_)]);

    // The running header of pages 2 to 5 and of the continuation sheets.
    function runningHeader(page) {
        const v = page.v;
        return line([cap('Last Name:'), page.fixed(v['driver.lastName'], 'l'),
                     cap('First Name:'), page.fixed(v['driver.firstName'], 'l'),
                     cap('DOB:'), page.fixed(St.formatUs(v['driver.dateOfBirth']), 'date'),
                     cap('Exam Date:'), page.fixed(St.formatUs(v['exam.date']), 'date')], 'p-running');
    }

    const SENSITIVE = `**${O.sensitive}**`;

    function page1(page) {
        const v = page.v;
        const derived = St.derivedTexts(v);
        return [
            el('div', {className: 'p-burden'}, [el('div', {className: 'p-burden-title', text: O.burdenTitle}),
                                                 el('div', {text: O.report.burden})]),
            el('div', {className: 'p-title-block'}, [
                el('div', {className: 'p-agency'}, O.agency.map((text) => el('div', {text}))),
                el('div', {className: 'p-titles'}, [el('div', {className: 'p-title', text: O.report.title}),
                                                     el('div', {className: 'p-subtitle', text: O.subtitle})]),
            ]),
            el('div', {className: 'p-record'}, [
                el('div', {className: 'p-record-title', text: 'MEDICAL RECORD #'}),
                page.value('record.medicalRecordNumber', 'MEDICAL RECORD #', 'grow'),
                el('div', {className: 'p-note', text: '(or sticker)'}),
            ]),
            sectionHead('SECTION 1. Driver Information', '(to be filled out by the driver)'),
            el('div', {className: 'p-panel driver'}, [
                bar('PERSONAL INFORMATION'),
                line([cap('Last Name:'), page.value('driver.lastName', 'Last Name:', 'grow'),
                      cap('First Name:'), page.value('driver.firstName', 'First Name:', 'grow'),
                      cap('Middle Initial:'), page.value('driver.middleInitial', 'Middle Initial:', 'xs'),
                      cap('Date of Birth:'), page.value('driver.dateOfBirth', 'Date of Birth:', 'date'),
                      cap('Age:'), page.fixed(derived.age, 'xs')]),
                line([cap('Street Address:'), page.value('driver.street', 'Street Address:', 'xl'),
                      cap('City:'), page.value('driver.city', 'City:', 'l'),
                      cap('State/Province:'), page.value('driver.state', 'State/Province:', 's'),
                      cap('Zip Code:'), page.value('driver.zip', 'Zip Code:', 's')]),
                line([cap('Driver\u2019s License Number:'),
                      page.value('driver.licenseNumber', 'Driver\u2019s License Number:', 'grow'),
                      cap('Issuing State/Province:'), page.value('driver.licenseState', 'Issuing State/Province:', 's'),
                      cap('Phone:'), page.value('driver.phone', 'Phone:', 'l')]),
                line([el('span', {className: 'p-cap'}, ['E-Mail ', note('(optional)'), ':']), page.value('driver.email', 'E-Mail:', 'grow'),
                      cap('CLP/CDL Applicant/Holder*:'), marks(v, 'driver.clpCdl', YES_NO)]),
                line([span('p-push', ''), cap('Driver ID Verified By**:'),
                      page.value('driver.idVerifiedBy', 'Driver ID Verified By:', 'xl')]),
                line([cap('Has your USDOT/FMCSA medical certificate ever been denied or issued for less than 2 years?'),
                      marks(v, 'driver.priorCertDenied', YES_NO_UNSURE)]),
                el('div', {className: 'p-footnotes'}, [
                    span('', '*CLP/CDL Applicant/Holder: See instructions for definitions.'),
                    span('', '**Driver ID Verified By: Record what type of photo ID was used to verify the identity ' +
                             'of the driver, e.g., CDL, driver\u2019s license, passport.'),
                ]),
            ]),
            el('div', {className: 'p-panel history grow'}, [
                bar('DRIVER HEALTH HISTORY'),
                line([cap('Have you ever had surgery? If \u201cyes,\u201d please list and explain below.'),
                      marks(v, 'history.surgery', YES_NO_UNSURE)], 'p-ask'),
                page.value('history.surgeryExplain', 'Have you ever had surgery? If \u201cyes,\u201d please list ' +
                           'and explain below.', 'area'),
                line([el('span', {className: 'p-cap'}, [
                    'Are you currently taking medications ',
                    note('(prescription, over-the-counter, herbal remedies, diet supplements)'), '?',
                    el('br'), 'If \u201cyes,\u201d please describe below.']),
                      marks(v, 'history.medications', YES_NO_UNSURE)], 'p-ask'),
                page.value('history.medicationsExplain', 'Are you currently taking medications? If \u201cyes,\u201d ' +
                           'please describe below.', 'area'),
            ]),
            el('div', {className: 'p-sensitive', text: SENSITIVE}),
        ];
    }

    // One numbered question of the health history, its boxes under the
    // columns' header.
    function question(v, item, sub = false) {
        return el('div', {className: `p-question${sub ? ' sub' : ''}`}, [
            span('p-num', sub ? '' : `${item.num}.`), span('p-words', sub ? item.sub.label : item.label),
            marks(v, sub ? item.sub.name : item.name, YES_NO_UNSURE, true),
        ]);
    }

    function questionColumn(v, items) {
        const column = el('div', {className: 'p-column'}, [
            el('div', {className: 'p-question head'}, [span('p-num', ''), span('p-words', ''),
                                                         markHeads(YES_NO_UNSURE)]),
        ]);
        for (const item of items) {
            column.append(question(v, item));
            if (item.sub) {
                column.append(question(v, item, true));
            }
        }
        return column;
    }

    function page2(page) {
        const v = page.v;
        // The form's columns: 1 to 15, and 16 to 32.
        const questions = S.healthQuestions;
        const half = 15;
        const yesCaption = 'Did you answer \u201cyes\u201d to any of questions 1-32? If so, please comment ' +
            'further on those health conditions below:';
        return [
            runningHeader(page),
            el('div', {className: 'p-panel history'}, [
                bar('DRIVER HEALTH HISTORY', note('(continued)')),
                el('div', {className: 'p-lead', text: 'Do you have or have you ever had:'}),
                el('div', {className: 'p-columns'}, [questionColumn(v, questions.slice(0, half)),
                                                     questionColumn(v, questions.slice(half))]),
            ]),
            line([cap('Other health condition(s) not described above:'),
                  marks(v, 'history.otherConditions', YES_NO_UNSURE)], 'p-ask'),
            page.value('history.otherConditionsExplain', 'Other health condition(s) not described above:',
                       'area short'),
            line([cap(yesCaption), marks(v, 'history.anyYes', YES_NO_UNSURE)], 'p-ask'),
            page.value('history.comments', yesCaption, 'area'),
            el('div', {className: 'p-panel'}, [
                bar('CMV DRIVER\u2019S SIGNATURE'),
                el('div', {className: 'p-text-block', text:
                    'I certify that the above information is accurate and complete. I understand that inaccurate, ' +
                    'false or missing information may invalidate the examination and my Medical Examiner\u2019s ' +
                    'Certificate, that submission of fraudulent or intentionally false information is a violation ' +
                    'of 49 CFR 390.35, and that submission of fraudulent or intentionally false information may ' +
                    'subject me to civil or criminal penalties under 49 CFR 390.37 and 49 CFR 386 Appendices A ' +
                    'and B.'}),
                line([cap('Driver\u2019s Signature:'), page.fixed('', 'xl'),
                      cap('Date:'), page.value('driver.signatureDate', 'Date:', 'l')]),
            ]),
            sectionHead('SECTION 2. Examination Report', '(to be filled out by the medical examiner)'),
            el('div', {className: 'p-panel exam grow'}, [
                bar('DRIVER HEALTH HISTORY REVIEW'),
                el('div', {className: 'p-note block', text:
                    'Review and discuss pertinent driver answers and any available medical records. Comment on the ' +
                    'driver\u2019s responses to the \u201chealth history\u201d questions that may affect the driver\u2019s ' +
                    'safe operation of a commercial motor vehicle (CMV).'}),
                page.value('review.comments', 'DRIVER HEALTH HISTORY REVIEW', 'area'),
            ]),
        ];
    }

    // A row of a table: its cells, each a node or a text.
    const tableRow = (cells, className = '') =>
        el('div', {className: `p-tr ${className}`}, cells.map((c) => (typeof c === 'string' ? span('p-td', c) :
            el('span', {className: 'p-td'}, [c]))));

    function testing(page) {
        const v = page.v;
        const cellBox = (name, caption) => page.value(name, caption, 'cell');
        return el('div', {className: 'p-panel exam'}, [
            bar('TESTING'),
            line([cap('Pulse Rate:'), page.value('testing.pulseRate', 'Pulse Rate:', 's'),
                  cap('Pulse rhythm regular:'), marks(v, 'testing.pulseRegular', YES_NO),
                  span('p-push', ''),
                  cap('Height:'), page.value('testing.heightFeet', 'Height (feet):', 'xs'), note('feet'),
                  page.value('testing.heightInches', 'Height (inches):', 'xs'), note('inches'),
                  cap('Weight:'), page.value('testing.weight', 'Weight:', 's'), note('pounds')]),
            el('div', {className: 'p-columns'}, [
                el('div', {className: 'p-column'}, [
                    tableRow([span('p-head', 'Blood Pressure'), 'Systolic', 'Diastolic'], 'head'),
                    tableRow(['Sitting', cellBox('bp.systolic', 'Blood Pressure, Sitting, Systolic'),
                              cellBox('bp.diastolic', 'Blood Pressure, Sitting, Diastolic')]),
                    tableRow([el('span', {}, ['Second reading', el('br'), note('(optional)')]),
                              cellBox('bp.secondSystolic', 'Blood Pressure, Second reading, Systolic'),
                              cellBox('bp.secondDiastolic', 'Blood Pressure, Second reading, Diastolic')]),
                    el('div', {className: 'p-cap block', text: 'Other testing if indicated'}),
                    page.value('testing.other', 'Other testing if indicated', 'area short'),
                ]),
                el('div', {className: 'p-column'}, [
                    tableRow([span('p-head', 'Urinalysis'), 'Sp. Gr.', 'Protein', 'Blood', 'Sugar'], 'head urine'),
                    tableRow(['Urinalysis is required. Numerical readings must be recorded.',
                              cellBox('urine.specificGravity', 'Urinalysis, Sp. Gr.'),
                              cellBox('urine.protein', 'Urinalysis, Protein'), cellBox('urine.blood', 'Urinalysis, Blood'),
                              cellBox('urine.sugar', 'Urinalysis, Sugar')], 'urine'),
                    el('div', {className: 'p-note block', text: 'Protein, blood, or sugar in the urine may be an ' +
                        'indication for further testing to rule out any underlying medical problem.'}),
                ]),
            ]),
        ]);
    }

    function visionAndHearing(page) {
        const v = page.v;
        const derived = St.derivedTexts(v);
        // A Snellen denominator goes after the form's "20/"; a notation (CF,
        // HM, LP, NLP) stands in place of the whole fraction.
        const snellen = (kind, eye, caption) => {
            const name = `vision.${kind}.${eye}`;
            const fraction = !(St.acuity(v[name])?.code);
            return el('span', {className: 'p-td'}, [fraction ? '20/' : null,
                page.value(name, `Acuity, ${caption} ${kind === 'corrected' ? 'Corrected' : 'Uncorrected'}` +
                           (fraction ? ' 20/' : ''), 'xs')]);
        };
        const acuity = (eye, caption) => [
            span('p-td', caption), snellen('uncorrected', eye, caption), snellen('corrected', eye, caption),
        ];
        const field = (eye, caption) => eye ?
            el('span', {className: 'p-td wide'}, [caption, ' ', page.value(`vision.field.${eye}`,
                `Horizontal Field of Vision, ${caption}`, 'xs'), ' degrees']) :
            el('span', {className: 'p-td wide'}, [markHeads(YES_NO)]);
        const yesNo = (name, caption) =>
            el('div', {className: 'p-tr ask'}, [span('p-td words', caption), marks(v, name, YES_NO, true)]);
        const ears = (prefix, caption) => [
            el('div', {className: 'p-cap', text: caption}),
            el('div', {className: 'p-tr'}, ['500 Hz', '1000 Hz', '2000 Hz'].map((hz) =>
                el('span', {className: 'p-td stack'}, [hz,
                    page.value(`hearing.audio.${prefix}${hz.split(' ')[0]}`, `Audiometric Test Results, ${caption} ${hz}`,
                               'xs')]))),
        ];
        return el('div', {className: 'p-panel exam'}, [el('div', {className: 'p-columns split'}, [
            el('div', {className: 'p-column'}, [
                el('div', {className: 'p-head', text: 'Vision'}),
                el('div', {className: 'p-note block', text: 'Standard is at least 20/40 acuity (Snellen) in each eye ' +
                    'with or without correction. At least 70\u00b0 field of vision in horizontal meridian measured in ' +
                    'each eye. The use of corrective lenses should be noted on the Medical Examiner\u2019s ' +
                    'Certificate.'}),
                el('div', {className: 'p-tr head'}, [span('p-td strong', 'Acuity'), span('p-td', 'Uncorrected'),
                                                      span('p-td', 'Corrected'),
                                                      span('p-td wide', 'Horizontal Field of Vision')]),
                el('div', {className: 'p-tr'}, [...acuity('right', 'Right Eye:'), field('right', 'Right Eye:')]),
                el('div', {className: 'p-tr'}, [...acuity('left', 'Left Eye:'), field('left', 'Left Eye:')]),
                el('div', {className: 'p-tr'}, [...acuity('both', 'Both Eyes:'), field(null)]),
                yesNo('vision.colorRecognition', 'Applicant can recognize and distinguish among traffic control ' +
                      'signals and devices showing red, green, and amber colors'),
                yesNo('vision.monocular', 'Monocular vision'),
                yesNo('vision.referred', 'Referred to ophthalmologist or optometrist?'),
                yesNo('vision.documentation', 'Received documentation from ophthalmologist or optometrist?'),
            ]),
            el('div', {className: 'p-column'}, [
                el('div', {className: 'p-head', text: 'Hearing'}),
                el('div', {className: 'p-note block'}, [
                    'Standard: Must first perceive whispered voice at not less than 5 feet ', el('strong', {text: 'OR'}),
                    ' average hearing loss of less than or equal to 40 dB, in better ear (with or without hearing ' +
                    'aid).']),
                line([cap('Check if hearing aid used for test:'),
                      tick(v['hearing.aidUsed.right'] === true, 'Right Ear'),
                      tick(v['hearing.aidUsed.left'] === true, 'Left Ear'),
                      tick(v['hearing.aidUsed.neither'] === true, 'Neither')]),
                el('div', {className: 'p-tr head'}, [span('p-td strong words', 'Whisper Test Results'),
                                                      span('p-td', 'Right Ear'), span('p-td', 'Left Ear')]),
                el('div', {className: 'p-tr'}, [
                    el('span', {className: 'p-td words'}, ['Record distance ', note('(in feet)'),
                        ' from driver at which a forced whispered voice can first be heard']),
                    el('span', {className: 'p-td'}, [page.value('hearing.whisper.right',
                        'Whisper Test Results, Right Ear', 'xs')]),
                    el('span', {className: 'p-td'}, [page.value('hearing.whisper.left',
                        'Whisper Test Results, Left Ear', 'xs')]),
                ]),
                el('div', {className: 'p-head', text: 'OR'}),
                el('div', {className: 'p-cap strong', text: 'Audiometric Test Results'}),
                el('div', {className: 'p-columns'}, [el('div', {className: 'p-column'}, ears('right', 'Right Ear:')),
                                                     el('div', {className: 'p-column'}, ears('left', 'Left Ear:'))]),
                line([cap('Average (right):'), page.fixed(derived.avgRight, 's'),
                      cap('Average (left):'), page.fixed(derived.avgLeft, 's')]),
            ]),
        ])]);
    }

    function physical(page) {
        const v = page.v;
        const systems = S.bodySystems;
        const half = Math.ceil(systems.length / 2);
        const column = (items) => el('div', {className: 'p-column'}, [
            // One run of text, so that it reads as the form's "Normal Abnormal".
            el('div', {className: 'p-tr head systems'}, [span('p-td strong words', 'Body System'),
                                                          span('p-marks head text', 'Normal Abnormal')]),
            ...items.map((item) => el('div', {className: 'p-tr systems'}, [
                span('p-td words', `${item.num}. ${item.label}`),
                marks(v, item.name, [['normal', 'Normal'], ['abnormal', 'Abnormal']], true)])),
        ]);
        const discuss = 'Discuss any abnormal answers in detail in the space below and indicate whether it would ' +
            'affect the driver\u2019s ability to operate a CMV.';
        return el('div', {className: 'p-panel exam grow'}, [
            bar('PHYSICAL EXAMINATION'),
            el('div', {className: 'p-text-block', text:
                'The presence of a certain condition may not necessarily disqualify a driver, particularly if the ' +
                'condition is controlled adequately, is not likely to worsen, or is readily amenable to treatment. ' +
                'Even if a condition does not disqualify a driver, the Medical Examiner may consider deferring the ' +
                'driver temporarily. Also, the driver should be advised to take the necessary steps to correct the ' +
                'condition as soon as possible, particularly if neglecting the condition could result in a more ' +
                'serious illness that might affect driving.'}),
            el('div', {className: 'p-text-block', text: 'Check the body systems for abnormalities.'}),
            el('div', {className: 'p-columns'}, [column(systems.slice(0, half)), column(systems.slice(half))]),
            el('div', {className: 'p-note block'}, [discuss, el('br'), 'Enter applicable item number before each comment.']),
            page.value('physical.comments', 'PHYSICAL EXAMINATION: Discuss any abnormal answers', 'area'),
        ]);
    }

    const page3 = (page) => [runningHeader(page), testing(page), visionAndHearing(page), physical(page)];

    // A determination's choice with its reason on the line beside it.
    function choice(page, prefix, value, words, reason) {
        const checked = page.v[`${prefix}.outcome`] === value;
        if (!reason) {
            return line([tick(checked, words)], 'p-choice');
        }
        return line([tick(checked, words, ' ', note('(specify reason)'), ':'),
                     page.value(`${prefix}.${reason}`, `${words} (specify reason):`, 'grow')], 'p-choice');
    }

    // The qualifiers and the period of a "meets standards" determination.
    function qualification(page, prefix, forState) {
        const v = page.v;
        const q = (key) => v[`${prefix}.q.${key}`] === true;
        const waiverCaption = 'Accompanied by a waiver/exemption (specify type):';
        return [
            line([cap('Driver qualified for:'), marks(v, `${prefix}.period`, PERIODS.slice(0, 3)),
                  tick(v[`${prefix}.period`] === 'other', 'other ', note('(specify):')),
                  page.value(`${prefix}.periodOther`, 'Driver qualified for: other (specify):', 'l')], 'p-indent'),
            line([tick(q('lenses'), 'Wearing corrective lenses'), tick(q('hearingAid'), 'Wearing hearing aid'),
                  tick(q('waiver'), 'Accompanied by a waiver/exemption ', note('(specify type)'), ':'),
                  page.value(`${prefix}.q.waiverType`, waiverCaption, 'grow')], 'p-indent'),
            forState ?
                line([tick(q('spe'), 'Accompanied by a Skill Performance Evaluation (SPE) Certificate'),
                      tick(q('grandfathered'), 'Grandfathered from State requirements (State)')], 'p-indent') :
                line([tick(q('spe'), 'Accompanied by a Skill Performance Evaluation (SPE) Certificate')], 'p-indent'),
            forState ? null :
                line([tick(q('intracity'), 'Driving within an exempt intracity zone (see 49 CFR 391.62) (Federal)')],
                     'p-indent'),
        ];
    }

    const ATTESTATION = 'I have performed this evaluation for certification. I have personally reviewed all ' +
        'available records and recorded information pertaining to this evaluation, and attest that, to the best ' +
        'of my knowledge, I believe it to be true and correct.';

    // The examiner's block that closes each determination page, with the
    // details of e, the values for that page.
    function examinerBlock(page, e) {
        const at = (name, caption, size) => {
            const node = el('span', {className: `p-box size-${size}`, 'data-field': name});
            page.boxes.push({node, label: caption, text: valueText(e, name)});
            return node;
        };
        const credential = e['examiner.credential'];
        return [
            el('div', {className: 'p-text-block', text: ATTESTATION}),
            line([cap('Medical Examiner\u2019s Signature:'), page.fixed('', 'xl')]),
            line([el('span', {className: 'p-cap'}, ['Medical Examiner\u2019s Name ', note('(please print or type)'), ':']),
                  at('examiner.name', 'Medical Examiner\u2019s Name (please print or type):', 'grow')]),
            line([cap('Medical Examiner\u2019s Address:'), at('examiner.street', 'Medical Examiner\u2019s Address:', 'grow'),
                  cap('City:'), at('examiner.city', 'City:', 'm'), cap('State:'), at('examiner.state', 'State:', 'xs'),
                  cap('Zip Code:'), at('examiner.zip', 'Zip Code:', 's')]),
            line([cap('Medical Examiner\u2019s Telephone Number:'),
                  at('examiner.phone', 'Medical Examiner\u2019s Telephone Number:', 'grow'),
                  cap('Date Certificate Signed:'), at('certificate.dateSigned', 'Date Certificate Signed:', 'l')]),
            line([cap('Medical Examiner\u2019s State License, Certificate, or Registration Number:'),
                  at('examiner.licenseNumber', 'Medical Examiner\u2019s State License, Certificate, or Registration ' +
                     'Number:', 'grow'),
                  cap('Issuing State:'), at('examiner.licenseState', 'Issuing State:', 'xs')]),
            line(CREDENTIALS.map(([value, label]) => tick(credential === value, label))),
            line([tick(credential === 'other', 'Other Practitioner ', note('(specify)'), ':'),
                  at('examiner.credentialOther', 'Other Practitioner (specify):', 'grow')]),
            line([cap('National Registry Number:'), at('examiner.registryNumber', 'National Registry Number:', 'l'),
                  span('p-push', ''),
                  el('span', {className: 'p-framed'}, [
                      cap('Medical Examiner\u2019s Certificate Expiration Date:'),
                      at('certificate.expirationDate', 'Medical Examiner\u2019s Certificate Expiration Date:', 'date')])]),
        ];
    }

    function page4(page) {
        const v = page.v;
        const pending = v['federal.outcome'] === 'pending';
        const amended = Boolean(v['federal.amendReason'] || v['federal.amendDate']);
        return [
            runningHeader(page),
            el('div', {className: 'p-warning', text: 'Please complete only one of the following (Federal or State) ' +
                       'Medical Examiner Determination sections:'}),
            el('div', {className: 'p-panel exam'}, [
                bar('MEDICAL EXAMINER DETERMINATION (Federal)'),
                el('div', {className: 'p-use', text: 'Use this section for examinations performed in accordance ' +
                           'with the Federal Motor Carrier Safety Regulations (49 CFR 391.41-391.49):'}),
                choice(page, 'federal', 'not-meet', 'Does not meet standards', 'notMeetReason'),
                choice(page, 'federal', 'meet-2yr', 'Meets standards in 49 CFR 391.41; qualifies for 2-year certificate'),
                choice(page, 'federal', 'meet-monitoring', 'Meets standards, but periodic monitoring required',
                       'monitoringReason'),
                ...qualification(page, 'federal', false),
                choice(page, 'federal', 'pending', 'Determination pending', 'pendingReason'),
                line([tick(pending && Boolean(v['federal.followUpDate']), 'Return to medical exam office for ' +
                           'follow-up on ', note('(must be 45 days or less):')),
                      page.value('federal.followUpDate', 'Return to medical exam office for follow-up on:', 'l')],
                     'p-indent'),
                line([tick(amended, 'Medical Examination Report amended ', note('(specify reason)'), ':'),
                      page.value('federal.amendReason', 'Medical Examination Report amended (specify reason):',
                                 'grow')], 'p-indent'),
                line([note('(if amended)'), cap(' Medical Examiner\u2019s Signature:'), page.fixed('', 'l'),
                      cap('Date:'), page.value('federal.amendDate', '(if amended) Date:', 'l')], 'p-indent2'),
                choice(page, 'federal', 'incomplete', 'Incomplete examination', 'incompleteReason'),
                el('div', {className: 'p-framed notice', text: 'If the driver meets the standards outlined in ' +
                           '49 CFR 391.41, then complete a Medical Examiner\u2019s Certificate as stated in ' +
                           '49 CFR 391.43(h), as appropriate.'}),
                ...examinerBlock(page, examinerValues(v, 'federal')),
            ]),
        ];
    }

    function page5(page) {
        return [
            runningHeader(page),
            el('div', {className: 'p-panel exam'}, [
                bar('MEDICAL EXAMINER DETERMINATION (State)'),
                el('div', {className: 'p-use', text: 'Use this section for examinations performed in accordance ' +
                           'with the Federal Motor Carrier Safety Regulations (49 CFR 391.41-391.49) with any ' +
                           'applicable State variances (which will only be valid for intrastate operations):'}),
                choice(page, 'state', 'not-meet', 'Does not meet standards in 49 CFR 391.41 with any applicable ' +
                       'State variances', 'notMeetReason'),
                choice(page, 'state', 'meet', 'Meets standards in 49 CFR 391.41 with any applicable State variances'),
                choice(page, 'state', 'meet-monitoring', 'Meets standards, but periodic monitoring required',
                       'monitoringReason'),
                ...qualification(page, 'state', true),
                el('div', {className: 'p-framed notice', text: 'If the driver meets the standards outlined in ' +
                           '49 CFR 391.41, with applicable State variances, then complete a Medical Examiner\u2019s ' +
                           'Certificate, as appropriate.'}),
                ...examinerBlock(page, examinerValues(page.v, 'state')),
            ]),
        ];
    }

    const PAGES = [page1, page2, page3, page4, page5];

    // What the record holds of a State determination that the form's page 5
    // has no box for (pending, incomplete, amended): it goes on the
    // continuation sheets, so that the paper never shows the State section
    // as if nothing had been decided.
    function stateBeyondTheForm(v) {
        const head = 'MEDICAL EXAMINER DETERMINATION (State): ';
        const items = [];
        const outcome = v['state.outcome'];
        if (outcome === 'pending') {
            items.push({label: `${head}Determination pending (specify reason):`, text: v['state.pendingReason'] || ''});
            if (v['state.followUpDate']) {
                items.push({label: `${head}Return to medical exam office for follow-up on:`,
                            text: valueText(v, 'state.followUpDate')});
            }
        } else if (outcome === 'incomplete') {
            items.push({label: `${head}Incomplete examination (specify reason):`,
                        text: v['state.incompleteReason'] || ''});
        }
        if (v['state.amendReason'] || v['state.amendDate']) {
            items.push({label: `${head}Medical Examination Report amended (specify reason):`,
                        text: [v['state.amendReason'], valueText(v, 'state.amendDate')].filter(Boolean).join('\n')});
        }
        return items.map(({label, text}) => ({label, text: text || BLANK, begins: true}));
    }

    // A text of any length, as it goes on continuation sheets; the only kind
    // of piece that is split across sheets. Its label and text are kept
    // beside it for the splitting.
    const longTexts = new WeakMap();
    function longText(labelText, text) {
        const piece = el('div', {className: 'p-long'}, [
            el('div', {className: 'p-label', text: labelText}),
            el('div', {className: 'p-text', text: text || BLANK}),
        ]);
        longTexts.set(piece, {label: labelText, text: text || ''});
        return piece;
    }

    // The values as printed: only the chosen determination's own entries (its
    // reason, period, follow-up date) print, and the "only when" qualifiers
    // of a section count only when that section's driver meets the
    // standards, so a "does not meet" report never shows them ticked. A form
    // nobody has begun prints as the blank packet, for paper use: without the
    // date a new form is given.
    function paperValues(v) {
        const result = {...v};
        for (const prefix of ['federal', 'state']) {
            const chosen = v[`${prefix}.outcome`];
            for (const [value, , extras] of S.field(`${prefix}.outcome`).options) {
                if (value !== chosen) {
                    for (const field of extras) {
                        result[field.name] = KelvarinForm.emptyValue(field);
                    }
                }
            }
            if (!MEETS.includes(chosen)) {
                for (const field of S.fields.filter((f) => f.name.startsWith(`${prefix}.q.`))) {
                    result[field.name] = KelvarinForm.emptyValue(field);
                }
            } else {
                result[`${prefix}.q.waiverType`] = KelvarinCertificate.waiverType(v, prefix);
            }
        }
        if (isBlank(v)) {
            result['exam.date'] = '';
        }
        // The amendments go where the form has its amendment lines, in the
        // section that holds the determination, the latest one's date beside
        // them; what does not fit goes on the continuation sheets.
        const amendments = KelvarinFinal.amendments();
        if (amendments.length) {
            const prefix = KelvarinFinal.reasonPrefix();
            const reason = `${prefix}.amendReason`;
            result[reason] = [KelvarinFinal.amendmentsText(), result[reason]].filter(Boolean).join('\n');
            const last = /^\d{4}-\d{2}-\d{2}/.exec(String(amendments[amendments.length - 1].at || ''));
            if (last && !result[`${prefix}.amendDate`]) {
                result[`${prefix}.amendDate`] = last[0];
            }
        }
        return result;
    }

    // The values of the examiner block inside a determination section: the
    // examiner's details in the section that holds the determination (the
    // Federal one when neither does), blank lines in the other.
    function examinerValues(v, prefix) {
        const outcome = St.outcome(v);
        if ((outcome ? outcome.section : 'federal') === prefix) {
            return v;
        }
        return Object.fromEntries(S.fields.map((f) => [f.name, KelvarinForm.emptyValue(f)]));
    }

    // The warning a record changed after finalizing carries on every sheet.
    function changedWarning() {
        const warning = KelvarinFinal.printWarning();
        return warning ? el('div', {className: 'sheet-changed', text: warning}) : null;
    }

    // A sheet of the report: the form's top line, the body, and the footer
    // with the form's revision and the page number (set once all are laid
    // out). Returns the body.
    function newSheet(packet, className) {
        const body = el('div', {className: 'sheet-body'});
        packet.append(el('div', {className: `sheet report ${className}`}, [
            changedWarning(),
            topLine(),
            body,
            el('div', {className: 'sheet-foot'}, [span('sheet-rev', O.report.revision), span('sheet-page', '')]),
        ]));
        return body;
    }

    // A continuation sheet: it names the form, the driver and the exam date
    // above the items it continues. Returns the body.
    function continuationSheet(packet, v) {
        const body = newSheet(packet, 'continuation');
        const page = new Page(v);
        body.before(el('div', {className: 'sheet-continued'}, [
            el('div', {className: 'p-bar', text: `${O.report.title} ${O.subtitle}: continuation sheet`}),
            runningHeader(page),
        ]));
        return body;
    }

    // The certificate's sheet: the form alone, nothing of ours around it.
    function certificateSheet(packet, v) {
        packet.append(el('div', {className: 'sheet sheet-certificate'}, [
            changedWarning(),
            el('div', {className: 'sheet-body'}, [KelvarinCertificate.render(v)]),
        ]));
    }

    const overflows = (body) => body.scrollHeight > body.clientHeight + 1;

    // A long text being put onto sheets: its label, its words (each with the
    // white space after it), the first word not yet placed, and how many
    // words the last sheet took.
    function flowingText(piece) {
        const {label, text, continued} = longTexts.get(piece);
        return {label, words: text.split(/(?<=\s)/), from: 0, perSheet: 256, continued};
    }

    // A part of a flowing text: in a box of a form page the words alone
    // (bare), on a continuation sheet under the item's caption.
    const partLabel = (flow) => (flow.from || flow.continued ? `${flow.label} (continued)` : flow.label);
    function part(flow, count) {
        const words = flow.words.slice(flow.from, flow.from + count).join('');
        return flow.bare ? el('div', {className: 'p-fill'}, [el('div', {className: 'p-text', text: words})]) :
            longText(partLabel(flow), words);
    }

    // Of the count words of flow in trial, a part laid out on the sheet of
    // body, how many end above the sheet's foot by the engine's line boxes,
    // and whether the next word's line clearly passes it. Only a guess at
    // what fits: the piece's padding and the rounding of the measures may
    // move the foot by a pixel or so.
    function wordsAbove(body, trial, flow, count) {
        const textBox = trial.lastChild;
        const text = textBox.firstChild;
        const style = getComputedStyle(trial);
        const foot = body.getBoundingClientRect().top + body.clientHeight -
            parseFloat(style.paddingBottom) - parseFloat(style.borderBottomWidth);
        const lineHeight = parseFloat(getComputedStyle(textBox).lineHeight) || 0;
        // The offset just past each word's last letter (its white space when
        // it is only that; an empty text shows as one blank).
        const ends = [];
        let offset = 0;
        for (let i = 0; i < count; ++i) {
            const word = flow.words[flow.from + i];
            offset += word.length;
            ends.push(Math.max(1, word.length > 1 && /\s$/.test(word) ? offset - 1 : offset));
        }
        // The foot of the line box that word i ends on: its letters' box and
        // the half of the line's leading below them.
        const range = document.createRange();
        const lineFoot = (i) => {
            range.setStart(text, ends[i] - 1);
            range.setEnd(text, ends[i]);
            const box = range.getBoundingClientRect();
            return box.bottom + Math.max(0, (lineHeight - box.height) / 2);
        };
        let low = 0;
        let high = count;
        while (low < high) {
            const mid = Math.ceil((low + high) / 2);
            if (lineFoot(mid - 1) <= foot + 1) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        return {above: low, nextPasses: low < count && lineFoot(low) > foot + 4};
    }

    // The largest number of the words left in flow that fit on the sheet of
    // body, as {count, placed}: placed is the piece of those words when it is
    // already on the sheet, else null. With whole, only whether all of them
    // fit (count all or 0, never placed). A long text is never laid out whole
    // to be measured: a trial of about what the last sheet took (doubled
    // until it no longer fits) shows by its line boxes where the sheet ends,
    // and a trial of that many words (and of one more, when the line boxes
    // leave a doubt) confirms it. The packet's time so grows with the text's
    // length.
    function wordsThatFit(body, flow, whole = false) {
        const left = flow.words.length - flow.from;
        // low words are known to fit, more than high are known not to.
        let low = 0;
        let high = left;
        let guess = {above: -1, nextPasses: false};
        for (let size = Math.min(left, Math.ceil(flow.perSheet * 1.25) + 1); ; size = Math.min(2 * size, left)) {
            const trial = part(flow, size);
            body.append(trial);
            if (overflows(body)) {
                high = size - 1;
                if (!whole) {
                    guess = wordsAbove(body, trial, flow, size);
                }
                trial.remove();
                break;
            }
            if (size === left) {
                if (whole) {
                    trial.remove();
                }
                return {count: left, placed: whole ? null : trial};
            }
            trial.remove();
            low = size;
        }
        if (whole) {
            return {count: 0, placed: null};
        }
        // The guess, and the word after it unless its line is clearly below
        // the foot, then halving what is left. The last trial that fits stays
        // on the sheet while it may be the answer.
        if (guess.nextPasses) {
            high = Math.min(high, guess.above);
        }
        const probes = [guess.above + 1, guess.above];
        let kept = null;
        while (low < high) {
            const probe = probes.length ? probes.shift() : Math.ceil((low + high) / 2);
            if (probe > low && probe <= high) {
                kept?.remove();
                kept = part(flow, probe);
                body.append(kept);
                if (overflows(body)) {
                    kept.remove();
                    kept = null;
                    high = probe - 1;
                } else {
                    low = probe;
                }
            }
        }
        return {count: low, placed: kept && low > 0 ? kept : null};
    }

    // Puts on the sheet of body the part of flow that fits there; returns the
    // number of words placed.
    function placePart(body, flow) {
        const {count, placed} = wordsThatFit(body, flow);
        if (count) {
            if (!placed) {
                body.append(part(flow, count));
            }
            flow.from += count;
            flow.perSheet = count;
        }
        return count;
    }

    // Puts the rest of flow on the sheet of body and on as many new sheets as
    // it needs; returns the body in use.
    function flowLong(flow, body, next) {
        for (;;) {
            const placed = placePart(body, flow);
            if (flow.from === flow.words.length) {
                return body;
            }
            if (!placed && !body.childElementCount) {
                // A word taller than a whole sheet (a long run without spaces)
                // goes on in pieces of a line or less, over the sheets it needs.
                const pieces = flow.words[flow.from].match(/[^]{1,64}/gu);
                if (pieces.length < 2) {
                    body.append(part(flow, flow.words.length - flow.from));  // cannot happen: clipped
                    return body;
                }
                flow.words.splice(flow.from, 1, ...pieces);
                continue;
            }
            body = next();
        }
    }

    // Places one unit, starting new sheets as needed; returns the body in use.
    function place(unit, body, next) {
        // A long text only ever ends a unit; it is measured by its parts.
        const last = unit[unit.length - 1];
        const long = longTexts.has(last) ? last : null;
        const lead = long ? unit.slice(0, -1) : unit;
        const appendAll = (pieces) => {
            pieces.forEach((piece) => body.append(piece));
            if (!overflows(body)) {
                return true;
            }
            pieces.forEach((piece) => piece.remove());
            return false;
        };
        const appendUnit = () => {
            if (!appendAll(lead)) {
                return false;
            }
            if (!long || wordsThatFit(body, flowingText(long), true).count) {
                if (long) {
                    body.append(long);
                }
                return true;
            }
            lead.forEach((piece) => piece.remove());
            return false;
        };
        if (appendUnit()) {
            return body;
        }
        // A unit that ends in a long text starts on this sheet when its
        // heading and some of the text fit here.
        if (long && body.childElementCount && appendAll(lead)) {
            const flow = flowingText(long);
            if (placePart(body, flow)) {
                return flow.from === flow.words.length ? body : flowLong(flow, next(), next);
            }
            lead.forEach((piece) => piece.remove());
        }
        if (body.childElementCount) {
            body = next();
            if (appendUnit()) {
                return body;
            }
        }
        // Too tall even for an empty sheet: piece by piece, long texts flowing on.
        for (const piece of lead) {
            if (!appendAll([piece])) {
                if (body.childElementCount) {
                    body = next();
                }
                body.append(piece);  // taller than a sheet: cannot happen for our pieces
            }
        }
        return long ? flowLong(flowingText(long), body, next) : body;
    }

    // Fills the boxes of a page that has been laid out, each with as much of
    // its text as it holds; returns the rest of each text that did not fit,
    // as {label, text} in the page's order.
    function fillBoxes(page) {
        const rest = [];
        for (const {node, label, text} of page.boxes) {
            if (!text) {
                continue;
            }
            // A line a little too long for its box is set smaller first, as
            // one would write it by hand; a text that does not fit even so
            // goes on at the normal size.
            const fill = (size) => {
                node.replaceChildren();
                node.classList.remove('tight', 'tighter');
                if (size) {
                    node.classList.add(size);
                }
                const flow = {label, words: text.split(/(?<=\s)/), from: 0, perSheet: 256, bare: true};
                placePart(node, flow);
                return flow;
            };
            const sizes = node.classList.contains('size-area') ? [] : ['tight', 'tighter'];
            let flow = fill('');
            for (const size of sizes) {
                if (flow.from === flow.words.length) {
                    break;
                }
                flow = fill(size);
            }
            if (flow.from < flow.words.length && sizes.length) {
                flow = fill('');
            }
            if (flow.from < flow.words.length) {
                rest.push({label, text: flow.words.slice(flow.from).join('')});
            }
        }
        return rest;
    }

    // A text that goes on from its box onto the continuation sheets, or
    // that begins there.
    function continued(label, text, begins = false) {
        const piece = longText(begins ? label : `${label} (continued)`, text);
        longTexts.set(piece, {label, text, continued: !begins});
        return piece;
    }

    // Whether a packet has been laid out since the last clear(): an edit,
    // which clears on every keystroke, touches the document only then.
    let laidOut = false;

    function clear() {
        if (!laidOut) {
            return;
        }
        laidOut = false;
        const packet = document.getElementById('printPacket');
        packet.replaceChildren();
        document.body.classList.remove('packet-ready');
    }

    // The examiner's identity as the forms carry it.
    const IDENTITY = ['examiner.name', 'examiner.licenseNumber', 'examiner.licenseState', 'examiner.registryNumber',
                      'examiner.credential', 'examiner.credentialOther'];

    // A form nobody has begun: nothing filled but the examination date and
    // the examiner's own details. It prints as the blank packet.
    const isBlank = (v) => S.fields.every((f) => ['exam', 'examiner'].includes(f.section) ||
        v[f.name] === KelvarinForm.emptyValue(f) || v[f.name] === '');

    // What should be looked at before the determination and the certificate
    // go on paper, in form order: no determination or two of them, a period
    // or an expiration date the rules do not allow (every note that conflicts
    // with the determination), qualifiers that do not fit it, and a missing
    // or malformed examiner identity, and in a packet what keeps a qualified
    // driver's certificate out of it. what is 'packet' or 'certificate'. A
    // missing optional entry is never among them. Each item: {field, message}.
    function problems(what, v) {
        if (isBlank(v)) {
            return [];
        }
        const result = KelvarinValidation.check(v);
        const found = result.problems.filter((p) => p.id === 'qualifier' ||
            (p.id === 'required' && p.field === 'federal.outcome') ||
            (p.id === 'consistency' && p.field === 'state.outcome') ||
            (['required', 'format'].includes(p.id) && IDENTITY.includes(p.field)));
        found.push(...result.notes.filter((n) => n.level === 'conflict'));
        // A qualified driver's certificate that is not ready stays out of the
        // packet; the certificate alone is refused before these are asked.
        if (what === 'packet' && St.qualifies(v)) {
            found.push(...KelvarinCertificate.refusal(v).map((r) => ({
                field: r.field, message: `${r.message} The certificate is left out of the packet.`})));
        }
        const order = new Map(S.fields.map((f, i) => [f.name, i]));
        return found.map((item, i) => ({field: item.field, message: item.message, at: [order.get(item.field), i]}))
            .sort((a, b) => (a.at[0] - b.at[0]) || (a.at[1] - b.at[1]))
            .map(({field, message}) => ({field, message}));
    }

    // Whether a packet holds the certificate: when it could be printed alone,
    // and on a form nobody has begun (the blank packet for paper use, with a
    // blank certificate to fill in by hand).
    const withCertificate = (v) => isBlank(v) || KelvarinCertificate.refusal(v).length === 0;

    // Lays out the packet: what is 'packet' (the report, then the
    // certificate when it belongs) or 'certificate' (the certificate alone).
    // Returns the number of sheets.
    function prepare(what = 'packet') {
        clear();
        laidOut = true;
        const packet = document.getElementById('printPacket');
        const v = KelvarinForm.values();
        packet.classList.add('measuring');
        try {
            if (what !== 'certificate') {
                // Filled sheets wait outside the page, so that each measure
                // lays out the sheet being filled and not every sheet so far.
                const filled = document.createDocumentFragment();
                const printed = paperValues(v);
                const rest = [];
                PAGES.forEach((build, i) => {
                    const page = new Page(printed);
                    newSheet(packet, `form-page page-${i + 1}`).append(...build(page));
                    rest.push(...fillBoxes(page));
                    filled.append(packet.lastChild);
                });
                rest.push(...stateBeyondTheForm(printed));
                if (rest.length) {
                    let body = continuationSheet(packet, printed);
                    const next = () => {
                        filled.append(packet.lastChild);
                        return continuationSheet(packet, printed);
                    };
                    for (const {label, text, begins} of rest) {
                        body = place([continued(label, text, begins)], body, next);
                    }
                }
                packet.prepend(filled);
                packet.querySelectorAll('.sheet-page').forEach((node, i) => {
                    node.textContent = `Page ${i + 1}`;
                });
            }
            if (what === 'certificate' || withCertificate(v)) {
                certificateSheet(packet, v);
            }
        } finally {
            packet.classList.remove('measuring');
        }
        document.body.classList.add('packet-ready');
        return packet.childElementCount;
    }

    return Object.freeze({prepare, clear, problems});
})();

// The names the host calls right before it prints: the whole packet, or the
// certificate alone.
function preparePrintPacket() {
    KelvarinPrint.prepare('packet');
}
function prepareCertificatePacket() {
    KelvarinPrint.prepare('certificate');
}

// Before printing, the host asks for the problems of the form that concern
// the determination and the certificate ('packet' or 'certificate'), one per
// line ("" when there are none), and may then ask to be shown the first.
let lastPrintProblems = [];
function printProblems(what) {
    lastPrintProblems = KelvarinPrint.problems(what, KelvarinForm.values());
    return lastPrintProblems.map((p) => p.message).join('\n');
}
// Before the certificate alone is printed, the host asks why it may not be,
// one reason a line ("" when it may); showFirstPrintProblem() then goes to
// the first.
function certificateRefusal() {
    lastPrintProblems = KelvarinCertificate.refusal(KelvarinForm.values());
    return lastPrintProblems.map((p) => p.message).join('\n');
}
function showFirstPrintProblem() {
    const first = lastPrintProblems[0];
    if (first) {
        KelvarinForm.focusField(first.field);
        KelvarinUi.showToast(first.message);
    }
}
