// The JavaScript face of the WebAssembly engine (web/engine.mjs), under
// Node's test runner: what a page calls, with the texts crossing between
// JavaScript's UTF-16 and the module's UTF-8 intact.
// Usage: node --test tests/web/engine_test.mjs  (FRAMECALC_WEB_DIR: build/web,
// FRAMECALC_FORMS: the forms' program, tests/web/forms.mjs)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const webDir = resolve(process.env.FRAMECALC_WEB_DIR ?? join(root, 'build/web'));
const { loadEngine } = await import(pathToFileURL(join(webDir, 'engine.mjs')));
const { loadForms, tabFields } = await import(pathToFileURL(join(root, 'tests/web/forms.mjs')));
const engine = await loadEngine();

const RESULT_KEYS = ['UnitPriceText', 'BatchPriceText', 'WeightText', 'SummaryLine', 'DescriptionText'];

test('a request object gets the answer object of its JSON line', () => {
    const requests = [
        { tab: 'frame', WidthText: '600', HeightText: '400', QuantityText: '10',
          FrameMaterial: 'Silver', FrameBase: 'Plastic4', Steklo: true },
        { tab: 'pocket', PocketKind: 'Deep', QuantityText: '20' },
        { tab: 'torn', FramesText: '3', TornFormat: 'A2', ColourWord: 'разноцветная' },
        { tab: 'pocket', QuantityText: '0' },
        { tab: 'frame', WidthText: 600 },
        { tab: 'кресло' },
    ];
    for (const request of requests) {
        for (const separator of [',', '.', '٫']) {
            const line = engine.answerLine(JSON.stringify(request), separator);
            const answer = engine.quote(request, separator);
            assert.deepEqual(answer, JSON.parse(line.text), JSON.stringify(request));
            assert.equal(line.malformed, 'error' in answer);
        }
    }
    const silver = engine.quote(requests[0], ',');
    assert.deepEqual(Object.keys(silver), RESULT_KEYS);
    assert.equal(silver.WeightText, '1,39');
    assert.equal(silver.UnitPriceText, '1467');
    assert.equal(silver.BatchPriceText, '1343');
    assert.equal(silver.SummaryLine,
        'Серебряная алюминиевая рамка (600х400мм, пластик 4мм, оргстекло) - 10 шт.');
    assert.ok(silver.DescriptionText.includes('\r\n'));
    assert.ok('ValidationMessage' in engine.quote(requests[3]));
    assert.match(engine.quote(requests[4]).error, /WidthText/);
});

