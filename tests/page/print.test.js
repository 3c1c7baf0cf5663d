// preparePrintPacket(), prepareCertificatePacket() and the checks before
// printing: the packet printed to PDF on US Letter by the engine's print
// operation, read back with poppler (pages rendered to PNG in test-output).
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const LETTER = [612, 792];  // points
    const O = KelvarinOfficial;

    const dob = () => KelvarinStandards.formatUs(KelvarinForm.get('driver.dateOfBirth'));
    const examDate = () => KelvarinStandards.formatUs(KelvarinForm.get('exam.date'));
    // A page's text with its line breaks and runs of spaces as single spaces.
    const flat = (text) => text.replace(/\s+/g, ' ');
    const isCertificate = (text) => text.includes(`Form ${KelvarinRules.forms.certificate}`);

    // The report's pages: the form's five, then its continuation sheets.
    // Each names its form and revision and is numbered; from the second on
    // each names the driver and the exam date, and a continuation sheet says
    // what it is. A certificate page follows them, without header, footer or
    // page number.
    function assertReportPages(printed, last, first, birth, exam) {
        const report = printed.texts.filter((t) => !isCertificate(t));
        assert.ok(report.length >= 5, `${report.length} report pages`);
        assert.ok(report[0].includes(O.report.title) && report[0].includes(O.subtitle), 'page 1 has the title');
        report.forEach((text, i) => {
            const page = flat(text);
            if (i > 0) {
                for (const words of [`Last Name: ${last}`, `First Name: ${first}`, `DOB: ${birth}`, `Exam Date: ${exam}`]) {
                    assert.ok(page.includes(words.trim()), `page ${i + 1} has "${words}": ${page.slice(0, 200)}`);
                }
            }
            assert.equal(page.includes('continuation sheet'), i >= 5, `page ${i + 1}: a continuation sheet or not`);
            assert.ok(page.includes(`Page ${i + 1}`) && !page.includes(`Page ${i + 1} of`), `page ${i + 1} is numbered`);
            assert.ok(page.includes(`Form ${KelvarinRules.forms.report}`) && page.includes(O.report.revision),
                      `page ${i + 1} names its form and revision`);
        });
        for (const text of printed.texts.filter(isCertificate)) {
            assert.ok(!/Page \d+/.test(text) && !text.includes(O.report.revision),
                      'the certificate page carries nothing of the report\'s sheets');
        }
        return report.length;
    }

    // The parts of a text box's value: what its box on the form holds, then
    // each part on the continuation sheets, as [text, label, opens its sheet].
    function textParts(caption) {
        const parts = [...document.querySelectorAll('#printPacket .p-long')]
            .filter((piece) => piece.firstChild.textContent.startsWith(caption))
            .map((piece) => [piece.lastChild.textContent, piece.firstChild.textContent,
                             piece.parentNode.firstChild === piece]);
        return parts;
    }

    // What the box of the field name on the form holds.
    const boxText = (name) => document.querySelector(`#printPacket .p-box[data-field="${name}"]`).textContent;
    const REVIEW = 'DRIVER HEALTH HISTORY REVIEW';

    test('the test data prints as the report, then the certificate on a page of its own', async () => {
        await host.must(SCRIPTS.fillTestData);
        const printed = await host.print('packet-test-data');
        const sheets = document.querySelectorAll('#printPacket .sheet').length;
        console.log(`packet: ${printed.pages} pages in ${printed.pdf}`);
        assert.equal(printed.pages, sheets, 'one printed page per sheet');
        for (let i = 0; i < printed.pages; ++i) {
            assert.deepEqual([Math.round(printed.widths[i]), Math.round(printed.heights[i])], LETTER, `page ${i + 1}`);
        }
        assert.equal(assertReportPages(printed, 'Testwood', 'Marcus', dob(), examDate()), printed.pages - 1);
        const last = printed.texts[printed.pages - 1];
        assert.ok(isCertificate(last), 'the last page is the certificate');
        assert.ok(!printed.texts.slice(0, -1).some(isCertificate), 'the pages before it are the report');
        assert.ok(!last.includes('SECTION 1.') && !last.includes('MEDICAL EXAMINER DETERMINATION'),
                  'the certificate page holds nothing of the report');
        assert.ok(last.includes('ZZ123456') && last.includes('9990001234'), 'the certificate carries its details');
        // Each value on the page where the form has its box.
        for (const [page, text] of [[1, 'Appendectomy 2009'], [1, 'Street Address: 742 Example Freight Road'],
                                    [2, '\u2612 Yes \u2610 No \u2610 Not Sure Left wrist fracture 2004'],
                                    [3, 'seborrheic keratoses'], [3, '14. Vascular system'],
                                    [4, '\u2612 Meets standards, but periodic monitoring required'],
                                    [4, 'Morgan E. Exampleton'], [4, '\u2612 1 year'], [4, '\u2610 MD \u2612 DO']]) {
            assert.ok(flat(printed.texts[page - 1]).includes(text), `page ${page} holds "${text}"`);
        }
        // The State page stays blank on a Federal examination.
        assert.ok(!printed.texts[4].includes('\u2612') && !printed.texts[4].includes('Exampleton'),
                  'page 5 is left blank');
    });

    test('printing twice gives the same packet', async () => {
        await host.must(SCRIPTS.fillTestData);
        const first = await host.print('packet-first');
        const second = await host.print('packet-second');
        assert.equal(second.pages, first.pages);
        assert.deepEqual(second.texts, first.texts);
    });

    test('on screen nothing changes', async () => {
        await host.must(SCRIPTS.fillTestData);
        const before = await host.collect();
        const scroll = window.scrollY;
        const formBox = document.getElementById('form').getBoundingClientRect().height;
        await host.must(SCRIPTS.preparePrintPacket);
        assert.equal(getComputedStyle(document.getElementById('printPacket')).display, 'none');
        assert.ok(getComputedStyle(document.querySelector('.app-header')).display !== 'none');
        assert.equal(document.getElementById('form').getBoundingClientRect().height, formBox);
        assert.equal(window.scrollY, scroll);
        assert.equal(await host.collect(), before);
        // An edit after preparing drops the packet, which is out of date.
        const lastName = document.getElementById('f-driver-lastName');
        lastName.value = 'Testwood-Edited';
        lastName.dispatchEvent(new Event('input', {bubbles: true}));
        assert.equal(document.querySelectorAll('#printPacket .sheet').length, 0);
        assert.ok(!document.body.classList.contains('packet-ready'));
    });

    test('a driver found not qualified gets no certificate page', async () => {
        await host.must(SCRIPTS.fillTestData);
        const full = await host.print('packet-qualified');
        assert.ok((await host.applyPartial(record({'federal.outcome': 'not-meet',
                                                   'federal.notMeetReason': 'Stage 3 hypertension.',
                                                   'bp.secondSystolic': '184', 'bp.secondDiastolic': '112',
                                                   'certificate.expirationDate': ''}))).ok);
        const printed = await host.print('packet-not-qualified');
        assert.ok(full.texts.some(isCertificate) && !printed.texts.some(isCertificate));
        const text = flat(printed.texts[3]);
        assert.ok(text.includes('\u2612 Does not meet standards (specify reason): Stage 3 hypertension.'), text);
        // The qualifier still ticked in the form does not print.
        assert.ok(text.includes('\u2610 Wearing corrective lenses') && !text.includes('\u2612 Wearing corrective lenses'));
    });

    test('a State determination the form has no box for goes on a continuation sheet', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({'federal.outcome': '', 'state.outcome': 'pending',
                                                   'state.pendingReason': 'Awaiting the sleep study.'}))).ok);
        const printed = await host.print('packet-state-pending');
        const sheets = flat(printed.texts.slice(5).join(' '));
        assert.ok(sheets.includes('MEDICAL EXAMINER DETERMINATION (State): Determination pending (specify reason): ' +
                                  'Awaiting the sleep study.'), sheets.slice(0, 400));
        assert.ok(!printed.texts[4].includes('\u2612 Does not meet') && !printed.texts[4].includes('\u2612 Meets'));
    });

    test('what the screen holds of acuity, exemptions and other findings prints in its box', async () => {
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({
            'vision.uncorrected.right': 'CF', 'vision.corrected.right': '30', 'vision.uncorrected.left': 'nlp',
            'vision.corrected.left': 'HM', 'history.otherConditions': 'yes',
            'history.otherConditionsExplain': 'Gout, since 2019.', 'testing.other': 'EKG: sinus rhythm.',
            'federal.q.waiver': true, 'federal.q.exemption.hearing': true}))).ok);
        const printed = await host.print('packet-findings');
        const cell = (name) => document.querySelector(`#printPacket .p-box[data-field="${name}"]`).parentNode;
        for (const [name, text] of [['vision.uncorrected.right', 'CF'], ['vision.corrected.right', '20/30'],
                                    ['vision.uncorrected.left', 'nlp'], ['vision.corrected.left', 'HM']]) {
            assert.equal(cell(name).textContent, text, name);
        }
        const page3 = flat(printed.texts[2]);
        assert.ok(!/20\/\s*(CF|HM|LP|NLP)/i.test(printed.texts[2]) && page3.includes('EKG: sinus rhythm.'), page3);
        assert.ok(flat(printed.texts[1]).includes('Gout, since 2019.'));
        assert.ok(flat(printed.texts[3]).includes('\u2612 Accompanied by a waiver/exemption (specify type): Hearing'));
        // The type of waiver/exemption: the kinds checked, then the words typed.
        const cases = [
            [['hearing'], '', 'Hearing'],
            [['hearing', 'seizure'], 'FMCSA exemption 123', 'Hearing; Seizure; FMCSA exemption 123'],
            [['hearing'], 'Hearing exemption of 2024', 'Hearing exemption of 2024'],
            [['vision'], '', 'Vision'],
            [['other'], 'Skill test pending', 'Skill test pending'],
            [[], 'Typed only', 'Typed only'],
        ];
        for (const [kinds, typed, expected] of cases) {
            const fields = {'federal.q.waiver': true, 'federal.q.waiverType': typed};
            for (const key of Object.keys(KelvarinRules.exemptions)) {
                fields[`federal.q.exemption.${key}`] = kinds.includes(key);
            }
            assert.ok((await host.applyPartial(record(fields))).ok);
            await host.must(SCRIPTS.preparePrintPacket);
            assert.equal(boxText('federal.q.waiverType'), expected, JSON.stringify(kinds));
            const certificate = document.querySelector('#printPacket .sheet-certificate .cert-fill');
            assert.equal(certificate.textContent, expected, `certificate: ${JSON.stringify(kinds)}`);
        }
    });

    test('the other findings of an older record print empty, and long ones go on continuation sheets', async () => {
        await host.must(SCRIPTS.fillTestData);
        const older = JSON.parse(await host.collect());
        delete older.fields['history.otherConditionsExplain'];
        delete older.fields['testing.other'];
        assert.ok((await host.load(JSON.stringify(older))).ok);
        assert.equal(KelvarinForm.get('testing.other'), '');
        await host.must(SCRIPTS.preparePrintPacket);
        assert.equal(boxText('history.otherConditionsExplain') + boxText('testing.other'), '');
        const long = `BEGIN ${Array.from({length: 300}, (_, i) => `t${i}`).join(' ')} END`;
        for (const [name, caption] of [['history.otherConditionsExplain', 'Other health condition(s) not described'],
                                       ['testing.other', 'Other testing if indicated']]) {
            assert.ok((await host.applyPartial(record({[name]: long}))).ok);
            await host.must(SCRIPTS.preparePrintPacket);
            const parts = textParts(caption);
            assert.ok(parts.length >= 1 && parts[0][1].endsWith('(continued)'), name);
            assert.equal(boxText(name) + parts.map(([text]) => text).join(''), long, name);
            assert.ok((await host.applyPartial(record({[name]: ''}))).ok);
        }
    });

    test('a text longer than its box goes on continuation sheets, whole and in order', async () => {
        await host.must(SCRIPTS.fillTestData);
        const normal = await host.print('packet-normal');
        const words = Array.from({length: 1800}, (_, i) => `w${i}`);
        const comments = `START ${words.join(' ')}\nEND-OF-REVIEW`;
        const street = 'Building 14, Unit 3, 1200 Extraordinarily Long Industrial Parkway Service Road East';
        assert.ok((await host.applyPartial(record({'review.comments': comments, 'driver.street': street}))).ok);
        const printed = await host.print('packet-long');
        assert.equal(printed.pages, document.querySelectorAll('#printPacket .sheet').length);
        assert.ok(printed.pages > normal.pages && printed.pages <= normal.pages + 2, `${printed.pages} pages`);
        assertReportPages(printed, 'Testwood', 'Marcus', dob(), examDate());
        assert.ok(flat(printed.texts[1]).includes(`${REVIEW} Review and discuss`) && printed.texts[1].includes('START'),
                  'the text begins in its box on page 2');
        const report = printed.texts.filter((t) => !isCertificate(t));
        const sheets = report.slice(5).join(' ');
        assert.ok(flat(sheets).includes(`${REVIEW} (continued)`), 'the continuation names its item');
        // Every word once, in order, across the box and the sheets.
        assert.deepEqual(report.join(' ').match(/\bw\d+\b/g), words);
        assert.ok(sheets.includes('END-OF-REVIEW'));
        const [first, ...rest] = textParts(REVIEW);
        assert.equal(boxText('review.comments') + [first, ...rest].map(([text]) => text).join(''), comments);
        // A line too long for its box goes on as well.
        const parts = textParts('Street Address:');
        assert.equal(parts.length, 1);
        assert.equal(parts[0][1], 'Street Address: (continued)');
        assert.equal(boxText('driver.street') + parts[0][0], street);
    });

    test('a comment over many sheets goes on whole and in order, each part labelled as continued', async () => {
        await host.must(SCRIPTS.fillTestData);
        const words = Array.from({length: 12000}, (_, i) => `w${i}${i % 9 ? ' ' : '\n'}`);
        assert.ok((await host.applyPartial(record({'review.comments': words.join('')}))).ok);
        await host.must(SCRIPTS.preparePrintPacket);
        const parts = textParts(REVIEW);
        assert.ok(parts.length >= 4, `${parts.length} parts`);
        parts.forEach(([, label, opens], i) => {
            assert.equal(label, `${REVIEW} (continued)`);
            assert.ok(opens, `part ${i + 1} opens its sheet`);
        });
        assert.equal(boxText('review.comments') + parts.map(([text]) => text).join(''), words.join(''));
    });

    test('a run of text without spaces longer than a sheet goes on over the sheets it needs', async () => {
        await host.must(SCRIPTS.fillTestData);
        const run = Array.from({length: 9000}, (_, i) => `${i}\u{1F600}`).join('');
        const comments = `Pasted: ${run} end of the review.`;
        assert.ok((await host.applyPartial(record({'review.comments': comments}))).ok);
        await host.must(SCRIPTS.preparePrintPacket);
        const parts = textParts(REVIEW);
        assert.ok(parts.length >= 3, `${parts.length} parts`);
        assert.equal(boxText('review.comments') + parts.map(([text]) => text).join(''), comments);
        for (const body of document.querySelectorAll('#printPacket .sheet-body')) {
            assert.ok(body.scrollHeight <= body.clientHeight + 1, 'no part runs off its sheet');
        }
    });

    test('an empty form prints the blank packet: five blank pages with no date, and a blank certificate', async () => {
        await host.must(SCRIPTS.newRecord);
        assert.ok(KelvarinForm.get('exam.date'), 'a new form is dated today');
        const printed = await host.print('packet-empty');
        assert.equal(printed.pages, 6);
        assert.equal(assertReportPages(printed, '', '', '', ''), 5);
        assert.ok(isCertificate(printed.texts[5]));
        assert.ok(!printed.texts.join('').includes('\u2612'), 'nothing is ticked');
        const dates = printed.texts.slice(0, 5).join(' ').replaceAll(KelvarinRules.forms.ombExpires, '')
            .replaceAll(O.report.revision, '').match(/\d+\/\d+\/\d+/g);
        assert.equal(dates, null, 'no date but the form\'s own');
        // A line to write on wherever the form asks to specify.
        const asks = [...document.querySelectorAll('#printPacket .p-line')]
            .filter((line) => /\(specify|\(please print/.test(line.textContent));
        assert.ok(asks.length >= 14, `${asks.length} lines that ask to specify`);
        const packet = document.getElementById('printPacket');
        packet.classList.add('measuring');  // laid out as it is for print
        try {
            for (const line of asks) {
                const box = line.querySelector('.p-box');
                assert.ok(box && box.getBoundingClientRect().width >= 60, `a line to write on: "${line.textContent}"`);
            }
        } finally {
            packet.classList.remove('measuring');
        }
    });

})();
