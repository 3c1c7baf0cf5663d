// The longest period the findings allow, shown beside the determination with
// each limit and its rule, and the expiration date set within it. Every case
// starts from the test data dated 2025-03-14, with blood pressure below
// Stage 1 unless the case says otherwise.
'use strict';

(() => {
    const {test, assert, host, SCRIPTS, record} = KTest;
    const F = KelvarinForm;

    const BASE = {'exam.date': '2025-03-14', 'driver.dateOfBirth': '1980-06-21', 'driver.signatureDate': '2025-03-14',
                  'certificate.dateSigned': '2025-03-14', 'certificate.expirationDate': '',
                  'bp.systolic': '128', 'bp.diastolic': '82', 'bp.secondSystolic': '', 'bp.secondDiastolic': ''};
    const bp = (s, d) => ({'bp.secondSystolic': String(s), 'bp.secondDiastolic': String(d)});
    const INSULIN = {'history.q13': 'yes', 'history.q13insulin': 'yes', 'diabetes.mcsa5870Date': '2025-01-28',
                     'diabetes.glucoseRecordMonths': '6'};
    const ALTERNATIVE = {'vision.corrected.left': '200', 'vision.corrected.both': '20', 'vision.field.left': '40',
                         'vision.monocular': 'yes', 'vision.mcsa5871Date': '2025-01-28'};
    const TWO_YEARS = {'federal.outcome': 'meet-2yr', 'federal.monitoringReason': '', 'federal.period': ''};

    function open(change) {
        loadRecord(record({...KelvarinTestData.values(), ...BASE, ...change}));
    }

    const shown = () => [...document.querySelectorAll('#federal-periodLimits .limit')].map((n) => n.textContent);

    test('beside the determination: the longest period the findings allow, each limit with its rule', async () => {
        // [case, change, first line, each limit line: its period and words]; every
        // limit ends with its rule (the rules and their words live in rules.js
        // and validate.js).
        const cases = [
            ['no limiting finding', {}, 'Longest period the findings allow: 2 years (49 CFR 391.45(b)).', []],
            ['Stage 1', bp(146, 92), 'Longest period the findings allow: 1 year.',
             [/^1 year at most: Blood pressure 146\/92 .*Stage 1/]],
            ['Stage 2', bp(165, 101), 'Longest period the findings allow: 3 months.',
             [/^3 months at most: Blood pressure 165\/101 .*Stage 2/]],
            ['treated hypertension', {'bp.treated': 'yes'}, 'Longest period the findings allow: 1 year.',
             [/^1 year at most: Blood pressure: hypertension on treatment.*guidance\)$/]],
            ['insulin', INSULIN, 'Longest period the findings allow: 1 year.',
             [/^1 year at most: Insulin-treated diabetes/]],
            ['insulin without 3 months of glucose records', {...INSULIN, 'diabetes.glucoseRecordMonths': '2'},
             'Longest period the findings allow: 3 months.',
             [/^3 months at most: Insulin-treated diabetes: 2 months of electronic glucose records/,
              /^1 year at most: Insulin-treated diabetes/]],
            ['alternative vision standard', ALTERNATIVE, 'Longest period the findings allow: 1 year.',
             [/^1 year at most: Vision: .*alternative vision standard \(49 CFR 391\.44\)/]],
            ['exempt intracity zone', {'federal.q.intracity': true}, 'Longest period the findings allow: 1 year.',
             [/^1 year at most: .*exempt intracity zone drivers/]],
            ['qualified by 391.64', {'federal.q.rule391_64': true}, 'Longest period the findings allow: 1 year.',
             [/^1 year at most: .*drivers qualified by 49 CFR 391\.64/]],
            ['controlled after Stage 3', {'previous.bpStage': 'stage-3', 'previous.examDate': '2024-09-14'},
             'Longest period the findings allow: 6 months.',
             [/^6 months at most: Blood pressure 128\/82 is 140\/90 or less after Stage 3/]],
        ];
        for (const [name, change, first, limits] of cases) {
            open(change);
            const lines = shown();
            assert.equal(lines[0], first, name);
            assert.equal(lines.length, limits.length + 1, `${name}: ${JSON.stringify(lines)}`);
            limits.forEach((words, i) => {
                assert.match(lines[i + 1], words, name);
                assert.match(lines[i + 1], /(\(49 CFR 391\.\S*\)|guidance\))$/, `${name}: its rule`);
            });
            assert.ok(document.getElementById('state-periodLimits').hidden, `${name}: shown once, by the Federal one`);
        }
        // Stage 3 allows no certificate at all.
        open(bp(184, 112));
        assert.ok(shown().some((line) => line.startsWith('Against any certificate: Blood pressure 184/112')));
        // It follows the findings as they are entered.
        open({});
        const treated = document.getElementById(`${F.idOf('bp.treated')}--yes`);
        treated.click();
        assert.equal(shown()[0], 'Longest period the findings allow: 1 year.');
    });

    test('Set expiration keeps within the shortest limit, names its rule and follows the period', async () => {
        const setExpiration = () => {
            document.querySelector('[data-action="setExpiration"]').click();
            return document.getElementById('toast').textContent;
        };
        // [case, change: 2 years chosen, expected expiration, words of the toast]
        const cases = [
            ['treated hypertension', {...TWO_YEARS, 'bp.treated': 'yes'}, '2026-03-14',
             'hypertension on treatment'],
            ['Stage 1', {...TWO_YEARS, ...bp(146, 92)}, '2026-03-14', 'is Stage 1'],
            ['insulin', {...TWO_YEARS, ...INSULIN}, '2026-03-14', 'Insulin-treated diabetes: certify for 12'],
            ['insulin, 2 months of records', {...TWO_YEARS, ...INSULIN, 'diabetes.glucoseRecordMonths': '2'},
             '2025-06-14', '2 months of electronic glucose records'],
            ['alternative vision standard', {...TWO_YEARS, ...ALTERNATIVE}, '2026-03-14',
             'alternative vision standard (49 CFR 391.44)'],
        ];
        for (const [name, change, expected, words] of cases) {
            open(change);
            const text = setExpiration();
            assert.equal(F.get('certificate.expirationDate'), expected, name);
            assert.ok(text.includes('the longest the findings allow') && text.includes(words), `${name}: ${text}`);
        }
        // Nothing limits a 2-year certificate: 2 years.
        open(TWO_YEARS);
        assert.equal(setExpiration(), 'Expiration date set to 03/14/2027 (2 years).');
        assert.equal(F.get('certificate.expirationDate'), '2027-03-14');

        // A shorter period chosen afterwards moves the expiration with it.
        open({'federal.period': '1-year'});
        setExpiration();
        assert.equal(F.get('certificate.expirationDate'), '2026-03-14');
        document.getElementById(`${F.idOf('federal.period')}--6-months`).click();
        assert.equal(F.get('certificate.expirationDate'), '2025-09-14');
        // A date typed over it no longer follows.
        F.set('certificate.expirationDate', '2025-08-01');
        document.getElementById(`${F.idOf('federal.period')}--3-months`).click();
        assert.equal(F.get('certificate.expirationDate'), '2025-08-01');
    });
})();

(() => {
    const {test, assert, host, SCRIPTS, until} = KTest;
    const F = KelvarinForm;

    test('typed findings show their limit once the typing pauses, at no cost to each keystroke', async () => {
        await host.must(SCRIPTS.fillTestData);
        const box = document.getElementById('federal-periodLimits');
        assert.match(box.textContent, /^Longest period the findings allow: 1 year\./, 'Stage 1 in the test data');
        const second = document.getElementById(F.idOf('bp.secondSystolic'));
        second.focus();
        for (const value of ['1', '16', '165']) {
            second.value = value;
            second.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText'}));
        }
        assert.match(box.textContent, /1 year\./, 'not worked out again on each key');
        await until(() => box.textContent.startsWith('Longest period the findings allow: 3 months.'),
                    'the Stage 2 limit after the pause');
    });
})();