// quote() takes the texts from the module as they are, answerLine() as
// JSON: on requests of every kind, odd and malformed ones included, the
// object must be the JSON answer read, key order and all.
test('quote() gives the JSON answer read back, on 3000 random requests', () => {
    let seed = 20261217;
    const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
    };
    const pick = (list) => list[Math.floor(random() * list.length)];
    const texts = ['', '0', '7', '300', '1000', '9999', '12345', '99999999999', ' 5', '5 ', '-1',
        '٣', '1e3', 'синяя', 'разноцветная', '🟦', 'a"b\\c', '\u0000', '\r\n', 'x'.repeat(300)];
    // Each named field's names, and one it does not take: a Cyrillic
    // look-alike or, where there is none, one in another case.
    const fields = tabFields(loadForms());
    const spoilt = (names) => (names.some((name) => name.includes('A'))
        ? names.find((name) => name.includes('A')).replace('A', 'А') : names.at(-1).toLowerCase());
    const names = Object.fromEntries(Object.values(fields).flat()
        .filter((field) => field.kind === 'named')
        .map((field) => [field.key, [...field.names, spoilt(field.names)]]));
    const flags = new Set(Object.values(fields).flat()
        .filter((field) => field.kind === 'flag').map((field) => field.key));
    const keys = Object.fromEntries(Object.entries(fields)
        .map(([tab, list]) => [tab, list.map((field) => field.key)]));
    const kinds = { quote: 0, ValidationMessage: 0, error: 0 };
    // At least 3000, and on until each kind came up often: every field the
    // forms add makes a request likelier to be refused, and the share of
    // each kind follows the forms.
    const often = () => Object.values(kinds).every((count) => count > 200);
    for (let n = 0; n < 3000 || (!often() && n < 30000); ++n) {
        const tab = random() < 0.8 ? pick(Object.keys(keys)) : 'chair';
        const request = { tab };
        for (const key of keys[tab] ?? ['WidthText']) {
            if (random() < 0.3) {
                continue;
            }
            const roll = random();
            if (key in names) {
                request[key] = roll < 0.95 ? pick(names[key]) : 3;
            } else if (flags.has(key)) {
                request[key] = roll < 0.95 ? random() < 0.5 : 'yes';
            } else {
                request[key] = roll < 0.97 ? pick(texts) : null;
            }
        }
        const separator = pick([',', '.', '٫']);
        const got = engine.quote(request, separator);
        const want = JSON.parse(engine.answerLine(JSON.stringify(request), separator).text);
        assert.equal(JSON.stringify(got), JSON.stringify(want), JSON.stringify(request));
        kinds['error' in want ? 'error' : 'ValidationMessage' in want ? 'ValidationMessage' : 'quote']++;
    }
    // Each kind of answer came up often.
    for (const [kind, count] of Object.entries(kinds)) {
        assert.ok(count > 200, `${kind}: ${count}`);
    }
});

// A page puts each line of a refusal at its field: RefusedFields names, in
// the message's order, the field each line is about, one that alone on the
// tab's defaults brings that very line; the rest of the answer is unchanged.
test('quote() with refusedFields names the field of each line of a refusal', () => {
    // Each tab's number fields at the form's defaults.
    const defaults = Object.fromEntries(Object.entries(tabFields(loadForms()))
        .map(([tab, list]) => [tab, Object.fromEntries(list
            .filter((field) => field.value !== undefined)
            .map((field) => [field.key, field.value]))]));
    const values = ['', '0', '5', '9', '49', '51', '9999'];
    let refusals = 0;
    for (const [tab, fields] of Object.entries(defaults)) {
        const keys = Object.keys(fields);
        // Every combination of the values over the tab's number fields.
        const combinations = keys.reduce((list) => list.flatMap((partial) =>
            values.map((value) => [...partial, value])), [[]]);
        for (const combination of combinations) {
            const request = { tab, ...Object.fromEntries(keys.map((key, i) => [key, combination[i]])) };
            const plain = engine.quote(request, ',');
            const marked = engine.quote(request, ',', { refusedFields: true });
            if (!('ValidationMessage' in plain)) {
                assert.deepEqual(marked, plain);
                continue;
            }
            ++refusals;
            const lines = plain.ValidationMessage.split('\r').filter((line) => line !== '');
            assert.deepEqual({ ValidationMessage: marked.ValidationMessage }, plain);
            assert.equal(marked.RefusedFields.length, lines.length, JSON.stringify(request));
            for (const [i, key] of marked.RefusedFields.entries()) {
                const alone = engine.quote({ tab, ...fields, [key]: request[key] }, ',');
                assert.ok(alone.ValidationMessage?.split('\r').includes(lines[i]),
                    `${JSON.stringify(request)}: ${key} for "${lines[i]}"`);
            }
        }
    }
    assert.ok(refusals > 100, `${refusals} refusals`);
});

