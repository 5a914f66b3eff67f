// The answers of an installed price widget's engine, for comparing with the
// installed framecalc-quote: the module in WEB-DIR with the settings of
// SETTINGS (its settings.json) answers each JSON Lines request on standard
// input, one answer line each, with a comma for the decimal separator.
// Usage: node widget_answers.mjs WEB-DIR SETTINGS < requests.jsonl
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [webDir, settingsPath] = process.argv.slice(2);
const { loadEngine } = await import(pathToFileURL(join(webDir, 'engine.mjs')));
const engine = await loadEngine({ settings: readFileSync(settingsPath, 'utf8'), settingsPath });
const lines = readFileSync(0, 'utf8').split('\n').filter((line) => line.trim() !== '');
process.stdout.write(lines.map((line) => engine.answerLine(line, ',').text + '\n').join(''));
