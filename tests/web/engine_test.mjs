// The JavaScript face of the WebAssembly engine (web/engine.mjs), under
// Node's test runner: what a page calls, with the texts crossing between
// JavaScript's UTF-16 and the module's UTF-8 intact.
// Usage: node --test tests/web/engine_test.mjs  (FRAMECALC_WEB_DIR: build/web,
// FRAMECALC_FORMS: the forms' program, tests/web/forms.mjs;
// FRAMECALC_QUOTE_NATIVE: the native framecalc-quote, whose offers the
// module's must equal)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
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

// Random requests of every tab's fields, odd values and malformed ones
// included, each with a decimal separator: next() gives [request,
// separator], the same sequence for the same seed.
function requestMaker(seed) {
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
    return {
        tabs: Object.keys(keys),
        next() {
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
            return [request, pick([',', '.', '٫'])];
        },
    };
}

// quote() takes the texts from the module as they are, answerLine() as
// JSON: on requests of every kind, odd and malformed ones included, the
// object must be the JSON answer read, key order and all.
test('quote() gives the JSON answer read back, on 3000 random requests', () => {
    const requests = requestMaker(20261217);
    const kinds = { quote: 0, ValidationMessage: 0, error: 0 };
    // At least 3000, and on until each kind came up often: every field the
    // forms add makes a request likelier to be refused, and the share of
    // each kind follows the forms.
    const often = () => Object.values(kinds).every((count) => count > 200);
    for (let n = 0; n < 3000 || (!often() && n < 30000); ++n) {
        const [request, separator] = requests.next();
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
            'DemonstrationBuild', 'File', 'ContactsFrom', 'Prices', 'Offer']);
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

// --- The customer's offer --------------------------------------------------------

const native = process.env.FRAMECALC_QUOTE_NATIVE;
const withNative = { skip: native === undefined && 'FRAMECALC_QUOTE_NATIVE is not set' };
// A day the machine is not on, so that a clock that ignores it is seen.
const TODAY = '2026-03-09';
// The day, then six of the letters and digits that the phone cannot confuse.
const NUMBER = /^20260309-[0-9A-HJKMNP-TV-Z]{6}$/;

// The test shop's settings file with changed prices and every term of an
// offer (a tax rate, a validity of its own and texts that HTML must escape),
// as a shop writes it; the module gets it as its settings.json, made by the
// native program as an administrator makes one.
const offerShop = join(mkdtempSync(join(tmpdir(), 'framecalc-offer-')), 'shop.toml');
writeFileSync(offerShop, readFileSync(join(root, 'tests/data/shop.toml'), 'utf8') + `
[offer]
valid_days = 14
vat = 22
legal_name = "ООО «Рамки & <Багет>»"
inn = "7701234567"
kpp = "770101001"
address = "г. Санкт-Петербург, Невский пр., д. 1 \\"А\\""
note = "Срок изготовления — 5 рабочих дней"
`);

// The native program with the test shop: its exit status and output.
function runNative(args, input) {
    const run = spawnSync(native, ['--shop', offerShop, ...args], {
        input, env: { ...process.env, FRAMECALC_TODAY: TODAY, LC_ALL: 'C.UTF-8' },
        maxBuffer: 1 << 30, encoding: 'utf8' });
    assert.equal(run.error, undefined, String(run.error));
    return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

let offerEngineCache = null;
async function offerEngine() {
    if (offerEngineCache === null) {
        const settings = runNative(['--settings']);
        assert.equal(settings.status, 0, settings.stderr);
        offerEngineCache = await loadEngine({ settings: settings.stdout });
    }
    return offerEngineCache;
}

// The offer of the native program for `request`: {offer} or {html}, or
// {error, line} as the module answers a refusal: the native program says
// "framecalc-quote: MESSAGE" and exits 1, its message naming the line it
// is about ("позиция 3: ...").
function nativeOffer(request, format = 'json') {
    const run = runNative(['--offer', '--format', format, '--decimal-separator', ','],
        JSON.stringify(request));
    if (run.status === 1) {
        assert.equal(run.stdout, '');
        const error = run.stderr.replace(/^framecalc-quote: /, '').replace(/\n$/, '');
        return { error, line: Number(/^позиция (\d+): /.exec(error)?.[1] ?? 0) };
    }
    assert.equal(run.status, 0, run.stderr);
    return format === 'json' ? { offer: JSON.parse(run.stdout) } : { html: run.stdout };
}

function withoutNumber(answer) {
    if (answer.offer === undefined) {
        return answer;
    }
    const { Number: number, ...rest } = answer.offer;
    assert.match(number, NUMBER);
    return rest;
}

// Random baskets of the three tabs' requests, each line one the engine
// quotes (the form's names and flags, sizes and quantities it takes) and
// now and then one it refuses, with a customer whose texts cross every
// escape.
function basketMaker(seed, quoteOf) {
    const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
    };
    const pick = (list) => list[Math.floor(random() * list.length)];
    const fields = tabFields(loadForms());
    const numbers = {
        WidthText: ['150', '210', '297', '300', '420', '600', '845', '1000'],
        HeightText: ['100', '200', '297', '400', '594', '700'],
        QuantityText: ['1', '2', '5', '10', '17', '25', '50', '100', '250'],
        FramesText: ['1', '3', '5', '12', '25', '50'],
        ColourWord: ['синяя', 'разноцветная', 'красная', '<b>"золото" & Co</b>', 'зелёная 🟩'],
    };
    const line = () => {
        const tab = pick(Object.keys(fields));
        const request = { tab };
        for (const field of fields[tab]) {
            if (random() < 0.2) {
                continue;  // the form's default
            }
            request[field.key] = field.kind === 'named' ? pick(field.names)
                : field.kind === 'flag' ? random() < 0.5 : pick(numbers[field.key] ?? ['1']);
        }
        return request;
    };
    const customer = () => Object.fromEntries(['Name', 'Organisation', 'Phone', 'Email', 'Comment']
        .filter(() => random() < 0.7)
        .map((key) => [key, pick(['Иван Петров', 'ГБОУ «Школа № 5» <корпус 2>', '+7 (812) 555-01-23',
            'zakaz@school.test', 'Комментарий:\r\nдве строки & "кавычки" 🟦', ''])]));
    return () => {
        const lines = [];
        const count = 1 + Math.floor(random() * 50);
        while (lines.length < count) {
            const request = line();
            if ('ValidationMessage' in quoteOf(request) === false) {
                lines.push(request);
            }
        }
        if (random() < 0.15) {
            lines.splice(Math.floor(random() * lines.length), 0, { tab: 'pocket', QuantityText: '0' });
        }
        return random() < 0.8 ? { Lines: lines, Customer: customer() } : { Lines: lines };
    };
}

test('offer() is the JSON of framecalc-quote --offer, the number aside, on random baskets', withNative,
    async () => {
        const shop = await offerEngine();
        const basket = basketMaker(20270104, (request) => shop.quote(request));
        const kinds = { offer: 0, refused: 0 };
        for (let n = 0; n < 40; ++n) {
            const request = basket();
            const got = shop.offer(request, { today: TODAY });
            const want = nativeOffer(request);
            assert.deepEqual(withoutNumber(got), withoutNumber(want), JSON.stringify(request).slice(0, 300));
            kinds['offer' in got ? 'offer' : 'refused']++;
            if ('offer' in got) {
                // The shop's terms and prices, not the build's.
                assert.equal(got.offer.ValidUntil, '2026-03-23');
                assert.match(got.offer.VatText, /^В том числе НДС 22\u00a0%: /);
                assert.equal(got.offer.Shop.Inn, '7701234567');
                assert.equal(got.offer.Lines.length, request.Lines.length);
            } else {
                assert.ok(got.line >= 1, JSON.stringify(got));
            }
        }
        assert.ok(kinds.offer >= 20 && kinds.refused >= 2, JSON.stringify(kinds));
    });

test('offerHtml() is framecalc-quote --offer --format html, the number replaced', withNative,
    async () => {
        const shop = await offerEngine();
        const basket = basketMaker(19700101, (request) => shop.quote(request));
        let made = 0;
        for (let n = 0; n < 25; ++n) {
            const request = basket();
            const got = shop.offerHtml(request, { today: TODAY });
            const want = nativeOffer(request, 'html');
            if ('error' in got) {
                assert.deepEqual(got, want);
                continue;
            }
            ++made;
            assert.deepEqual(Object.keys(got), ['html', 'number']);
            assert.match(got.number, NUMBER);
            assert.ok(got.html.includes(got.number));
            const numberOf = want.html.match(/20260309-[0-9A-HJKMNP-TV-Z]{6}/)?.[0];
            assert.ok(numberOf !== undefined, 'the native document carries a number');
            assert.equal(got.html.replaceAll(got.number, 'NUMBER'), want.html.replaceAll(numberOf, 'NUMBER'),
                JSON.stringify(request).slice(0, 300));
        }
        assert.ok(made >= 15, `${made} documents`);
    });

// The document of an offer that came back from the shop's service: made
// from that offer alone (its number, prices and shop, not the engine's), it
// is the document the same order gets from offerHtml(); what is no such
// offer is refused, not drawn.
test('offerDocument(offer(x).offer) is offerHtml(x), on any engine; no offer, no document', async () => {
    const shops = native === undefined ? [engine] : [engine, await offerEngine()];
    let made = 0;
    for (const [s, shop] of shops.entries()) {
        const basket = basketMaker(20270104 + s, (request) => shop.quote(request));
        for (let n = 0; n < 20; ++n) {
            const request = basket();
            const options = { today: TODAY, random: [(0x9e3779b9 ^ n) >>> 0, n * 7919] };
            const offer = shop.offer(request, options);
            if (offer.offer === undefined) {
                continue;
            }
            ++made;
            const want = shop.offerHtml(request, options);
            // Across a JSON text, as it comes from the service, and on the
            // build's engine, whatever shop it quotes for.
            const sent = JSON.parse(JSON.stringify(offer.offer));
            for (const reader of [shop, engine]) {
                assert.deepEqual(reader.offerDocument(sent), want, JSON.stringify(request).slice(0, 300));
            }
        }
    }
    assert.ok(made >= 15, `${made} documents`);

    const request = { Lines: [{ tab: 'frame', QuantityText: '3' }, { tab: 'torn', FramesText: '7' }],
        Customer: { Name: 'Анна', Phone: '+7 900 123-45-67' } };
    const { offer } = engine.offer(request, { today: TODAY });
    const { Customer, ...noCustomer } = offer;
    assert.equal(engine.offerDocument(noCustomer).number, offer.Number, 'an offer without its customer');
    const spoilt = [
        ['a total that is not the lines\' sum', { ...offer, Total: offer.Total + 1 }],
        ['a line\'s total changed', { ...offer, Lines: [{ ...offer.Lines[0], LineTotal: 1 }, offer.Lines[1]] }],
        ['no lines', { ...offer, Lines: [] }],
        ['no number', { ...offer, Number: undefined }],
        ['a member unknown', { ...offer, Script: '<script>alert(1)</script>' }],
        ['not an object', [offer]],
        ['a text', 'offer'],
        ['null', null],
        ['nothing JSON writes', undefined],
    ];
    for (const [what, value] of spoilt) {
        const got = engine.offerDocument(value);
        assert.deepEqual(Object.keys(got), ['error', 'line'], what);
        assert.ok(got.error.length > 0, what);
        // The engine works on as before.
        assert.equal(engine.offerDocument(offer).number, offer.Number, `after ${what}`);
    }
});

// What the offer takes from its options and the page: the day as given
// (else the local one), the random part new for every offer, the separator.
test('offer(): its day from options.today, else the local day, and a new number each time', () => {
    const shop = engine;  // the build's terms: valid for 30 days
    const request = { Lines: [{ tab: 'frame', QuantityText: '3' }, { tab: 'torn', FramesText: '7' }] };
    const numbers = new Set();
    for (let n = 0; n < 200; ++n) {
        const { offer } = shop.offer(request, { today: TODAY });
        assert.match(offer.Number, NUMBER);
        numbers.add(offer.Number);
    }
    assert.equal(numbers.size, 200);
    const html = shop.offerHtml(request, { today: TODAY });
    assert.ok(!numbers.has(html.number));
    for (const [today, until] of [['2027-12-25', '2028-01-24'], ['2028-02-29', '2028-03-30'],
        ['1999-12-31', '2000-01-30']]) {
        const { offer } = shop.offer(request, { today });
        assert.deepEqual([offer.Date, offer.ValidUntil], [today, until]);
        assert.ok(offer.Number.startsWith(today.replaceAll('-', '') + '-'));
    }
    const day = (date) => [date.getFullYear(), date.getMonth() + 1, date.getDate()]
        .map((part, i) => String(part).padStart(i === 0 ? 4 : 2, '0')).join('-');
    const before = day(new Date());
    const { offer } = shop.offer(request);
    assert.ok([before, day(new Date())].includes(offer.Date), offer.Date);
    // The weight's separator: a comma unless the options name another.
    assert.equal(shop.offer(request, { today: TODAY }).offer.Lines[0].WeightText, '0,17');
    assert.equal(shop.offer(request, { today: TODAY, decimalSeparator: '.' }).offer.Lines[0].WeightText, '0.17');
    for (const bad of ['2027-02-29', '2027-13-01', '27-01-04', '2027-1-4', '', '2027-01-04T00:00', 20270104, null]) {
        assert.throws(() => shop.offer(request, { today: bad }), RangeError, String(bad));
        assert.throws(() => shop.offerHtml(request, { today: bad }), RangeError, String(bad));
    }
    assert.throws(() => shop.offer(request, { today: TODAY, decimalSeparator: '0' }), RangeError);
    assert.equal(shop.offer(request, { today: TODAY }).offer.Date, TODAY);
    // A random part given: the same number for the JSON and the document of
    // one order, another for another part, none taken that is no 32-bit pair.
    const given = { today: TODAY, random: [0xdeadbeef, 12345] };
    const fixed = shop.offer(request, given).offer.Number;
    assert.equal(shop.offerHtml(request, given).number, fixed);
    assert.equal(shop.offer({ ...request, Customer: { Name: 'Анна' } }, given).offer.Number, fixed);
    assert.notEqual(shop.offer(request, { ...given, random: [0xdeadbeef, 12346] }).offer.Number, fixed);
    for (const bad of [[1], [1, 2, 3], [-1, 0], [2 ** 32, 0], [0.5, 0], ['1', '2'], 7, null]) {
        assert.throws(() => shop.offer(request, { today: TODAY, random: bad }), RangeError, String(bad));
    }
});

test('offer(): texts outside the basic plane and HTML\'s own characters cross intact', () => {
    const shop = engine;
    const Customer = { Name: 'Пётр 🟦 <i>&amp;</i>', Comment: 'a"b\\c\r\n𝄞' };
    const request = { Lines: [{ tab: 'torn', ColourWord: 'синяя 🟦' }], Customer };
    const { offer } = shop.offer(request, { today: TODAY });
    assert.equal(offer.Customer.Name, Customer.Name);
    assert.equal(offer.Customer.Comment, Customer.Comment);
    assert.match(offer.Lines[0].SummaryLine, /синяя 🟦/);
    const { html } = shop.offerHtml(request, { today: TODAY });
    assert.ok(html.includes('Пётр 🟦 &lt;i&gt;&amp;amp;&lt;/i&gt;'), 'the name escaped once, the emoji whole');
    assert.ok(!html.includes('<i>'));
});

// Each refusal: {error, line} as framecalc-quote --offer refuses it, from
// offer() and offerHtml() alike, and the next offer as it was before.
test('refused offers give {error, line} and leave the engine as it was', async () => {
    const shop = native === undefined ? engine : await offerEngine();
    const good = { Lines: [{ tab: 'frame', WidthText: '600', QuantityText: '10' }, { tab: 'pocket' }] };
    const baseline = withoutNumber(shop.offer(good, { today: TODAY }));
    const refusedLine = { Lines: [{ tab: 'frame' }, { tab: 'torn' }, { tab: 'pocket', QuantityText: '0' },
        { tab: 'frame' }, { tab: 'frame', WidthText: '99999' }] };
    const cases = [
        // [what, request, the line named (0: none), what the message says]
        ['a refused line', refusedLine, 3, /^позиция 3: /],
        ['a malformed line', { Lines: [{ tab: 'frame' }, { tab: 'кресло' }] }, 2, /^позиция 2: /],
        ['an empty basket', { Lines: [] }, 0, /нет ни одной позиции/],
        ['no lines at all', { Customer: { Name: 'Иван' } }, 0, /./],
        ['1,001 lines', { Lines: Array.from({ length: 1001 }, () => ({ tab: 'pocket' })) }, 0, /1001/],
        ['a 10 MB customer field', { ...good, Customer: { Comment: 'я'.repeat(5 << 20) } }, 0, /Comment/],
        ['a customer field that is no text', { ...good, Customer: { Phone: 79991234567 } }, 0, /Phone/],
        ['lines that are no list', { Lines: { tab: 'frame' } }, 0, /./],
        ['not an object', [good], 0, /./],
        ['nothing JSON writes', undefined, 0, /./],
    ];
    for (const [what, request, line, message] of cases) {
        const got = shop.offer(request, { today: TODAY });
        assert.deepEqual(Object.keys(got), ['error', 'line'], what);
        assert.equal(got.line, line, `${what}: ${got.error}`);
        assert.match(got.error, message, what);
        assert.deepEqual(shop.offerHtml(request, { today: TODAY }), got, what);
        if (native !== undefined && request !== undefined) {
            assert.deepEqual(got, nativeOffer(request), what);
        }
        assert.deepEqual(withoutNumber(shop.offer(good, { today: TODAY })), baseline, `after ${what}`);
        assert.equal(shop.quote({ tab: 'frame' }).WeightText, '0,17', `after ${what}`);
    }
    // The largest basket there may be is made.
    const most = { Lines: Array.from({ length: 1000 }, (_, i) => ({ tab: 'pocket', QuantityText: String(1 + i % 7) })) };
    const { offer } = shop.offer(most, { today: TODAY });
    assert.equal(offer.Lines.length, 1000);
    if (native !== undefined) {
        assert.deepEqual(withoutNumber({ offer }), withoutNumber(nativeOffer(most)));
    }
});

// --- The module without offers ---------------------------------------------------
// A page's first price loads framecalc-quotes, the engine without the
// offer's code: everything but offers must be the full module's, byte for
// byte, for the build's shop and for a shop of its own.

const quotesOnly = await loadEngine({ offers: false });

test('the quotes-only engine answers as the full one, byte for byte, on random requests', async () => {
    assert.equal(engine.offers, true);
    assert.equal(quotesOnly.offers, false);
    const shop = { full: await loadEngine({ settings: shopSettings() }),
        quotes: await loadEngine({ settings: shopSettings(), offers: false }) };
    assert.equal(shop.full.offers, true);
    assert.equal(shop.quotes.offers, false);
    for (const [what, full, quotes] of [['built-in', engine, quotesOnly], ['shop', shop.full, shop.quotes]]) {
        assert.equal(quotes.demonstrationBuild, full.settings().DemonstrationBuild, what);
        assert.equal(full.demonstrationBuild, full.settings().DemonstrationBuild, what);
        assert.equal(quotes.version, full.version, what);
        const requests = requestMaker(what === 'shop' ? 20270105 : 777);
        const seen = { tabs: new Set(), separators: new Set(), quotes: 0 };
        const stream = { ',': [], '.': [], '٫': [] };
        for (let n = 0; n < 4000; ++n) {
            const [request, separator] = requests.next();
            const line = JSON.stringify(request);
            const context = `${what}: ${line} ${separator}`;
            assert.deepEqual(quotes.answerLine(line, separator), full.answerLine(line, separator), context);
            const answer = full.quote(request, separator, { refusedFields: true });
            assert.equal(JSON.stringify(quotes.quote(request, separator, { refusedFields: true })),
                JSON.stringify(answer), context);
            if (answer.SummaryLine !== undefined) {
                assert.equal(quotes.orderAddress(answer.SummaryLine), full.orderAddress(answer.SummaryLine));
                seen.quotes++;
            }
            stream[separator].push(line);
            seen.tabs.add(request.tab);
            seen.separators.add(separator);
        }
        assert.deepEqual([...seen.tabs].filter((tab) => tab !== 'chair').sort(), [...requests.tabs].sort());
        assert.equal(seen.separators.size, 3);
        assert.ok(seen.quotes > 200, `${what}: ${seen.quotes} quotes`);
        // The same lines as one stream, in pieces that cut lines and
        // characters, the last without a line break.
        for (const [separator, lines] of Object.entries(stream)) {
            const bytes = new TextEncoder().encode(lines.join('\n'));
            const answers = [full, quotes].map((one) => {
                one.beginStream(separator);
                const out = [];
                for (let at = 0; at < bytes.length; at += 4093) {
                    out.push(...one.feed(bytes.subarray(at, at + 4093)));
                }
                out.push(...one.finish());
                return { bytes: Buffer.from(out), malformed: one.anyMalformed };
            });
            const [want, got] = answers;
            const context = `${what}: the stream with ${separator}`;
            assert.ok(want.bytes.length > 0);
            if (!got.bytes.equals(want.bytes)) {
                // The first answer that differs, rather than a megabyte of both.
                const [gotLines, wantLines] = [got, want].map((one) => one.bytes.toString('utf8').split('\n'));
                const at = wantLines.findIndex((line, i) => gotLines[i] !== line);
                assert.equal(gotLines[at], wantLines[at], `${context}, answer ${at + 1}`);
                assert.fail(`${context}: the bytes differ`);
            }
            assert.equal(got.malformed, want.malformed, context);
        }
        for (const point of [',', '.', '٫', '', ', ']) {
            assert.equal(quotes.separatorFromLocale(point), full.separatorFromLocale(point), what);
        }
        for (const [text, caret] of [['12a3', 3], ['٣٠٠', 3], ['', 0], ['1 000', 2], ['🟦5', 3]]) {
            assert.deepEqual(quotes.filterEdit(text, caret), full.filterEdit(text, caret), what);
        }
    }
    // The same refusal of the same settings, and nothing changed by it.
    for (const text of ['[]', shopSettings(SHOP_CONTACTS, { markup: 'много' })]) {
        assert.equal(quotesOnly.useSettings(text, 'shop/settings.json'), engine.useSettings(text, 'shop/settings.json'));
        const request = { tab: 'frame', WidthText: '600', QuantityText: '10' };
        assert.deepEqual(quotesOnly.quote(request), engine.quote(request));
        assert.equal(quotesOnly.orderAddress('Рамка'), engine.orderAddress('Рамка'));
    }
    await assert.rejects(loadEngine({ settings: '[]', offers: false }), SyntaxError);
    assert.throws(() => { quotesOnly.offers = true; }, TypeError);
    assert.equal(quotesOnly.offers, false);
});

test('offers asked of the quotes-only engine throw, and it quotes on', () => {
    const basket = { Lines: [{ tab: 'frame', WidthText: '600', QuantityText: '10' }] };
    const { offer } = engine.offer(basket, { today: TODAY });
    const calls = [
        ['offer()', () => quotesOnly.offer(basket, { today: TODAY })],
        ['offerHtml()', () => quotesOnly.offerHtml(basket, { today: TODAY })],
        ['offerDocument()', () => quotesOnly.offerDocument(offer)],
        ['a refused offer', () => quotesOnly.offer({ Lines: [] })],
        ['settings()', () => quotesOnly.settings()],
        ['settingsLine()', () => quotesOnly.settingsLine()],
    ];
    for (const [what, call] of calls) {
        assert.throws(call, (error) => error.constructor === Error &&
            /the offers' module is not loaded/.test(error.message), what);
        assert.deepEqual(quotesOnly.quote(basket.Lines[0]), engine.quote(basket.Lines[0]), `after ${what}`);
    }
});

test('the quotes-only module has none of the offer\'s exports and is the smaller', () => {
    // The module's exports by the names of the C functions: the build
    // shortens the names in the .wasm, and its glue says which is which.
    const exports = (stem) => {
        const glue = readFileSync(join(webDir, `${stem}.mjs`), 'utf8');
        const names = new Map(Array.from(
            // Emscripten writes Module["_name"]=Module["asm"]["x"]; minified,
            // m._name=m.asm.x.
            glue.matchAll(/(?:\["_|\._)(framecalc_\w+)"?\]?=\w+(?:\["asm"\]\["|\.asm\.)(\w+)/g),
            ([, name, short]) => [short, name]));
        const wasm = new WebAssembly.Module(readFileSync(join(webDir, `${stem}.wasm`)));
        return new Set(WebAssembly.Module.exports(wasm).filter((entry) => names.has(entry.name))
            .map((entry) => names.get(entry.name)));
    };
    const full = exports('framecalc-engine');
    const quotes = exports('framecalc-quotes');
    assert.ok(full.has('framecalc_answer') && full.has('framecalc_offer'), [...full].join(' '));
    // Everything else is in both; the offer's calls and the settings'
    // writer only in the full one.
    assert.deepEqual([...quotes].filter((name) => !full.has(name)), []);
    assert.deepEqual([...full].filter((name) => !quotes.has(name)).sort(),
        ['framecalc_offer', 'framecalc_offer_document', 'framecalc_offer_html', 'framecalc_refused_line',
            'framecalc_settings']);
    const size = (name) => statSync(join(webDir, name)).size;
    assert.ok(size('framecalc-quotes.wasm') < size('framecalc-engine.wasm'),
        `${size('framecalc-quotes.wasm')} bytes, the full one ${size('framecalc-engine.wasm')}`);
});

// A page that asks for one module loads that one alone: beside engine.mjs
// only its own two files, the engine loads and answers, and the other
// cannot be had.
test('each engine loads with only its own module beside engine.mjs', async () => {
    for (const [offers, own, other] of [[false, 'framecalc-quotes', 'framecalc-engine'],
        [true, 'framecalc-engine', 'framecalc-quotes']]) {
        const dir = mkdtempSync(join(tmpdir(), 'framecalc-module-'));
        for (const name of ['engine.mjs', `${own}.mjs`, `${own}.wasm`]) {
            copyFileSync(join(webDir, name), join(dir, name));
        }
        const { loadEngine: load } = await import(pathToFileURL(join(dir, 'engine.mjs')));
        const alone = await load({ offers });
        assert.equal(alone.offers, offers);
        assert.deepEqual(alone.quote(SHOP_REQUESTS[0]), engine.quote(SHOP_REQUESTS[0]), own);
        await assert.rejects(load({ offers: !offers }), /Cannot find|ENOENT/, other);
        rmSync(dir, { recursive: true });
    }
});