test('the decimal separator is the argument, one punctuation mark or symbol, never a locale', () => {
    assert.equal(engine.quote({ tab: 'frame' }).WeightText, '0,17');
    assert.equal(engine.quote({ tab: 'frame' }, '.').WeightText, '0.17');
    // Not one character, or one that would make the weight read as another
    // number or as none.
    const refused = ['', '..', ', ', '\0', '\n', '\u202e', '\ufeff', '\u0301', '0', '\u0663', 'e',
        '-', '+', '\u2212', ' ', '\u00a0'];
    for (const bad of refused) {
        assert.throws(() => engine.quote({ tab: 'frame' }, bad), RangeError, JSON.stringify(bad));
        assert.throws(() => engine.answerLine('{"tab":"frame"}', bad), RangeError, JSON.stringify(bad));
        assert.throws(() => engine.beginStream(bad), RangeError, JSON.stringify(bad));
    }
    for (const good of ['\u066b', '\u00b7', "'"]) {
        assert.equal(engine.quote({ tab: 'frame' }, good).WeightText, `0${good}17`);
    }
    // The engine stays usable after a refused call.
    assert.equal(engine.quote({ tab: 'frame' }, '.').WeightText, '0.17');
});

test('texts outside the basic plane cross intact; a lone surrogate is refused', () => {
    const colour = engine.quote({ tab: 'torn', ColourWord: 'синяя 🟦' });
    assert.match(colour.SummaryLine, /синяя 🟦 - 1 шт\.$/);
    // JSON.stringify writes a lone surrogate as an escape, which the
    // request reader refuses as framecalc-quote does.
    const lone = engine.quote({ tab: 'torn', ColourWord: 'a\uD800b' });
    assert.match(lone.error, /surrogate/);
    // One in the line's own text goes in as U+FFFD, as TextEncoder writes it.
    const line = (colour) => `{"tab":"torn","ColourWord":"${colour}"}`;
    for (const [raw, replaced] of [['a\uD800b', 'a\uFFFDb'], ['\uDC00🟦', '\uFFFD🟦'], ['€\uD83D', '€\uFFFD']]) {
        const answer = engine.answerLine(line(raw));
        assert.deepEqual(answer, engine.answerLine(line(replaced)), raw);
        assert.match(JSON.parse(answer.text).SummaryLine, /\uFFFD/, raw);
    }
});

// The answers reach a string through UTF-16 that the module converts, and
// standard output as the module's UTF-8 bytes: both must say the same, for
// characters of one to four bytes.
test('an answer as a string is its UTF-8 bytes decoded', () => {
    const words = ['синяя', 'a', '€ ₽ ×', '🟦 𝄞', 'x'.repeat(5000) + 'я', ''];
    const lines = words.map((word) => JSON.stringify({ tab: 'torn', ColourWord: word }));
    lines.push('{"tab":"torn","ColourWord":"\\ud83d\\udfe6 \\u0000"}', '{"tab": 1}', '[');
    engine.beginStream(',');
    const bytes = engine.feed(new TextEncoder().encode(lines.join('\n') + '\n'));
    const fromBytes = new TextDecoder('utf-8', { fatal: true }).decode(bytes).split('\n');
    assert.equal(fromBytes.length, lines.length + 1);
    lines.forEach((line, i) => assert.equal(engine.answerLine(line, ',').text, fromBytes[i], line));
});

test('a request over the line limit gets its error, in memory grown for it', () => {
    const answer = engine.quote({ tab: 'frame', Note: 'x'.repeat(20 << 20) });
    assert.equal(answer.error, 'line longer than the limit of 1048576 bytes');
    assert.equal(engine.quote({ tab: 'frame' }).WeightText, '0,17');
});

test('the settings are those framecalc-quote --settings prints', () => {
    const line = engine.settingsLine();
    assert.ok(line.endsWith('\n'));
    assert.deepEqual(Object.keys(engine.settings()),
        ['SiteBaseUrl', 'SiteDisplayName', 'OrderMailbox', 'ConsultPhone', 'ShopName',
            'DemonstrationBuild', 'File', 'ContactsFrom', 'Prices']);
});

// --- A shop's settings.json ------------------------------------------------------

