// The answers of an installed price widget's engine, for comparing with the
// installed framecalc-quote: the module in WEB-DIR with the settings of
// SETTINGS (its settings.json) answers each JSON Lines request on standard
// input, one answer line each, with a comma for the decimal separator; with
// --offer DAY, the offer request on standard input gets its offer of that
// day as JSON, the number written as "N"; with --quotes-only, the requests
// get their answers from the module without offers, which a page's first
// price loads.
// Usage: node widget_answers.mjs WEB-DIR SETTINGS [--offer DAY | --quotes-only] < input
//        node widget_answers.mjs --without-number < offer.json
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const withoutNumber = (offer) => JSON.stringify({ ...offer, Number: 'N' }) + '\n';
const args = process.argv.slice(2);
const input = readFileSync(0, 'utf8');
if (args[0] === '--without-number') {
    process.stdout.write(withoutNumber(JSON.parse(input)));
} else {
    const [webDir, settingsPath, mode, today] = args;
    const { loadEngine } = await import(pathToFileURL(join(webDir, 'engine.mjs')));
    const engine = await loadEngine({ settings: readFileSync(settingsPath, 'utf8'), settingsPath,
        offers: mode !== '--quotes-only' });
    if (mode === '--offer') {
        const made = engine.offer(JSON.parse(input), { today });
        process.stdout.write(made.offer === undefined ? JSON.stringify(made) + '\n' : withoutNumber(made.offer));
    } else {
        const lines = input.split('\n').filter((line) => line.trim() !== '');
        process.stdout.write(lines.map((line) => engine.answerLine(line, ',').text + '\n').join(''));
    }
}
