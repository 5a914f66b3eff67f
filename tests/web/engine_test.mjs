// The JavaScript face of the WebAssembly engine (web/engine.mjs), under
// Node's test runner: what a page calls, with the texts crossing between
// JavaScript's UTF-16 and the module's UTF-8 intact.
// Usage: node --test tests/web/engine_test.mjs  (FRAMECALC_WEB_DIR: build/web)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const webDir = resolve(process.env.FRAMECALC_WEB_DIR ?? join(root, 'build/web'));
const { loadEngine } = await import(pathToFileURL(join(webDir, 'engine.mjs')));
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

test('the decimal separator is the argument, one character, never a locale', () => {
    assert.equal(engine.quote({ tab: 'frame' }).WeightText, '0,17');
    assert.equal(engine.quote({ tab: 'frame' }, '.').WeightText, '0.17');
    for (const bad of ['', '..', ', ']) {
        assert.throws(() => engine.quote({ tab: 'frame' }, bad), RangeError, JSON.stringify(bad));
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
        ['SiteBaseUrl', 'SiteDisplayName', 'OrderMailbox', 'ConsultPhone', 'DemonstrationBuild']);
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
        ['', 0, '0', 0],
        ['12🟦34', 6, '1234', 4],       // a surrogate pair is two units, both removed
        ['\uD800', 1, '0', 0],         // a lone surrogate is removed like any non-digit
        ['x'.repeat(100000) + '7', 100001, '7', 1],
        ['0000000', 7, '0', 1],
        ['٣٤5', 3, '5', 1],            // only ASCII digits are digits
    ];
    for (const [text, caret, finalText, finalCaret] of table) {
        assert.deepEqual(engine.filterEdit(text, caret), { text: finalText, caret: finalCaret },
            JSON.stringify(text.slice(0, 20)));
    }
});
