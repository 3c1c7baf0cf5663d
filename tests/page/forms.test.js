// The official forms on paper and the checks before printing: the packet and
// the certificate printed to PDF on US Letter by the engine's print operation,
// read back with poppler (pages rendered to PNG in test-output).
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const O = KelvarinOfficial;
    const OMB_LINES = [`OMB No. ${KelvarinRules.forms.ombNumber}`, `Expiration Date: ${KelvarinRules.forms.ombExpires}`];

    // A page's text with its line breaks and runs of spaces as single spaces.
    const flat = (text) => text.replace(/\s+/g, ' ');
    const isCertificate = (text) => text.includes(`Form ${KelvarinRules.forms.certificate}`);

    // The words of the page's own help: hints, help texts, the labels' notes.
    function screenOnlyTexts() {
        const texts = KelvarinSchema.fields.filter((f) => f.hint).map((f) => f.hint);
        const collect = {help: (text) => texts.push(text)};
        for (const section of KelvarinSchema.sections) {
            texts.push(...[section.help].filter(Boolean));
            KelvarinSchema.walk(section.blocks, collect);
        }
        texts.push('(typed name)', document.getElementById('certificateCdlNote').textContent,
                   document.getElementById('certificateNotIssued').textContent);
        return texts;
    }

    // The captions of the official MCSA-5875 (its text as pdftotext -layout
    // gives it), page by page: each line cut where the layout leaves a gap.
    async function officialCaptions() {
        const text = await host.fixture('mcsa-5875-rev2025.txt');
        return text.split('=== PAGE BREAK ===').filter((page) => page.trim()).map((page) =>
            page.split('\n').flatMap((line) => line.split(/\s{2,}/)).map((s) => s.trim()).filter(Boolean));
    }

    test('the blank packet has every caption of the official report on the page of the same number', async () => {
        const pages = await officialCaptions();
        assert.equal(pages.length, 5, 'the official report has five pages');
        assert.ok(pages.every((captions) => captions.length > 20), 'each page has its captions');
        await host.must(SCRIPTS.newRecord);
        const printed = await host.print('packet-blank');
        assert.equal(printed.pages, 6, 'the five pages of the report and the certificate');
        const missing = pages.flatMap((captions, i) => captions.filter((caption) =>
            !flat(printed.texts[i]).includes(flat(caption))).map((caption) => `page ${i + 1}: ${caption}`));
        assert.deepEqual(missing, [], 'captions not found on their page');
        assert.ok(isCertificate(printed.texts[5]), 'the certificate follows the report');
    });

    test('the certificate carries the official headings, notices, captions and OMB lines, blank and filled', async () => {
        for (const [script, name] of [[SCRIPTS.newRecord, 'packet-blank'], [SCRIPTS.fillTestData, 'packet-official']]) {
            await host.must(script);
            const printed = await host.print(name);
            const certificates = printed.texts.filter(isCertificate);
            assert.equal(certificates.length, 1, `${name}: one certificate page`);
            const certificate = flat(certificates[0]);
            for (const words of [...O.agency, O.subtitle, O.certificate.title, `Form ${O.certificate.form}`, ...OMB_LINES,
                                 O.burdenTitle, 'approximately 1 minute per response', O.sensitive,
                                 'I certify that I have examined', 'in accordance with (please check only one):',
                                 "Medical Examiner's Signature", "Medical Examiner's Name (please print or type)",
                                 'Date Certificate Signed', 'National Registry Number', "Driver's Signature",
                                 "Driver's Address", "Driver's License Number", 'Issuing State/Province',
                                 'CLP/CDL Applicant/Holder', 'Other Practitioner (specify)',
                                 "Medical Examiner's Certificate Expiration Date"]) {
                assert.ok(certificate.includes(words), `${name}, certificate: "${words}"`);
            }
        }
        // Filled: the choices print as ticked boxes.
        const printed = await host.print('packet-official');
        const certificate = flat(printed.texts[printed.pages - 1]);
        for (const words of ['\u2612 the Federal Motor Carrier Safety Regulations', '\u2610 the Federal Motor Carrier',
                             '\u2612 Wearing corrective lenses', '\u2610 MD \u2612 DO', '\u2612 Yes \u2610 No']) {
            assert.ok(certificate.includes(words), `certificate: "${words}"`);
        }
    });

    test('no words of the screen\'s help reach paper, and signature lines stay blank', async () => {
        const hidden = screenOnlyTexts();
        assert.ok(hidden.length >= 5, `${hidden.length} help texts`);
        for (const [script, name] of [[SCRIPTS.newRecord, 'packet-blank'], [SCRIPTS.fillTestData, 'packet-help']]) {
            await host.must(script);
            const printed = flat((await host.print(name)).texts.join(' '));
            for (const text of hidden) {
                assert.ok(!printed.includes(flat(text)), `${name}: "${text}" is not printed`);
            }
            assert.ok(![...document.querySelectorAll('#printPacket .p-label')].some((n) => n.textContent === 'Stage'),
                      `${name}: no blood-pressure stage`);
        }
        const printed = flat((await host.print('packet-help')).texts.join(' '));
        for (const typed of ['Marcus L. Testwood', 'M. E. Exampleton, DO']) {
            assert.ok(!printed.includes(typed), `the typed signature "${typed}" is not printed`);
        }
        assert.ok(printed.includes("Medical Examiner's Name (please print or type) Morgan E. Exampleton"),
                  'the examiner\'s name is printed on the name line');
    });

    test('Print Certificate prints the certificate alone, on one page', async () => {
        await host.must(SCRIPTS.fillTestData);
        const printed = await host.print('certificate-alone', SCRIPTS.prepareCertificatePacket);
        assert.equal(printed.pages, 1);
        assert.ok(isCertificate(printed.texts[0]) && !/Page \d+ of/.test(printed.texts[0]));
        assert.ok(flat(printed.texts[0]).includes('Last Name: Testwood First Name: Marcus'));
        // The full packet afterwards is whole again.
        assert.ok((await host.print('packet-after-certificate')).pages > 1);
    });

    // The checks the host runs before printing, as it reads them.
    async function printProblems(what = 'packet') {
        await host.must(what === 'packet' ? SCRIPTS.printProblemsOfPacket : SCRIPTS.printProblemsOfCertificate);
        const text = await host.getBuffer();
        return text === '' ? [] : text.split('\n');
    }

    test('the checks before printing find the determination\'s and the certificate\'s problems', async () => {
        await host.must(SCRIPTS.newRecord);
        assert.deepEqual(await printProblems(), [], 'a blank form prints as the blank packet');
        await host.must(SCRIPTS.fillTestData);
        assert.deepEqual(await printProblems(), [], 'the test data is clean');
        assert.deepEqual(await printProblems('certificate'), []);
        const cases = [
            ['both determinations, 1 year, expiring 2 years out',
             {'state.outcome': 'meet', 'certificate.expirationDate': KelvarinStandards.expirationFor(
                 KelvarinForm.get('exam.date'), 24)},
             ['Medical Examiner Determination (Federal) and (State)', 'does not follow from the date of examination']],
            ['no determination', {'federal.outcome': ''},
             ['choose one outcome in Medical Examiner Determination (Federal) or (State).']],
            ['qualifiers on "does not meet"', {'federal.outcome': 'not-meet', 'federal.notMeetReason': 'Vision.'},
             ['Qualifiers: a driver who does not meet the standards']],
            ['no examiner identity', {'examiner.name': '', 'examiner.registryNumber': '12'},
             ['Medical Examiner\'s Name', 'National Registry Number: must be 10 digits']],
            ['a 2-year certificate for Stage 1 blood pressure',
             {'federal.outcome': 'meet-2yr', 'certificate.expirationDate': KelvarinStandards.expirationFor(
                 KelvarinForm.get('exam.date'), 24)}, ['Stage 1']],
        ];
        for (const [name, fields, expected] of cases) {
            await host.must(SCRIPTS.fillTestData);
            assert.ok((await host.applyPartial(record(fields))).ok, name);
            const found = await printProblems();
            for (const words of expected) {
                assert.ok(found.some((line) => line.includes(words)), `${name}: "${words}" in ${JSON.stringify(found)}`);
            }
        }
        // A missing optional entry stops nothing.
        await host.must(SCRIPTS.fillTestData);
        assert.ok((await host.applyPartial(record({'driver.email': '', 'record.medicalRecordNumber': '',
                                                   'history.comments': ''}))).ok);
        assert.deepEqual(await printProblems(), []);
        // A pending determination prints its report without a question.
        assert.ok((await host.applyPartial(record({'federal.outcome': 'pending', 'federal.pendingReason': 'Sleep study.',
                                                   'federal.followUpDate': KelvarinStandards.formatIso(KelvarinStandards.addDays(
                                                       KelvarinStandards.parseDate(KelvarinForm.get('exam.date')), 10)),
                                                   'federal.q.lenses': false}))).ok);
        assert.deepEqual(await printProblems(), []);
        // "Go to the first problem" focuses its field.
        await host.must(SCRIPTS.printProblemsOfPacket);
        assert.ok((await host.applyPartial(record({'examiner.name': ''}))).ok);
        assert.ok((await printProblems()).length > 0);
        await host.must(SCRIPTS.showFirstPrintProblem);
        assert.equal(document.activeElement.name, 'examiner.name');
    });
    test('the State section offers only the form\'s choices; an older record\'s pending or incomplete shows', async () => {
        const shown = (prefix, option) => getComputedStyle(
            document.getElementById(`f-${prefix}-outcome--${option}`).closest('.choice')).display !== 'none';
        const cases = [
            // [the State determination held, the State choices shown]
            ['', ['not-meet', 'meet', 'meet-monitoring']],
            ['meet', ['not-meet', 'meet', 'meet-monitoring']],
            ['pending', ['not-meet', 'meet', 'meet-monitoring', 'pending']],
            ['incomplete', ['not-meet', 'meet', 'meet-monitoring', 'incomplete']],
        ];
        for (const [held, expected] of cases) {
            await host.must(SCRIPTS.fillTestData);
            assert.ok((await host.load(record({'state.outcome': held, 'state.pendingReason': held === 'pending' ?
                'Awaiting the sleep study.' : ''}))).ok, held);
            const options = KelvarinSchema.field('state.outcome').options.map(([value]) => value);
            assert.deepEqual(options.filter((option) => shown('state', option)), expected, held);
            assert.equal(KelvarinForm.get('state.outcome'), held);
            const note = document.querySelector(`#f-state-outcome--${held || 'x'}`)?.closest('.choice')
                .querySelector('.retired-note');
            assert.equal(Boolean(note && note.getClientRects().length), ['pending', 'incomplete'].includes(held), held);
            // The Federal section offers all of its own.
            assert.ok(['pending', 'incomplete'].every((option) => shown('federal', option)));
        }
        // Chosen another way, the old choice goes away.
        document.getElementById('f-state-outcome--meet').click();
        assert.ok(!shown('state', 'pending'));
    });

})();