const SHOP_CONTACTS = {
    SiteBaseUrl: 'https://ramki-test.example',
    SiteDisplayName: 'ramki-test.example',
    OrderMailbox: 'zakaz@ramki-test.example',
    ConsultPhone: '+7 (812) 555-01-23',
    ShopName: 'Рамки «Тест» & Co',
};
const SHOP_RATES = { markup: '1.3333', 'frame.metalMouldingPerMetre': '123.45',
    'pocket.deepSidesPerMetre': '0.015' };

// The build's settings with other contacts and rates, as a shop writes them.
function shopSettings(contacts = SHOP_CONTACTS, rates = SHOP_RATES) {
    const settings = { ...engine.settings(), ...contacts };
    settings.Prices = structuredClone(settings.Prices);
    for (const [role, text] of Object.entries(rates)) {
        settings.Prices[role] = { Text: text, From: 'file' };
    }
    return JSON.stringify(settings);
}

const SHOP_REQUESTS = [
    { tab: 'frame', WidthText: '600', HeightText: '400', QuantityText: '10', FrameMaterial: 'Silver' },
    { tab: 'pocket', PocketKind: 'Deep', QuantityText: '3' },
    { tab: 'torn', FramesText: '12', TornFormat: 'A3' },
];

test('useSettings: a shop\'s settings become the shop of every later call', async () => {
    const shop = await loadEngine();
    const text = shopSettings();
    assert.equal(shop.useSettings(text), null);
    const settings = shop.settings();
    assert.deepEqual(
        Object.fromEntries(Object.keys(SHOP_CONTACTS).map((key) => [key, settings[key]])), SHOP_CONTACTS);
    assert.equal(settings.File, 'settings.json');
    assert.equal(settings.DemonstrationBuild, false);
    for (const [role, rate] of Object.entries(settings.Prices)) {
        assert.deepEqual(rate, role in SHOP_RATES ? { Text: SHOP_RATES[role], From: 'file' }
            : { Text: engine.settings().Prices[role].Text, From: 'default' }, role);
    }
    for (const request of SHOP_REQUESTS) {
        const answer = shop.quote(request);
        const builtIn = engine.quote(request);
        // Every price changed with the markup, and the contacts are the shop's.
        assert.notEqual(answer.UnitPriceText, builtIn.UnitPriceText, JSON.stringify(request));
        assert.ok(answer.DescriptionText.includes(SHOP_CONTACTS.ConsultPhone));
        assert.ok(answer.DescriptionText.includes(
            `\r\n${SHOP_CONTACTS.ShopName} - ${SHOP_CONTACTS.SiteDisplayName}\r\n\r\n`));
        assert.deepEqual(JSON.parse(shop.answerLine(JSON.stringify(request)).text), answer);
        shop.beginStream(',');
        const streamed = new TextDecoder().decode(shop.feed(new TextEncoder().encode(JSON.stringify(request) + '\n')));
        assert.deepEqual(JSON.parse(streamed), answer);
        assert.ok(shop.orderAddress(answer.SummaryLine)
            .startsWith(`mailto:${SHOP_CONTACTS.OrderMailbox}?subject=`));
        assert.ok(shop.orderAddress(answer.SummaryLine).includes(`&body=${answer.SummaryLine}%0d%0d`));
    }
    // Another engine loaded with the same settings answers the same.
    const again = await loadEngine({ settings: text });
    assert.equal(again.settingsLine(), shop.settingsLine());
    for (const request of SHOP_REQUESTS) {
        assert.deepEqual(again.quote(request), shop.quote(request));
    }
    // A settings.json printed before the shop had a name keeps the built-in one.
    const { ShopName, ...nameless } = JSON.parse(text);
    const unnamed = await loadEngine({ settings: JSON.stringify(nameless) });
    assert.equal(unnamed.settings().ShopName, engine.settings().ShopName);
    assert.notEqual(ShopName, engine.settings().ShopName);
    // The build's own settings, read back, change no answer.
    const builtIn = await loadEngine({ settings: engine.settingsLine() });
    for (const request of SHOP_REQUESTS) {
        assert.deepEqual(builtIn.quote(request), engine.quote(request));
    }
});

