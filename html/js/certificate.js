// Kelvarin form page: the Medical Examiner's Certificate (MCSA-5876), made
// from the report's values in the layout of the official one-page form. The
// same element is shown under the form and printed on a sheet of its own.
//
// Captions marked [S] were read on published copies of the form (see
// official.js); [K] marks what no copy we saw confirmed: the order of the
// rows below the examiner's attestation and the exact captions in them.
'use strict';

const KelvarinCertificate = (() => {
    const S = KelvarinSchema;
    const St = KelvarinStandards;
    const O = KelvarinOfficial;
    const el = KelvarinDom.el;
    const CHECKED = '\u2612';
    const UNCHECKED = '\u2610';
    const BLANK = '\u00a0';

    // [S] The "only when" qualifiers, in the form's order, with the
    // determination section each applies to.
    // The type of waiver/exemption as paper gives it: the kinds checked on
    // screen ("Other" stands for what was typed), then the typed words
    // unless they already name every kind.
    function waiverType(v, section) {
        const typed = String(v[`${section}.q.waiverType`] ?? '').trim();
        const kinds = Object.entries(KelvarinRules.exemptions)
            .filter(([key]) => key !== 'other' && v[`${section}.q.exemption.${key}`] === true)
            .map(([, kind]) => kind.label.replace(/ \(.*\)$/, ''))
            .filter((name) => !typed.toLowerCase().includes(name.toLowerCase()));
        return [...kinds, typed].filter(Boolean).join('; ');
    }

    const QUALIFIERS = [
        ['lenses', 'Wearing corrective lenses', 'both'],
        ['hearingAid', 'Wearing hearing aid', 'both'],
        ['waiver', 'waiver/exemption', 'both'],
        ['spe', 'Accompanied by a Skill Performance Evaluation (SPE) Certificate', 'both'],
        ['intracity', 'Driving within an exempt intracity zone (see 49 CFR 391.62) (Federal)', 'federal'],
        ['rule391_64', 'Qualified by operation of 49 CFR 391.64 (Federal)', 'federal'],
        ['grandfathered', 'Grandfathered from State requirements (State)', 'state'],
    ];

    function box(checked, ...content) {
        return el('span', {className: 'cert-check'}, [
            el('span', {className: 'box', role: 'img', 'aria-label': checked ? 'checked' : 'not checked',
                        text: checked ? CHECKED : UNCHECKED}),
            ' ', ...content,
        ]);
    }

    // A caption over a line that holds the value (blank for ink when empty).
    function entry(caption, value, className = '') {
        return el('div', {className: `cert-entry ${className}`}, [
            el('span', {className: 'cert-label', text: caption}),
            el('span', {className: 'cert-value', text: value || BLANK}),
        ]);
    }

    const row = (...entries) => el('div', {className: 'cert-row'}, entries);

    function joinAddress(...parts) {
        return parts.filter((p) => p && p.trim()).join(', ');
    }

    // The certificate as a detached element. Nothing of the determination is
    // ticked, and no expiration date shows, unless the driver was found to
    // meet the standards.
    function render(v) {
        const outcome = St.outcome(v);
        const section = outcome ? outcome.section : '';
        const issued = St.qualifies(v);
        const cert = O.certificate;

        const head = O.heading(cert);
        const burden = el('p', {className: 'cert-burden'}, [el('strong', {text: `${O.burdenTitle} `}), cert.burden]);

        // [S] "I certify that I have examined Last Name: ... First Name: ...
        // in accordance with (please check only one):"
        const examined = el('div', {className: 'cert-examined'}, [
            el('span', {text: 'I certify that I have examined'}),
            entry('Last Name:', v['driver.lastName'], 'inline'),
            entry('First Name:', v['driver.firstName'], 'inline'),
            el('span', {text: 'in accordance with (please check only one):'}),
        ]);
        const basis = el('div', {className: 'cert-basis'}, [
            el('div', {}, [box(section === 'federal' && issued,
                               'the Federal Motor Carrier Safety Regulations (49 CFR 391.41-391.49) and, with ' +
                               'knowledge of the driving duties, I find this person is qualified, and, if ' +
                               'applicable, only when (check all that apply) OR')]),
            el('div', {}, [box(section === 'state' && issued,
                               'the Federal Motor Carrier Safety Regulations (49 CFR 391.41-391.49) with any ' +
                               'applicable State variances (which will only be valid for intrastate operations), ' +
                               'and, with knowledge of the driving duties, I find this person is qualified, and, ' +
                               'if applicable, only when (check all that apply):')]),
        ]);
        const qualifiers = el('div', {className: 'cert-qualifiers'}, QUALIFIERS.map(([key, label, applies]) => {
            const checked = issued && (applies === 'both' || applies === section) && v[`${section}.q.${key}`] === true;
            if (key === 'waiver') {
                const type = checked ? waiverType(v, section) : '';
                return box(checked, 'Accompanied by a ', el('span', {className: 'cert-fill', text: type || BLANK}),
                           ` ${label}`);
            }
            return box(checked, label);
        }));
        const attestation = el('p', {
            className: 'cert-text',
            text: 'The information I have provided regarding this physical examination is true and complete. A ' +
                  `complete Medical Examination Report Form, ${O.report.form}, with any attachments embodies my ` +
                  'findings completely and correctly, and is on file in my office.',
        });

        const credential = v['examiner.credential'];
        const credentials = el('div', {className: 'cert-credential'},
                               S.field('examiner.credential').options.map(([value, label]) => {
                                   if (value !== 'other') {
                                       return box(credential === value, label);
                                   }
                                   const other = credential === 'other' ? v['examiner.credentialOther'] : '';
                                   return box(credential === value, `${label} (specify) `,
                                              el('span', {className: 'cert-fill', text: other || BLANK}));
                               }));
        const clpCdl = v['driver.clpCdl'];
        const examiner = [
            row(entry('Medical Examiner\'s Signature', '', 'signature'),
                entry('Medical Examiner\'s Name (please print or type)', v['examiner.name'])),
            credentials,
            row(entry('Medical Examiner\'s State License, Certificate, or Registration Number',
                      v['examiner.licenseNumber']),
                entry('Issuing State', v['examiner.licenseState'], 'narrow')),
            row(entry('National Registry Number', v['examiner.registryNumber']),
                entry('Medical Examiner\'s Telephone Number', v['examiner.phone'])),
            row(entry('Date Certificate Signed', St.formatUs(v['certificate.dateSigned'])),
                entry('Medical Examiner\'s Certificate Expiration Date',
                      issued ? St.formatUs(v['certificate.expirationDate']) : '')),
        ];
        const driver = [
            row(entry('Driver\'s Signature', '', 'signature'),
                entry('Driver\'s Address',
                      joinAddress(v['driver.street'], v['driver.city'], v['driver.state'], v['driver.zip']))),
            row(entry('Driver\'s License Number', v['driver.licenseNumber']),
                entry('Issuing State/Province', v['driver.licenseState'], 'narrow'),
                el('div', {className: 'cert-entry cert-choice'}, [
                    el('span', {className: 'cert-label', text: 'CLP/CDL Applicant/Holder'}),
                    el('span', {className: 'cert-value'}, [box(clpCdl === 'yes', 'Yes'), ' ', box(clpCdl === 'no', 'No')]),
                ])),
        ];
        return el('div', {className: 'certificate'}, [
            head, burden, examined, basis, qualifiers, attestation, ...examiner, ...driver,
            el('p', {className: 'cert-sensitive', text: O.sensitive}),
        ]);
    }

    // What a certificate needs before it may be printed: the driver found to
    // meet the standards, and the lines a State licensing agency checks.
    const REQUIRED = [
        ['certificate.expirationDate', "Medical Examiner's Certificate Expiration Date"],
        ['certificate.dateSigned', 'Date Certificate Signed'],
        ['examiner.name', "Medical Examiner's Name"],
        ['examiner.licenseNumber', "Medical Examiner's State License, Certificate, or Registration Number"],
        ['examiner.licenseState', "Issuing State of the examiner's license"],
        ['examiner.registryNumber', 'National Registry Number'],
    ];

    // Why no certificate may be printed for the values v, in form order:
    // [{field, message}], empty when it may.
    function refusal(v) {
        const reasons = [];
        if (v['federal.outcome'] && v['state.outcome']) {
            reasons.push({field: 'state.outcome',
                          message: 'Both Medical Examiner Determination (Federal) and (State) hold a ' +
                                   'determination: keep only one.'});
        }
        const outcome = St.outcome(v);
        if (!outcome) {
            reasons.push({field: 'federal.outcome',
                          message: 'There is no determination: a certificate is issued only to a driver found to ' +
                                   'meet the standards.'});
        } else if (!St.qualifies(v)) {
            const [, label] = S.field(`${outcome.section}.outcome`).options.find(([value]) => value === outcome.value);
            reasons.push({field: `${outcome.section}.outcome`,
                          message: `The determination is "${label}": a certificate is issued only to a driver ` +
                                   'found to meet the standards.'});
        }
        for (const [name, caption] of REQUIRED) {
            const value = v[name];
            const missing = S.field(name).kind === 'date' ? !St.parseDate(value) : String(value ?? '').trim() === '';
            if (missing) {
                reasons.push({field: name, message: `The certificate has no ${caption}.`});
            }
        }
        return reasons;
    }

    return Object.freeze({render, refusal, waiverType});
})();