test('useSettings: refused settings give their fault and change nothing', async () => {
    const shop = await loadEngine();
    assert.equal(shop.useSettings(shopSettings()), null);
    const before = { line: shop.settingsLine(), answers: SHOP_REQUESTS.map((request) => shop.quote(request)),
        order: shop.orderAddress('Заказ') };
    const otherContacts = { ...SHOP_CONTACTS, OrderMailbox: 'other@ramki-test.example', ConsultPhone: '+7 1' };
    const withoutMailbox = JSON.parse(shopSettings());
    delete withoutMailbox.OrderMailbox;
    const refused = [
        // [what, settings text, the key the fault names]
        ['not JSON', '{"SiteBaseUrl": ', null],
        ['not an object', '[]', null],
        ['empty', '', null],
        ['a contact missing', JSON.stringify(withoutMailbox), 'OrderMailbox'],
        ['an empty contact', shopSettings({ ...SHOP_CONTACTS, ConsultPhone: '' }), 'ConsultPhone'],
        ['prices not an object', JSON.stringify({ ...JSON.parse(shopSettings()), Prices: [] }), 'Prices'],
        // Good contacts before a bad rate: none of them may be taken.
        ['a rate that is no number', shopSettings(otherContacts, { markup: 'много' }), 'Prices.markup'],
        ['a negative rate', shopSettings(otherContacts, { 'torn.a2.framePrice': '-1' }), 'Prices.torn.a2.framePrice'],
        ['an unknown rate', shopSettings(otherContacts, { 'frame.goldLeafPerMetre': '1' }),
            'Prices.frame.goldLeafPerMetre'],
    ];
    for (const [what, text, key] of refused) {
        const fault = shop.useSettings(text, 'shop/settings.json');
        assert.equal(typeof fault, 'string', what);
        assert.ok(fault.startsWith('shop/settings.json: '), `${what}: ${fault}`);
        if (key !== null) {
            assert.ok(fault.startsWith(`shop/settings.json: ${key}: `), `${what}: ${fault}`);
        }
        assert.equal(shop.settingsLine(), before.line, what);
        assert.deepEqual(SHOP_REQUESTS.map((request) => shop.quote(request)), before.answers, what);
        assert.equal(shop.orderAddress('Заказ'), before.order, what);
    }
    await assert.rejects(loadEngine({ settings: '[]' }), SyntaxError);
});

// The number fields' filter, on the worked cases that the window's tests
// also type: from the text and caret right after the edit to the end.
const cases = readFileSync(join(root, 'tests/data/edit_filter_cases.jsonl'), 'utf8')
    .split('\n').filter((line) => line.trim() !== '').map((line) => JSON.parse(line));

test('the number filter ends each worked case as the window does', () => {
    assert.ok(cases.length >= 14);
    for (const c of cases) {
        assert.deepEqual(engine.filterEdit(c.afterText, c.afterCaret),
            { text: c.finalText, caret: c.finalCaret }, c.name);
    }
});

test('the number filter on texts no keyboard types', () => {
    const table = [
        ['', 0, '0', 1],               // a filled "0" has the caret after it
        ['a0', 0, '0', 0],             // the text's own zero keeps the caret
        ['12🟦34', 6, '1234', 4],       // a surrogate pair is two units, both removed
        ['\uD800', 1, '0', 1],         // a lone surrogate is removed like any non-digit
        ['x'.repeat(100000) + '7', 100001, '7', 1],
        ['0000000', 7, '0', 1],
        ['٣٤5', 3, '5', 1],            // only ASCII digits are digits
    ];
    for (const [text, caret, finalText, finalCaret] of table) {
        assert.deepEqual(engine.filterEdit(text, caret), { text: finalText, caret: finalCaret },
            JSON.stringify(text.slice(0, 20)));
    }
});
