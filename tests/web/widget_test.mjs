// The price widget driven in headless Chromium as a customer drives it:
// clicks into fields, keys, pastes, clicks on labels, radios and swatches,
// and reads what the page shows. Every answer it shows is compared with the
// engine's own answer to the same request, computed here in Node.
//
// axe-core checks every tab against WCAG 2.0, 2.1 and 2.2 A and AA and its
// best practices, at phone and desktop widths.
//
// Usage: node --test tests/web/widget_test.mjs  (FRAMECALC_WEB_DIR: the built
//        widget), or node widget_test.mjs WEB_DIR [--shots DIR] [--filter-cases FILE]
//   WEB_DIR  the built widget (index.html, widget.*, engine.mjs, the wasm)
//   --shots  where the screenshots go (default: WEB_DIR/../web-shots)
//   --filter-cases  the edit filter's worked cases (default: the
//            repository's tests/data/edit_filter_cases.jsonl)
// Each group of checks is a test of Node's test runner; every check prints
// one "ok:" or "FAIL:" line, and a group with a failed check fails.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import { createRequire } from 'node:module';
import path from 'node:path';
import test, { after } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium, serveFolder } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repository = path.resolve(here, '..', '..');

// --- Arguments ----------------------------------------------------------------

function parseArguments(argv) {
  const options = { web: null, shots: null, filterCases: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--shots') {
      options.shots = argv[++i];
    } else if (argv[i] === '--filter-cases') {
      options.filterCases = argv[++i];
    } else if (!options.web) {
      options.web = argv[i];
    } else {
      throw new Error(`unexpected argument ${argv[i]}`);
    }
  }
  options.web ??= process.env.FRAMECALC_WEB_DIR;
  if (!options.web) {
    throw new Error('usage: widget_test.mjs WEB_DIR [--shots DIR] [--filter-cases FILE]');
  }
  options.web = path.resolve(options.web);
  options.shots = path.resolve(options.shots ?? path.join(options.web, '..', 'web-shots'));
  options.filterCases = path.resolve(
    options.filterCases ?? path.join(repository, 'tests', 'data', 'edit_filter_cases.jsonl'),
  );
  return options;
}

// --- Checks -------------------------------------------------------------------

let passes = 0;
let failures = 0;

function check(what, ok, detail = '') {
  if (ok) {
    console.log(`ok: ${what}`);
    passes++;
  } else {
    console.log(`FAIL: ${what}`);
    if (detail) {
      console.log(detail.replace(/^/gm, '    '));
    }
    failures++;
  }
}

function same(what, expected, actual) {
  check(
    what,
    isDeepStrictEqual(expected, actual),
    `expected: ${JSON.stringify(expected)}\nactual:   ${JSON.stringify(actual)}`,
  );
}

// One group of checks as a test: it fails when any of its checks failed or
// an exception (a control not found, a time-out) ended it; the other groups
// still run.
function group(what, body, skip = false) {
  test(what, { skip }, async () => {
    const failed = failures;
    await body();
    assert.equal(failures - failed, 0, `${what}: ${failures - failed} check(s) failed`);
  });
}

// --- What the window shows ------------------------------------------------------
// The page must use the window's texts; the named values of the requests are
// the options' item texts there.

const TAB = { frame: 'Рамки', pocket: 'Карманы', torn: 'Перекидные' };

const SIZE_HINT = 'Размеры стенда указывать в миллиметрах';
const QUANTITY_HINT = 'Чем больше количество одинаковых стендов - тем меньше цена';
const NUMBER_FIELDS = {
  frame: [
    { key: 'WidthText', label: 'ширина (мм)', value: '300', max: 4, hint: SIZE_HINT },
    { key: 'HeightText', label: 'высота (мм)', value: '200', max: 4, hint: SIZE_HINT },
    { key: 'QuantityText', label: 'количество', value: '1', max: 3, hint: QUANTITY_HINT },
  ],
  pocket: [
    { key: 'WidthText', label: 'ширина (мм)', value: '300', max: 4, hint: SIZE_HINT },
    { key: 'HeightText', label: 'высота (мм)', value: '200', max: 4, hint: SIZE_HINT },
    { key: 'QuantityText', label: 'количество', value: '1', max: 3, hint: QUANTITY_HINT },
  ],
  torn: [
    { key: 'FramesText', label: 'Количество рамок', value: '5', max: 2,
      hint: 'Количество рамок Вашей перекидной системы - от 1 до 50' },
    { key: 'QuantityText', label: 'Количество систем', value: '1', max: 3,
      hint: 'Чем больше количество одинаковых систем - тем меньше цена за штуку' },
  ],
};

const CHOICES = {
  FrameMaterial: { Plastic: 'пластиковая рамка', Silver: 'серебряный багет', Gold: 'золотой багет' },
  FrameBase: { None: 'не нужно', Orgalit: 'оргалит', Plastic4: 'пластик 4мм' },
  // The mounting before the kind: a deep pocket hides the mounting.
  PocketMounting: { Tape: 'двусторонний скотч', Holders: 'дистанционные держатели' },
  PocketKind: { Flat: 'плоский карман', Deep: 'глубокий карман' },
  TornFormat: { A4: 'А4', A3: 'А3', A2: 'А2' },
  TornOrientation: { Portrait: 'книжная (вертикальная)', Landscape: 'альбомная (горизонтальная)' },
};
const STEKLO = 'защитное оргстекло 0,8мм';

// Colour word: the swatch's hint, in the order of the swatches.
const COLOURS = {
  синяя: 'Синий',
  зеленая: 'Зеленый',
  красная: 'Красный',
  оранжевая: 'Оранжевый',
  желтая: 'Желтый',
  прозрачная: 'Прозрачный',
  белая: 'Белый',
  серая: 'Серый',
  черная: 'Черный',
  разноцветная: 'Ассорти',
};

// The window's defaults, as complete requests.
const DEFAULTS = {
  frame: {
    tab: 'frame', WidthText: '300', HeightText: '200', QuantityText: '1',
    FrameMaterial: 'Plastic', FrameBase: 'Orgalit', Steklo: false,
  },
  pocket: {
    tab: 'pocket', WidthText: '300', HeightText: '200', QuantityText: '1',
    PocketKind: 'Flat', PocketMounting: 'Tape', MountingApplies: true,
  },
  torn: {
    tab: 'torn', FramesText: '5', QuantityText: '1',
    TornFormat: 'A4', TornOrientation: 'Portrait', ColourWord: 'синяя',
  },
};
// The tabs, in the order of the page.
const TABS = Object.keys(DEFAULTS);

// --- The page ----------------------------------------------------------------------

function panel(page) {
  return page.locator('[role="tabpanel"]:not([hidden])');
}

async function openWidget(context, origin) {
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(String(error)));
  page.on('console', (entry) => {
    if (entry.type() === 'error') {
      page.scriptErrors.push(entry.text());
    }
  });
  page.foreignRequests = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(origin + '/') && !request.url().startsWith('data:')) {
      page.foreignRequests.push(request.url());
    }
  });
  await page.goto(`${origin}/index.html`);
  await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
  return page;
}

async function showTab(page, tab) {
  await page.getByRole('tab', { name: TAB[tab], exact: true }).click();
}

// Clicks into the field, selects everything and types the text.
async function typeInto(page, label, text) {
  const field = panel(page).getByLabel(label, { exact: true });
  await field.click();
  await page.keyboard.press('ControlOrMeta+A');
  if (text === '') {
    await page.keyboard.press('Backspace');
  } else {
    await page.keyboard.type(text);
  }
}

// Clicks on the option's own text, as a customer does.
async function choose(page, text) {
  await panel(page).locator('label.choice').filter({ hasText: new RegExp(`^${escape(text)}$`) }).click();
}

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

async function setSteklo(page, wanted) {
  const box = panel(page).getByRole('checkbox', { name: STEKLO, exact: true });
  if ((await box.isChecked()) !== wanted) {
    await choose(page, STEKLO);
  }
}

async function chooseColour(page, word) {
  await panel(page).getByTitle(COLOURS[word], { exact: true }).click();
}

async function calculate(page) {
  await panel(page).getByRole('button', { name: 'Рассчитать', exact: true }).click();
}

// What the answer area shows, as displayed.
async function shownAnswer(page) {
  const text = (id) => page.locator(`#${id}`).innerText();
  return {
    WeightText: await text('EditVes'),
    UnitPriceText: await text('EditPrice1'),
    BatchPriceText: await text('EditPrice2'),
    SummaryLine: await text('OrderSummary'),
    DescriptionText: await text('MemoDescription'),
  };
}

// A refusal's lines, each at its field in the shown tab, in order.
async function shownMessage(page) {
  return (await panel(page).locator('.field-error:not([hidden])').allInnerTexts()).join('\n');
}

// The answer area with no answer in it.
const NO_ANSWER = { WeightText: '', UnitPriceText: '', BatchPriceText: '', SummaryLine: '', DescriptionText: '' };

// The engine's answer as the page must show it: line breaks as lines.
function expectedAnswer(engine, request) {
  const answer = engine.quote(request, ',');
  if (typeof answer.DescriptionText !== 'string') {
    throw new Error(`the engine refused ${JSON.stringify(request)}: ${JSON.stringify(answer)}`);
  }
  return { ...answer, DescriptionText: answer.DescriptionText.replace(/\r\n/g, '\n') };
}

function expectedMessage(engine, request) {
  const answer = engine.quote(request, ',');
  if (typeof answer.ValidationMessage !== 'string') {
    throw new Error(`the engine accepted ${JSON.stringify(request)}`);
  }
  return answer.ValidationMessage.split('\r').filter((line) => line !== '').join('\n');
}

// Puts every field of the request into the tab, as a customer would.
async function enterRequest(page, request) {
  await showTab(page, request.tab);
  for (const field of NUMBER_FIELDS[request.tab]) {
    if (field.key in request) {
      await typeInto(page, field.label, request[field.key]);
    }
  }
  for (const [key, texts] of Object.entries(CHOICES)) {
    if (key in request) {
      if (key === 'PocketMounting' && !(await page.locator('#GroupBoxPocket3').isVisible())) {
        await choose(page, CHOICES.PocketKind.Flat);
      }
      await choose(page, texts[request[key]]);
    }
  }
  if ('Steklo' in request) {
    await setSteklo(page, request.Steklo);
  }
  if ('ColourWord' in request) {
    await chooseColour(page, request.ColourWord);
  }
}

// The request of the shown tab as the customer sees it filled in: its
// fields by their labels, the chosen items by their texts, the framed
// swatch, and whether the mounting is shown.
async function shownRequest(page) {
  const caption = await page.locator('[role="tab"][aria-selected="true"]').innerText();
  const tab = TABS.find((name) => TAB[name] === caption);
  const request = { tab };
  for (const field of NUMBER_FIELDS[tab]) {
    request[field.key] = await panel(page).getByLabel(field.label, { exact: true }).inputValue();
  }
  for (const key of Object.keys(DEFAULTS[tab])) {
    if (CHOICES[key] !== undefined) {
      for (const [name, text] of Object.entries(CHOICES[key])) {
        // A hidden group's choice is still in the request.
        if (await panel(page).getByRole('radio', { name: text, exact: true, includeHidden: true }).isChecked()) {
          request[key] = name;
        }
      }
    }
  }
  if (tab === 'frame') {
    request.Steklo = await panel(page).getByRole('checkbox', { name: STEKLO, exact: true }).isChecked();
  }
  if (tab === 'pocket') {
    request.MountingApplies = await page.locator('#GroupBoxPocket3').isVisible();
  }
  if (tab === 'torn') {
    request.ColourWord = await chosenColour(page);
  }
  return request;
}

// Amounts and weights as the page writes the offer's numbers: whole
// roubles in groups of three joined by a no-break space, kilograms with a
// comma and two decimals.
const roubles = (value) => String(value).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
const kilograms = (value) => value.toFixed(2).replace('.', ',');

function describe(request) {
  return Object.entries(request)
    .filter(([key]) => key !== 'tab')
    .map(([key, value]) => `${key}=${value}`)
    .join(' ');
}

// --- Groups of checks ------------------------------------------------------------------

async function checkDefaults(page, engine) {
  const status = await page.evaluate(() => ({
    selected: document.querySelector('[role="tab"][aria-selected="true"]').textContent,
    message: document.getElementById('Message').innerText,
  }));
  same('start-up: the tab "Рамки" is shown', TAB.frame, status.selected);
  // The answer follows the form: the defaults' own, with no press.
  same('start-up: the answer is that of the defaults, unpressed', expectedAnswer(engine, DEFAULTS.frame),
    await shownAnswer(page));
  same('start-up: no message', '', status.message);

  for (const tab of TABS) {
    await showTab(page, tab);
    const shown = {};
    for (const field of NUMBER_FIELDS[tab]) {
      shown[field.key] = await panel(page).getByLabel(field.label, { exact: true }).inputValue();
    }
    for (const [key, texts] of Object.entries(CHOICES)) {
      for (const [name, text] of Object.entries(texts)) {
        const radio = panel(page).getByRole('radio', { name: text, exact: true });
        if ((await radio.count()) === 1 && (await radio.isChecked())) {
          shown[key] = name;
        }
      }
    }
    const expected = { ...DEFAULTS[tab] };
    delete expected.tab;
    delete expected.MountingApplies;
    if (tab === 'frame') {
      shown.Steklo = await panel(page).getByRole('checkbox', { name: STEKLO, exact: true }).isChecked();
    }
    // Every other check box of the tab by the field it fills, so that one a
    // form adds shows its default here too.
    for (const box of await panel(page).locator('input[type="checkbox"]').all()) {
      const key = await box.getAttribute('name');
      if (!(key in shown)) {
        shown[key] = await box.isChecked();
      }
    }
    if (tab === 'torn') {
      shown.ColourWord = await chosenColour(page);
    }
    same(`${TAB[tab]}: the defaults are shown`, expected, shown);
    for (const field of NUMBER_FIELDS[tab]) {
      same(`${TAB[tab]}: "${field.label}" has the window's hint as its tooltip`, field.hint,
        await panel(page).getByLabel(field.label, { exact: true }).getAttribute('title'));
    }
  }

  await showTab(page, 'torn');
  same(
    'Перекидные: at start-up portrait is chosen and landscape disabled',
    [true, true],
    [
      await panel(page).getByRole('radio', { name: CHOICES.TornOrientation.Portrait }).isChecked(),
      await panel(page).getByRole('radio', { name: CHOICES.TornOrientation.Landscape }).isDisabled(),
    ],
  );
  same(
    'Перекидные: only the wall system can be chosen',
    [true, false, true, true],
    [
      await panel(page).getByRole('radio', { name: 'настенная система' }).isChecked(),
      await panel(page).getByRole('radio', { name: 'настенная система' }).isDisabled(),
      await panel(page).getByRole('radio', { name: 'настольная система' }).isDisabled(),
      await panel(page).getByRole('radio', { name: 'напольная система' }).isDisabled(),
    ],
  );

  // Each tab's defaults, calculated.
  for (const tab of TABS) {
    await showTab(page, tab);
    await calculate(page);
    same(`${TAB[tab]}: the defaults give the engine's answer`, expectedAnswer(engine, DEFAULTS[tab]),
      await shownAnswer(page));
  }
}

// The colour word of the swatch that the highlight frames, judged by what
// is drawn: the one swatch with a ring around it.
async function chosenColour(page) {
  const framed = await page.evaluate(() =>
    [...document.querySelectorAll('#GroupBoxTorn4 .swatch')]
      .filter((swatch) => getComputedStyle(swatch.querySelector('.chip')).outlineStyle !== 'none')
      .map((swatch) => swatch.title),
  );
  if (framed.length !== 1) {
    return `${framed.length} swatches framed`;
  }
  return Object.keys(COLOURS).find((word) => COLOURS[word] === framed[0]);
}

// Requests that between them take every option, several with quantities
// that bring the per-unit price down.
const REQUEST_TABLE = [
  { tab: 'frame', WidthText: '600', HeightText: '400', QuantityText: '10', FrameMaterial: 'Silver', FrameBase: 'Plastic4', Steklo: true },
  { tab: 'frame', WidthText: '1200', HeightText: '800', QuantityText: '25', FrameMaterial: 'Gold', FrameBase: 'None', Steklo: false },
  { tab: 'frame', WidthText: '450', HeightText: '300', QuantityText: '100', FrameMaterial: 'Plastic', FrameBase: 'Orgalit', Steklo: true },
  { tab: 'frame', WidthText: '50', HeightText: '9999', QuantityText: '3', FrameMaterial: 'Gold', FrameBase: 'Plastic4', Steklo: false },
  { tab: 'frame', WidthText: '210', HeightText: '297', QuantityText: '999', FrameMaterial: 'Silver', FrameBase: 'None', Steklo: true },
  { tab: 'pocket', WidthText: '210', HeightText: '297', QuantityText: '20', PocketKind: 'Flat', PocketMounting: 'Tape', MountingApplies: true },
  { tab: 'pocket', WidthText: '400', HeightText: '300', QuantityText: '50', PocketKind: 'Flat', PocketMounting: 'Holders', MountingApplies: true },
  { tab: 'pocket', WidthText: '148', HeightText: '210', QuantityText: '7', PocketKind: 'Deep', PocketMounting: 'Holders', MountingApplies: false },
  { tab: 'pocket', WidthText: '10', HeightText: '10', QuantityText: '500', PocketKind: 'Deep', PocketMounting: 'Tape', MountingApplies: false },
  { tab: 'torn', FramesText: '10', QuantityText: '7', TornFormat: 'A3', TornOrientation: 'Landscape', ColourWord: 'зеленая' },
  { tab: 'torn', FramesText: '3', QuantityText: '12', TornFormat: 'A2', TornOrientation: 'Portrait', ColourWord: 'разноцветная' },
  { tab: 'torn', FramesText: '50', QuantityText: '2', TornFormat: 'A2', TornOrientation: 'Landscape', ColourWord: 'прозрачная' },
  { tab: 'torn', FramesText: '1', QuantityText: '30', TornFormat: 'A4', TornOrientation: 'Portrait', ColourWord: 'черная' },
  { tab: 'torn', FramesText: '20', QuantityText: '4', TornFormat: 'A3', TornOrientation: 'Portrait', ColourWord: 'красная' },
];

async function checkRequestTable(page, engine) {
  const discounts = REQUEST_TABLE.filter((request) => {
    const answer = expectedAnswer(engine, request);
    return answer.BatchPriceText !== answer.UnitPriceText;
  });
  check(
    'the table of requests holds discounts on every tab',
    TABS.every((tab) => discounts.some((request) => request.tab === tab)),
  );
  for (const request of REQUEST_TABLE) {
    await enterRequest(page, request);
    await calculate(page);
    same(`${TAB[request.tab]} ${describe(request)}`, expectedAnswer(engine, request), await shownAnswer(page));
  }
}

async function checkTabRules(page, engine) {
  await enterRequest(page, { tab: 'pocket', PocketKind: 'Flat', PocketMounting: 'Holders' });
  const mounting = page.locator('#GroupBoxPocket3');
  const before = await shownAnswer(page);
  await choose(page, CHOICES.PocketKind.Deep);
  check('Карманы: the deep pocket hides the mounting group', !(await mounting.isVisible()));
  await choose(page, CHOICES.PocketKind.Flat);
  check(
    'Карманы: the flat pocket shows it again with the same mounting chosen',
    (await mounting.isVisible()) &&
      (await panel(page).getByRole('radio', { name: CHOICES.PocketMounting.Holders }).isChecked()),
  );

  await showTab(page, 'torn');
  const orientation = (text) => panel(page).getByRole('radio', { name: CHOICES.TornOrientation[text] });
  await choose(page, CHOICES.TornFormat.A3);
  check('Перекидные: А3 makes landscape selectable', await orientation('Landscape').isEnabled());
  await choose(page, CHOICES.TornOrientation.Landscape);
  await choose(page, CHOICES.TornFormat.A4);
  same(
    'Перекидные: А4 after landscape chooses portrait and disables landscape',
    [true, false, true],
    [
      await orientation('Portrait').isChecked(),
      await orientation('Landscape').isChecked(),
      await orientation('Landscape').isDisabled(),
    ],
  );
  await choose(page, CHOICES.TornFormat.A2);
  same(
    'Перекидные: А2 makes landscape selectable again and keeps portrait',
    [true, true],
    [await orientation('Landscape').isEnabled(), await orientation('Portrait').isChecked()],
  );
  await choose(page, CHOICES.TornOrientation.Landscape);
  await choose(page, CHOICES.TornFormat.A4);
  check('Перекидные: a click on landscape under А4 changes nothing', await orientation('Portrait').isChecked());
  await orientation('Landscape').click({ force: true });
  check('Перекидные: the disabled landscape stays unchosen', await orientation('Portrait').isChecked());

  for (const word of ['разноцветная', 'желтая', 'белая', 'синяя']) {
    await chooseColour(page, word);
    same(`Перекидные: the swatch "${COLOURS[word]}" is framed`, word, await chosenColour(page));
  }
  await chooseColour(page, 'синяя');
  same('Перекидные: a click on the framed swatch keeps it framed', 'синяя', await chosenColour(page));
  // Every choice was answered as it was made: the answer is the form's.
  check('choosing options before: an answer was shown', before.SummaryLine !== '');
  same('choosing options, colours and tabs: the answer is that of the form as it stands',
    expectedAnswer(engine, await shownRequest(page)), await shownAnswer(page));

  // The colour and the format reach the summary.
  await enterRequest(page, { tab: 'torn', TornFormat: 'A3', TornOrientation: 'Landscape', ColourWord: 'разноцветная' });
  await calculate(page);
  const request = { ...DEFAULTS.torn, TornFormat: 'A3', TornOrientation: 'Landscape', ColourWord: 'разноцветная' };
  for (const field of NUMBER_FIELDS.torn) {
    request[field.key] = await panel(page).getByLabel(field.label, { exact: true }).inputValue();
  }
  same('Перекидные: the chosen colour word reaches the answer', expectedAnswer(engine, request), await shownAnswer(page));
}

// A refused input shows the message at its fields and takes the last
// answer away, also one from another tab.
async function checkValidation(page, engine) {
  const good = { tab: 'frame', WidthText: '500', HeightText: '700', QuantityText: '4', FrameMaterial: 'Gold', FrameBase: 'None', Steklo: false };
  await enterRequest(page, good);
  await calculate(page);
  same('validation: a good answer first', expectedAnswer(engine, good), await shownAnswer(page));

  const refused = [
    { ...good, QuantityText: '0' },
    { ...good, WidthText: '49', HeightText: '0', QuantityText: '0' },
    { ...DEFAULTS.pocket, WidthText: '9', HeightText: '5', QuantityText: '0' },
    { ...DEFAULTS.torn, FramesText: '51' },
    { ...DEFAULTS.torn, FramesText: '0', QuantityText: '0' },
  ];
  for (const request of refused) {
    await enterRequest(page, request);
    await calculate(page);
    same(`validation: ${TAB[request.tab]} ${describe(request)} shows the message`,
      expectedMessage(engine, request), await shownMessage(page));
    same(`validation: ${TAB[request.tab]} ${describe(request)} shows no answer`, NO_ANSWER, await shownAnswer(page));
  }
  check('validation: the message is visible', await panel(page).locator('.field-error:not([hidden])').first().isVisible());

  await enterRequest(page, DEFAULTS.torn);
  await calculate(page);
  same('validation: the next good answer replaces the last', expectedAnswer(engine, DEFAULTS.torn), await shownAnswer(page));
  same('validation: and clears the message', '', await shownMessage(page));

  // The same refusal twice in a row is told again: the focus comes back to
  // the field, which the message describes.
  await enterRequest(page, { tab: 'torn', FramesText: '0' });
  await calculate(page);
  await calculate(page);
  check('validation: a repeated refusal is announced afresh',
    await panel(page).getByLabel('Количество рамок', { exact: true }).evaluate((node) => node === document.activeElement));
}

// Each field refuses characters beyond its limit, typed or pasted.
async function checkLimits(page) {
  for (const tab of TABS) {
    await showTab(page, tab);
    for (const field of NUMBER_FIELDS[tab]) {
      await typeInto(page, field.label, '98765');
      same(`${TAB[tab]}: "${field.label}" takes at most ${field.max} typed characters`,
        '98765'.slice(0, field.max), await panel(page).getByLabel(field.label, { exact: true }).inputValue());
      await pasteInto(page, field.label, null, '12345678');
      same(`${TAB[tab]}: "${field.label}" takes at most ${field.max} pasted characters`,
        '12345678'.slice(0, field.max), await panel(page).getByLabel(field.label, { exact: true }).inputValue());
      await typeInto(page, field.label, field.value);
    }
  }
}

// Pastes through the clipboard and Ctrl+V, over everything (at === null) or
// at a caret.
async function pasteInto(page, label, at, text) {
  const field = panel(page).getByLabel(label, { exact: true });
  await page.evaluate((clip) => navigator.clipboard.writeText(clip), text);
  await field.click();
  await placeCaret(page, at);
  await page.keyboard.press('ControlOrMeta+V');
}

// Selects all for null; otherwise Home, then the arrow key as often as needed.
async function placeCaret(page, at) {
  if (at === null) {
    await page.keyboard.press('ControlOrMeta+A');
    return;
  }
  await page.keyboard.press('Home');
  for (let i = 0; i < at; i++) {
    await page.keyboard.press('ArrowRight');
  }
}

async function checkKeyboard(page, engine) {
  await showTab(page, 'frame');
  const tab = (name) => page.getByRole('tab', { name: TAB[name], exact: true });
  await tab('frame').focus();
  const selected = async () => ({
    selected: await page.locator('[role="tab"][aria-selected="true"]').innerText(),
    focused: await page.evaluate(() => document.activeElement.textContent),
    panel: await panel(page).getAttribute('aria-labelledby'),
  });
  await page.keyboard.press('ArrowRight');
  same('keyboard: ArrowRight selects and focuses the next tab', { selected: TAB.pocket, focused: TAB.pocket, panel: 'TabPocket' }, await selected());
  await page.keyboard.press('End');
  const last = TABS.at(-1);
  same('keyboard: End selects the last tab',
    { selected: TAB[last], focused: TAB[last], panel: `Tab${last[0].toUpperCase()}${last.slice(1)}` }, await selected());
  await page.keyboard.press('ArrowRight');
  same('keyboard: ArrowRight on the last tab wraps to the first', { selected: TAB.frame, focused: TAB.frame, panel: 'TabFrame' }, await selected());
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Home');
  same('keyboard: Home selects the first tab', { selected: TAB.frame, focused: TAB.frame, panel: 'TabFrame' }, await selected());

  await page.keyboard.press('Tab');
  same('keyboard: Tab from the tabs goes into the shown tab', 'EditWidthFrame', await page.evaluate(() => document.activeElement.id));

  const request = { ...DEFAULTS.frame, WidthText: '777', QuantityText: '15' };
  await typeInto(page, 'ширина (мм)', '777');
  await typeInto(page, 'количество', '15');
  await page.keyboard.press('Enter');
  same('keyboard: Enter in a field calculates', expectedAnswer(engine, { ...request, FrameMaterial: await checkedValue(page, 'FrameMaterial'), FrameBase: await checkedValue(page, 'FrameBase'), Steklo: await page.locator('#CheckBoxFrameSteklo').isChecked() }), await shownAnswer(page));

  await showTab(page, 'torn');
  await panel(page).getByRole('radio', { name: await chosenColourHint(page) }).focus();
  await page.keyboard.press('ArrowRight');
  const afterArrow = await chosenColour(page);
  await panel(page).getByRole('button', { name: 'Рассчитать' }).focus();
  await page.keyboard.press('Space');
  const torn = { tab: 'torn' };
  for (const field of NUMBER_FIELDS.torn) {
    torn[field.key] = await panel(page).getByLabel(field.label, { exact: true }).inputValue();
  }
  torn.TornFormat = await checkedValue(page, 'TornFormat');
  torn.TornOrientation = await checkedValue(page, 'TornOrientation');
  torn.ColourWord = afterArrow;
  same('keyboard: an arrow key moves the colour, Space on the button calculates', expectedAnswer(engine, torn), await shownAnswer(page));
}

// The accessible name of the chosen swatch.
async function chosenColourHint(page) {
  return COLOURS[await chosenColour(page)];
}

// The named value of a radio group as the page holds it (to build the
// request the page should have sent after keyboard moves).
async function checkedValue(page, name) {
  return page.evaluate((n) => document.querySelector(`input[name="${n}"]:checked`).value, name);
}

async function checkAccessibility(page) {
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll('input, button')]
      .filter((control) => {
        const named = control.labels?.length > 0 || control.getAttribute('aria-label') ||
          control.getAttribute('aria-labelledby') || control.textContent.trim();
        return !named;
      })
      .map((control) => control.outerHTML),
  );
  same('accessibility: every field, choice and button has a label', [], unlabelled);
  for (const tab of TABS) {
    await showTab(page, tab);
    for (const field of NUMBER_FIELDS[tab]) {
      same(`accessibility: ${TAB[tab]} "${field.label}" is a numeric text box by its label`, 'numeric',
        await panel(page).getByRole('textbox', { name: field.label, exact: true }).getAttribute('inputmode'));
    }
  }
  same('accessibility: the prices are announced in a live region', 'polite',
    await page.locator('#Announcement').getAttribute('aria-live'));
  same('accessibility: the answer labels are the window\'s', ['вес (кг)', 'цена (руб)', 'цена (опт)', 'Описание'],
    await page.locator('#EditVes, #EditPrice1, #EditPrice2, #MemoDescription').evaluateAll((nodes) =>
      nodes.map((node) => document.getElementById(node.getAttribute('aria-labelledby')).textContent)));
  same('accessibility: one tab list with a tab for each of the window\'s', TABS.length,
    await page.getByRole('tablist').getByRole('tab').count());
}

// The texts of the page's controls that the window has no control for: it
// copies its answer with the keyboard, the page also with a button.
const PAGE_OWN_TEXTS = ['Копировать описание',
  // The order, which the window does not take.
  'сумма (руб)', 'вес всего (кг)', 'В заказ', 'Итого (руб)', 'Вес заказа (кг)', 'Налог',
  'Коммерческое предложение', 'Ссылка на заказ', 'Отправить заказ', 'Ссылка на этот заказ', 'Имя', 'Телефон',
  'Электронная почта', 'Организация', 'Комментарий', 'Открыть письмо с заказом', 'Сайт'];

// Every text of the page's controls is one of the window's own texts.
async function checkTexts(page) {
  const windowTexts = new Set(PAGE_OWN_TEXTS);
  for (const source of ['ui/form_layout.cpp', 'form/tab_forms.h', 'form/torn_colours.h']) {
    const text = fs.readFileSync(path.join(repository, source), 'utf8');
    for (const [, literal] of text.matchAll(/"([^"\n]*)"/g)) {
      windowTexts.add(literal.trim());
    }
  }
  const pageTexts = await page.evaluate(() => {
    const texts = [];
    const own = (selector) => document.querySelectorAll(selector).forEach((node) => texts.push(node.textContent.trim()));
    own('[role="tab"], legend, label, button, dt');
    document.querySelectorAll('[title], [aria-label]').forEach((node) => {
      texts.push(node.getAttribute('title') ?? node.getAttribute('aria-label'));
    });
    document.querySelectorAll('input[name="ColourWord"]').forEach((node) => texts.push(node.value));
    return texts.filter((text) => text !== '');
  });
  const foreign = pageTexts.filter((text) => !windowTexts.has(text));
  same('texts: every tab, caption, label, item, hint and colour word is the window\'s own', [], foreign);
  same('texts: the page has all ten colour words', Object.keys(COLOURS),
    await page.locator('input[name="ColourWord"]').evaluateAll((nodes) => nodes.map((node) => node.value)));
}

// Placeholder contacts are marked on the page, as the engine's settings say.
async function checkDemonstration(page, engine) {
  same('the demonstration notice is shown exactly for a demonstration build',
    engine.settings().DemonstrationBuild === true, await page.locator('#Demonstration').isVisible());
}

// An engine that cannot be loaded leaves the customer a message, no button
// that does nothing, and working tabs.
async function checkFailedLoad(browser, origin) {
  for (const [what, pattern] of [['the engine module', '**/engine.mjs'], ['the WebAssembly', '**/*.wasm']]) {
    const context = await browser.newContext();
    await context.route(pattern, (route) => route.fulfill({ status: 404, body: 'not found' }));
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.locator('#Form1[data-engine="failed"]').waitFor({ timeout: 30000 });
    check(`without ${what}: a message says the calculator did not load`,
      (await page.getByRole('alert').innerText()).length > 0);
    same(`without ${what}: no "Рассчитать" can be pressed`, TABS.map(() => true),
      await page.locator('.calc').evaluateAll((buttons) => buttons.map((button) => button.disabled)));
    await showTab(page, 'torn');
    check(`without ${what}: the tabs still work`, await page.locator('#TabSheet3').isVisible());
    await checkAxe(page, `without ${what}`);
    await context.close();
  }
}

// --- The edit filter's worked cases --------------------------------------------------
// tests/data/edit_filter_cases.jsonl, one case a line: the text before, an
// action ("type", "delete" with the Delete key, "pasteAt", "pasteAll" or
// "eraseAll": select all, Backspace) at a caret with an input, the text and
// caret right after the action (afterText, afterCaret), every text the field
// held (changes), and the final text and caret. Carets count UTF-16 code units, as the page's do.
// Each case runs in every number field of the page whose limit holds all
// of its texts, as the window's test runs it in its edits.

function readFilterCases(file) {
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line));
}

function longestText(item) {
  return Math.max(item.before.length, ...item.changes.map((text) => text.length));
}

// Notes the field's text and caret at each change, before the filter runs
// on it (a listener on the document in the capturing phase comes first).
async function recordChanges(page) {
  await page.evaluate(() => {
    window.filterChanges = [];
    if (!window.recordingChanges) {
      window.recordingChanges = true;
      document.addEventListener('input', (event) => {
        window.filterChanges.push({ text: event.target.value, caret: event.target.selectionStart });
      }, true);
    }
  });
}

async function perform(page, label, item) {
  switch (item.action) {
    case 'type':
      await placeCaret(page, item.caret);
      await page.keyboard.type(item.input);
      break;
    case 'delete':
      await placeCaret(page, item.caret);
      await page.keyboard.press('Delete');
      break;
    case 'pasteAt':
      await pasteInto(page, label, item.caret, item.input);
      break;
    case 'pasteAll':
      await pasteInto(page, label, null, item.input);
      break;
    case 'eraseAll':
      await placeCaret(page, null);
      await page.keyboard.press('Backspace');
      break;
    default:
      throw new Error(`unknown action ${item.action}`);
  }
}

async function checkFilterCases(page, file) {
  const cases = readFilterCases(file);
  check('edit filter: the file holds worked cases', cases.length > 0);
  const fields = Object.entries(NUMBER_FIELDS).flatMap(([tab, list]) => list.map((field) => ({ tab, ...field })));
  for (const item of cases) {
    const holding = fields.filter((field) => longestText(item) <= field.max);
    if (holding.length === 0) {
      console.log(`skip: edit filter: ${item.name}: no field of the page holds ${longestText(item)} characters`);
      continue;
    }
    const wrong = [];
    for (const field of holding) {
      await showTab(page, field.tab);
      await typeInto(page, field.label, item.before);
      const box = panel(page).getByLabel(field.label, { exact: true });
      const before = await box.inputValue();
      await recordChanges(page);
      await perform(page, field.label, item);
      const seen = await page.evaluate(() => window.filterChanges);
      const shown = await box.evaluate((node) => ({ text: node.value, caret: node.selectionStart, end: node.selectionEnd }));
      const expected = {
        before: item.before,
        atChange: { text: item.afterText, caret: item.afterCaret },
        final: { text: item.finalText, caret: item.finalCaret, end: item.finalCaret },
      };
      const actual = { before, atChange: seen[0], final: shown };
      if (!isDeepStrictEqual(expected, actual)) {
        wrong.push(`${TAB[field.tab]} "${field.label}": expected ${JSON.stringify(expected)}\n  actual ${JSON.stringify(actual)}`);
      }
      await typeInto(page, field.label, field.value);
    }
    check(`edit filter: ${item.name} (${item.action}), in ${holding.length} of ${fields.length} fields`,
      wrong.length === 0, wrong.join('\n'));
  }
}

// --- An emptied field takes the number typed next --------------------------------------
// The whole text selected and erased, then a number typed: the field holds
// that number and the order line quotes it, not the number with the
// filter's "0" behind it (quantity "1" erased, 25 typed: not 250).

async function checkEmptiedFields(page) {
  const rows = [
    ['frame', 'WidthText', '600', '(600х200мм'],
    ['frame', 'QuantityText', '25', ' - 25 шт.'],
    ['pocket', 'WidthText', '600', '(600х200мм'],
    ['torn', 'FramesText', '12', ' на 12 рамок'],
    ['torn', 'QuantityText', '25', ' - 25 шт.'],
  ];
  for (const [tab, key, typed, fragment] of rows) {
    const field = NUMBER_FIELDS[tab].find((item) => item.key === key);
    for (const erase of ['Backspace', 'Delete']) {
      await showTab(page, tab);
      for (const other of NUMBER_FIELDS[tab]) {
        await typeInto(page, other.label, other.value);
      }
      const box = panel(page).getByLabel(field.label, { exact: true });
      await box.click();
      await page.keyboard.press('ControlOrMeta+A');
      await page.keyboard.press(erase);
      await page.keyboard.type(typed);
      await calculate(page);
      const value = await box.inputValue();
      const summary = await page.locator('#OrderSummary').innerText();
      check(`emptied field: ${TAB[tab]} "${field.label}" erased with ${erase}, ${typed} typed`,
        value === typed && summary.includes(fragment),
        `field: ${JSON.stringify(value)}\norder line: ${JSON.stringify(summary)}`);
      await typeInto(page, field.label, field.value);
    }
  }
}

// --- axe-core ---------------------------------------------------------------------------
// The page as axe-core 4 (tests/web/node_modules) judges it: no violation of
// WCAG 2.0, 2.1 or 2.2 at levels A and AA, nor of axe's best practices.

const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];
// Rules that apply to every state of the page; axe must have run them, so
// that a run that checked nothing cannot pass.
const AXE_RULES_APPLIED = ['aria-allowed-role', 'landmark-one-main', 'region', 'page-has-heading-one'];

function axeScript() {
  let file;
  try {
    file = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
  } catch (error) {
    throw new Error(`axe-core is not installed: run scripts/lib/web-test-deps.sh (${error.message})`);
  }
  return file;
}

// Runs axe on the page as it stands and checks its verdict.
async function checkAxe(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({ path: axeScript() });
  }
  const result = await page.evaluate(async (tags) => {
    const outcome = await window.axe.run(document, {
      runOnly: { type: 'tag', values: tags },
      resultTypes: ['violations'],
    });
    const ids = (list) => list.map((rule) => rule.id);
    return {
      version: window.axe.version,
      applied: [...ids(outcome.passes), ...ids(outcome.violations)],
      violations: outcome.violations.map((rule) =>
        `${rule.id} (${rule.impact}): ${rule.nodes.map((node) => node.target.join(' ')).join(', ')}`),
    };
  }, AXE_TAGS);
  check(`${what}: axe-core 4 is the checker`, result.version.startsWith('4.'), result.version);
  same(`${what}: axe-core ran the page's rules`, AXE_RULES_APPLIED,
    AXE_RULES_APPLIED.filter((rule) => result.applied.includes(rule)));
  same(`${what}: no axe-core violations (WCAG 2.x A and AA, best practices)`, [], result.violations);
}

// --- Layout on phones and desktops ----------------------------------------------------

const VIEWPORTS = [
  { name: 'phone-360', width: 360, height: 740, phone: true },
  { name: 'phone-390', width: 390, height: 844, phone: true },
  { name: 'phone-414', width: 414, height: 896, phone: true },
  { name: 'desktop-1280', width: 1280, height: 800, phone: false },
];

// The controls a customer taps or reads, with their boxes.
async function layoutOf(page) {
  return page.evaluate(() => {
    const boxes = [];
    const selector = '[role="tab"], .calc, .edit input, label.choice, label.swatch, .figure, .summary, .memo, legend, .order, .copy';
    for (const node of document.querySelectorAll(selector)) {
      const box = node.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) {
        continue; // not shown (another tab, a hidden group)
      }
      boxes.push({
        what: node.id || node.getAttribute('title') || node.textContent.trim().slice(0, 30),
        target: node.matches('[role="tab"], .calc, .edit input, label.choice, label.swatch, .order, .copy'),
        left: box.left, right: box.right, width: box.width, height: box.height,
      });
    }
    const products = document.querySelector('.products').getBoundingClientRect();
    const answer = document.querySelector('.answer').getBoundingClientRect();
    const card = document.querySelector('.widget').getBoundingClientRect();
    return {
      scrollWidth: document.scrollingElement.scrollWidth,
      innerWidth: window.innerWidth,
      boxes,
      sideBySide: answer.left >= products.right && Math.abs(answer.top - products.top) < 2,
      card: { width: card.width, height: card.height },
    };
  });
}

async function checkViewports(browser, origin, engine, shots) {
  fs.mkdirSync(shots, { recursive: true });
  for (const viewport of VIEWPORTS) {
    const context = await browser.newContext({
      viewport: { width: viewport.width, height: viewport.height },
      isMobile: viewport.phone,
      hasTouch: viewport.phone,
      deviceScaleFactor: viewport.phone ? 2 : 1,
    });
    const page = await openWidget(context, origin);
    await checkAxe(page, `${viewport.name} at start-up`);
    for (const tab of TABS) {
      await showTab(page, tab);
      if (tab === 'pocket') {
        await choose(page, CHOICES.PocketKind.Flat); // the mounting group shown
      }
      await calculate(page);
      same(`${viewport.name} ${TAB[tab]}: the answer is shown`, expectedAnswer(engine, DEFAULTS[tab]), await shownAnswer(page));
      const layout = await layoutOf(page);
      check(`${viewport.name} ${TAB[tab]}: no horizontal scrolling`, layout.scrollWidth <= layout.innerWidth,
        `scrollWidth ${layout.scrollWidth}, innerWidth ${layout.innerWidth}`);
      const outside = layout.boxes.filter((box) => box.left < 0 || box.right > layout.innerWidth + 0.5);
      same(`${viewport.name} ${TAB[tab]}: every control lies within the width`, [], outside.map((box) => box.what));
      if (viewport.phone) {
        const small = layout.boxes.filter((box) => box.target && (box.height < 40 || box.width < 40));
        same(`${viewport.name} ${TAB[tab]}: every tap target is at least 40 px`, [],
          small.map((box) => `${box.what} ${Math.round(box.width)}x${Math.round(box.height)}`));
      } else {
        check(`${viewport.name} ${TAB[tab]}: the inputs and the answer stand side by side`, layout.sideBySide);
        check(`${viewport.name} ${TAB[tab]}: a compact card (at most 900 px wide)`, layout.card.width <= 900,
          `card ${Math.round(layout.card.width)}x${Math.round(layout.card.height)}`);
      }
      await page.screenshot({ path: path.join(shots, `${viewport.name}-${tab}.png`), fullPage: true });
      await checkAxe(page, `${viewport.name} ${TAB[tab]}`);
    }
    // A refusal, as a customer sees it.
    await showTab(page, 'frame');
    await typeInto(page, 'количество', '0');
    await calculate(page);
    const refusal = panel(page).locator('.field-error:not([hidden])');
    check(`${viewport.name}: the message is in view after a refusal`, await refusal.isVisible() &&
      (await refusal.evaluate((node) => {
        const box = node.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight + 1;
      })));
    await page.screenshot({ path: path.join(shots, `${viewport.name}-message.png`), fullPage: false });
    await checkAxe(page, `${viewport.name} with a message`);
    await context.close();
  }
}

// --- The shop's settings.json, the order and the copy ------------------------------------
// One shop, written both as the settings file the native programs read and,
// through the native framecalc-quote --settings, as the settings.json the
// page is served. The page must quote exactly as framecalc-quote --shop
// does, order exactly as the window's "ЗАКАЗАТЬ" does
// (framecalc_order_address) and copy the answer text as the engine gives it.

const NATIVE_QUOTE = process.env.FRAMECALC_QUOTE_NATIVE;
const NATIVE_ORDER = process.env.FRAMECALC_ORDER_ADDRESS;
const NATIVE_MISSING = NATIVE_QUOTE && NATIVE_ORDER ? false
  : 'needs the native programs (FRAMECALC_QUOTE_NATIVE, FRAMECALC_ORDER_ADDRESS)';

const OTHER_SHOP = {
  contacts: {
    site_base_url: 'https://ramki-test.example',
    site_display_name: 'ramki-test.example',
    order_mailbox: 'zakaz@ramki-test.example',
    consult_phone: '+7 (812) 555-01-23',
    shop_name: 'Рамки «Тест» & Co',
  },
  prices: {
    markup: '1.3333',
    'frame.metalMouldingPerMetre': '123.45',
    'frame.orgalitPerSquareMetre': '455',
    'pocket.deepSidesPerMetre': '0.015',
    'pocket.flatPerPocket': '12.5',
    'torn.a4FramePrice': '140.5',
    'torn.a2.framePrice': '700',
  },
};

// Requests that use the changed rates, in full as the page reads them.
const SHOP_REQUESTS = [
  DEFAULTS.frame,
  { ...DEFAULTS.frame, WidthText: '600', HeightText: '400', QuantityText: '10', FrameMaterial: 'Silver', Steklo: true },
  { ...DEFAULTS.pocket, QuantityText: '7', PocketMounting: 'Holders' },
  { ...DEFAULTS.pocket, WidthText: '450', QuantityText: '3', PocketKind: 'Deep', MountingApplies: false },
  DEFAULTS.torn,
  { ...DEFAULTS.torn, FramesText: '12', TornFormat: 'A2', TornOrientation: 'Landscape', ColourWord: 'черная' },
];

function shopToml(shop) {
  const lines = ['[contacts]'];
  for (const [key, value] of Object.entries(shop.contacts)) {
    lines.push(`${key} = ${JSON.stringify(value)}`);
  }
  lines.push('[prices]');
  for (const [role, text] of Object.entries(shop.prices)) {
    lines.push(`${role} = ${text}`);
  }
  return lines.join('\n') + '\n';
}

function writeShopFile(shop) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'framecalc-shop-'));
  const file = path.join(folder, 'shop.toml');
  fs.writeFileSync(file, shopToml(shop));
  return file;
}

function nativeAnswers(shopFile, requests) {
  const out = execFileSync(NATIVE_QUOTE, ['--shop', shopFile, '--jsonl', '--decimal-separator', ','], {
    input: requests.map((request) => JSON.stringify(request)).join('\n') + '\n',
    encoding: 'utf8',
  });
  return out.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

function windowOrderAddress(shopFile, summary) {
  return execFileSync(NATIVE_ORDER, [shopFile, summary], { encoding: 'utf8' });
}

// A page whose settings.json is the given response.
async function openWithSettings(browser, origin, settings) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await context.route('**/settings.json', (route) => route.fulfill(settings));
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(String(error)));
  await page.goto(`${origin}/index.html`);
  // Settled: quoting with the order's module too, or stopped.
  await page.locator('#Form1:is([data-engine="ready"], [data-engine="failed"])').waitFor({ timeout: 30000 });
  return { context, page };
}

// The message area's text, also when it is empty (and hidden).
const messageText = (page) => page.locator('#Message').textContent();
const orderLink = (page) => page.getByRole('link', { name: 'ЗАКАЗАТЬ', exact: true });
const copyButton = (page) => page.getByRole('button', { name: 'Копировать описание', exact: true });

async function copyAnswer(page) {
  await page.evaluate(() => navigator.clipboard.writeText('(nothing copied)'));
  await copyButton(page).click();
  await page.locator('#Copied').filter({ hasText: /./ }).waitFor({ timeout: 5000 });
  return page.evaluate(() => navigator.clipboard.readText());
}

async function checkOtherShop(browser, origin, engine) {
  const shopFile = writeShopFile(OTHER_SHOP);
  const settings = execFileSync(NATIVE_QUOTE, ['--shop', shopFile, '--settings'], { encoding: 'utf8' });
  const answers = nativeAnswers(shopFile, SHOP_REQUESTS);
  same('another shop: framecalc-quote --shop quotes every request', SHOP_REQUESTS.map(() => true),
    answers.map((answer) => typeof answer.DescriptionText === 'string'));
  // Else the page could pass while ignoring the shop's settings.
  same('another shop: every answer differs from the build\'s own', SHOP_REQUESTS.map(() => true),
    answers.map((answer, i) => !isDeepStrictEqual(answer, engine.quote(SHOP_REQUESTS[i], ','))));

  const { context, page } = await openWithSettings(browser, origin,
    { status: 200, contentType: 'application/json', body: settings });
  same('another shop: the widget is ready', 'ready', await page.locator('#Form1').getAttribute('data-engine'));
  check('another shop: no demonstration notice', !(await page.locator('#Demonstration').isVisible()));
  // The answer follows the form from the start: the defaults' answer.
  same('another shop: at start-up, the order is the window\'s of the defaults\' answer',
    windowOrderAddress(shopFile, answers[0].SummaryLine), await orderLink(page).getAttribute('href'));
  for (const [i, request] of SHOP_REQUESTS.entries()) {
    const what = `another shop: ${TAB[request.tab]} ${describe(request)}`;
    await enterRequest(page, request);
    await calculate(page);
    const native = answers[i];
    same(`${what}: the answer is framecalc-quote --shop's`,
      { ...native, DescriptionText: native.DescriptionText.replace(/\r\n/g, '\n') }, await shownAnswer(page));
    same(`${what}: the order address is the window's, byte for byte`,
      windowOrderAddress(shopFile, native.SummaryLine), await orderLink(page).getAttribute('href'));
    same(`${what}: the copy puts the answer text on the clipboard, CR LF and all`,
      native.DescriptionText, await copyAnswer(page));
  }
  // A refused input orders nothing of the last answer: it was another item.
  await typeInto(page, 'Количество систем', '0');
  await calculate(page);
  check('another shop: a refused input shows its message', (await shownMessage(page)).length > 0);
  same('another shop: a refused input leaves the order with no summary',
    windowOrderAddress(shopFile, ''), await orderLink(page).getAttribute('href'));
  await checkAxe(page, 'another shop with an answer');
  same('another shop: the page raised no script errors', [], page.scriptErrors);
  await context.close();
}

// A settings.json that is there but cannot be taken stops the widget with
// its fault: no price, no order. None at all leaves the build's settings.
async function checkSettingsFaults(browser, origin, engine) {
  const refusedText = JSON.stringify({ ...engine.settings(),
    Prices: { ...engine.settings().Prices, markup: { Text: 'много', From: 'file' } } });
  const probe = await loadEngine();
  const cases = [
    ['refused', { status: 200, contentType: 'application/json', body: refusedText },
      probe.useSettings(refusedText, 'settings.json')],
    ['not JSON', { status: 200, contentType: 'application/json', body: '{"SiteBaseUrl":' },
      probe.useSettings('{"SiteBaseUrl":', 'settings.json')],
    ['not UTF-8', { status: 200, contentType: 'application/json', body: Buffer.from([0x7b, 0x22, 0xff, 0x22]) },
      'settings.json'],
    ['a server error', { status: 500, body: 'broken' }, 'settings.json: HTTP 500'],
  ];
  for (const [what, response, fault] of cases) {
    const { context, page } = await openWithSettings(browser, origin, response);
    same(`settings.json ${what}: the widget stops`, 'failed', await page.locator('#Form1').getAttribute('data-engine'));
    const message = await messageText(page);
    check(`settings.json ${what}: the message gives the fault`, typeof fault === 'string' && message.includes(fault),
      `fault: ${fault}\nmessage: ${message}`);
    same(`settings.json ${what}: no price, no order, nothing to copy`,
      { figures: ['', '', ''], buttons: TABS.map(() => true), href: null, copy: true },
      {
        figures: await page.locator('#EditVes, #EditPrice1, #EditPrice2').allInnerTexts(),
        buttons: await page.locator('.calc').evaluateAll((nodes) => nodes.map((node) => node.disabled)),
        href: await page.locator('#LabelZakaz').getAttribute('href'),
        copy: await copyButton(page).isDisabled(),
      });
    await checkAxe(page, `settings.json ${what}`);
    await context.close();
  }

  const { context, page } = await openWithSettings(browser, origin, { status: 404, body: 'not found' });
  same('without settings.json: the widget is ready', 'ready', await page.locator('#Form1').getAttribute('data-engine'));
  same('without settings.json: the demonstration notice is shown exactly for a demonstration build',
    engine.settings().DemonstrationBuild === true, await page.locator('#Demonstration').isVisible());
  await calculate(page);
  const answer = engine.quote(DEFAULTS.frame, ',');
  same('without settings.json: the build\'s own answer', expectedAnswer(engine, DEFAULTS.frame), await shownAnswer(page));
  same('without settings.json: the build\'s own order address', engine.orderAddress(answer.SummaryLine),
    await orderLink(page).getAttribute('href'));
  await context.close();
}

// --- What a customer is left with: stale answers, refusals, loading, copying --------
// Each case opens its own page, so that none depends on another's state.

async function freshPage(browser, origin, { viewport = { width: 1024, height: 800 }, phone = false,
  route = null, init = null, contextOptions = {}, wait = 'ready', path: at = '/index.html' } = {}) {
  const context = await browser.newContext({ viewport, isMobile: phone, hasTouch: phone, ...contextOptions });
  if (route !== null) {
    await context.route('**/settings.json', route);
  }
  if (init !== null) {
    // A script, or a script and its argument.
    await context.addInitScript(...(Array.isArray(init) ? init : [init]));
  }
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(String(error)));
  await page.goto(`${origin}${at}`);
  if (wait !== null) {
    await page.locator(`#Form1[data-engine="${wait}"]`).waitFor({ timeout: 60000 });
  }
  return { context, page };
}

// The answer, the order and the copy as they stand.
async function answerState(page) {
  return {
    answer: await shownAnswer(page),
    href: await orderLink(page).getAttribute('href'),
    copyDisabled: await copyButton(page).isDisabled(),
  };
}

// Whatever a customer does after an answer without pressing "Рассчитать",
// the answer of what the form held before is gone, and with it its order:
// the answer, its order and its copy are those of the form as it now
// stands, or none where it is refused.
async function checkStaleAnswers(browser, origin, engine) {
  const { context, page } = await freshPage(browser, origin);
  const none = { answer: NO_ANSWER, href: engine.orderAddress(''), copyDisabled: true };
  const current = async () => {
    const request = await shownRequest(page);
    const outcome = engine.quote(request, ',');
    if (typeof outcome.SummaryLine !== 'string') {
      return none;
    }
    return { answer: expectedAnswer(engine, request), href: engine.orderAddress(outcome.SummaryLine),
      copyDisabled: false };
  };
  const changes = [
    ['the width typed', async () => typeInto(page, 'ширина (мм)', '600')],
    ['a material chosen', async () => choose(page, CHOICES.FrameMaterial.Gold)],
    ['the glass ticked', async () => choose(page, STEKLO)],
    ['another tab shown', async () => showTab(page, 'torn')],
    ['a refused quantity calculated', async () => {
      await typeInto(page, 'количество', '0');
      await calculate(page);
    }],
  ];
  for (const [what, change] of changes) {
    await showTab(page, 'frame');
    await typeInto(page, 'количество', '1');
    await calculate(page);
    const request = { tab: 'frame' };
    for (const field of NUMBER_FIELDS.frame) {
      request[field.key] = await panel(page).getByLabel(field.label, { exact: true }).inputValue();
    }
    Object.assign(request, { FrameMaterial: await checkedValue(page, 'FrameMaterial'),
      FrameBase: await checkedValue(page, 'FrameBase'), Steklo: await page.locator('#CheckBoxFrameSteklo').isChecked() });
    const shown = expectedAnswer(engine, request);
    same(`stale answer: before ${what}, the answer and its order`,
      { answer: shown, href: engine.orderAddress(shown.SummaryLine), copyDisabled: false }, await answerState(page));
    await change();
    const now = await current();
    check(`stale answer: after ${what}, the form asks for another answer`,
      !isDeepStrictEqual(now.answer, shown), JSON.stringify(now.answer));
    same(`stale answer: after ${what}, the answer, its order and its copy are the form's as it stands`,
      now, await answerState(page));
  }
  same('stale answer: a refused quantity leaves no answer, no order of it, nothing to copy', none,
    await answerState(page));
  // Back on the tab of the answer: its form's answer, not the refused one.
  await showTab(page, 'frame');
  await typeInto(page, 'количество', '3');
  same('stale answer: mended, the answer of the form as it stands', await current(), await answerState(page));
  same('stale answer: no script errors', [], page.scriptErrors);
  await context.close();
}

// A refusal at a phone's width: each line right under its field, the field
// marked and described by it, the focus on the first refused field.
const REFUSALS = [
  { ...DEFAULTS.frame, WidthText: '49' },
  { ...DEFAULTS.frame, WidthText: '49', QuantityText: '0' },
  { ...DEFAULTS.pocket, HeightText: '5' },
  { ...DEFAULTS.torn, FramesText: '51' },
  { ...DEFAULTS.torn, FramesText: '0', QuantityText: '0' },
];

async function checkRefusalAtField(browser, origin, engine) {
  const { context, page } = await freshPage(browser, origin, { viewport: { width: 390, height: 844 }, phone: true });
  for (const request of REFUSALS) {
    const what = `refusal at its field: ${TAB[request.tab]} ${describe(request)}`;
    await enterRequest(page, request);
    await calculate(page);
    const lines = expectedMessage(engine, request).split('\n');
    // The fields the lines are about: those whose value alone is refused.
    const refused = NUMBER_FIELDS[request.tab].filter((field) =>
      typeof engine.quote({ ...DEFAULTS[request.tab], [field.key]: request[field.key] }, ',').ValidationMessage === 'string');
    const placed = [];
    for (const field of refused) {
      const box = panel(page).getByLabel(field.label, { exact: true });
      placed.push(await box.evaluate((input) => {
        const error = document.getElementById(input.getAttribute('aria-describedby') ?? '');
        const at = input.getBoundingClientRect();
        const shown = error?.getBoundingClientRect();
        return {
          invalid: input.getAttribute('aria-invalid'),
          text: error && !error.hidden ? error.textContent : null,
          below: shown ? Math.round(shown.top - at.bottom) : null,
          focused: input === document.activeElement,
        };
      }));
    }
    same(`${what}: every line stands at its field, which is marked`,
      lines.map((line) => ({ invalid: 'true', text: line })),
      placed.map(({ invalid, text }) => ({ invalid, text })));
    check(`${what}: each line within 100 px below its field`,
      placed.every(({ below }) => below !== null && below >= -1 && below <= 100),
      JSON.stringify(placed.map(({ below }) => below)));
    same(`${what}: the focus is on the first refused field`, [true, ...placed.slice(1).map(() => false)],
      placed.map(({ focused }) => focused));
  }
  // Mending the field takes its mark away.
  await page.keyboard.type('2');
  same('refusal at its field: typing in the field takes its mark away', null,
    await panel(page).getByLabel('Количество рамок', { exact: true }).getAttribute('aria-invalid'));
  await page.screenshot({ path: path.join(options.shots, 'phone-390-refusal.png'), fullPage: false });
  await checkAxe(page, 'refusal at its field');
  await context.close();
}

// While the calculator loads, the page says so, and a "Рассчитать" pressed
// then is carried out once it is ready.
async function checkLoading(browser, origin, engine) {
  const settings = fs.readFileSync(path.join(options.web, 'settings.json'));
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const { context, page } = await freshPage(browser, origin, {
    viewport: { width: 390, height: 844 }, phone: true, wait: null,
    route: async (route) => {
      await held;
      await route.fulfill({ status: 200, contentType: 'application/json', body: settings });
    },
  });
  const button = panel(page).locator('.calc');
  await button.waitFor();
  const status = panel(page).locator('.calc-status');
  const said = () => status.innerText({ timeout: 1000 }).catch(() => '(nothing)');
  check('loading: the page says in Russian that the calculator is loading',
    (await status.isVisible()) && /Загрузка калькулятора/.test(await said()), await said());
  same('loading: not ready yet', null, await page.locator('#Form1').getAttribute('data-engine'));
  const box = await button.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  check('loading: after the tap the page says it will calculate once loaded',
    /Расч[её]т начн[её]тся/.test(await said()), await said());
  release();
  await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
  await page.locator('#EditPrice1').filter({ hasText: /./ }).waitFor({ timeout: 5000 }).catch(() => {});
  same('loading: the tap while loading was not lost: the answer is shown',
    expectedAnswer(engine, DEFAULTS.frame), await shownAnswer(page));
  check('loading: no loading word once ready', !(await status.isVisible()));
  await context.close();
}

// Before the module has come the page is already usable: the tabs switch
// and the fields take typing, and the price of what was typed shows as soon
// as the module is in. Nothing the customer sees moves when it comes (the
// price, the end of the word of loading, the demonstration notice, the
// order below): no layout shift at all, on phones and beside the tabs.
const STEADY_VIEWPORTS = [
  { width: 390, height: 844, phone: true },
  { width: 412, height: 823, phone: true },
  { width: 700, height: 1000, phone: false },
  { width: 1280, height: 800, phone: false },
];

async function checkUsableBeforeModule(browser, origin, engine) {
  for (const viewport of STEADY_VIEWPORTS) {
    const at = `${viewport.width}x${viewport.height}`;
    for (const typing of [false, true]) {
      const context = await browser.newContext({ viewport, isMobile: viewport.phone, hasTouch: viewport.phone });
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await context.route(/\.wasm$/, async (route) => { await held; await route.continue(); });
      await context.addInitScript(() => {
        window.layoutShifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            window.layoutShifts.push({ value: entry.value, input: entry.hadRecentInput,
              nodes: entry.sources.map((source) => source.node?.id || source.node?.className || '?') });
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      const page = await context.newPage();
      await page.goto(`${origin}/index.html`);
      await page.locator('#Form1[data-started]').waitFor({ timeout: 30000 });
      let expected = expectedAnswer(engine, DEFAULTS.frame);
      if (typing) {
        await page.locator('[role="tab"]', { hasText: TAB.pocket }).click();
        check(`${at} before the module: the tabs switch`,
          (await panel(page).locator('form').getAttribute('data-tab')) === 'pocket');
        await page.locator('[role="tab"]', { hasText: TAB.frame }).click();
        const width = panel(page).locator('input[name="WidthText"]');
        await width.click();
        await width.press('End');
        await width.press('Backspace');
        await width.press('Backspace');
        await width.pressSequentially('75');
        same(`${at} before the module: the field takes typing`, '375', await width.inputValue());
        expected = expectedAnswer(engine, { ...DEFAULTS.frame, WidthText: '375' });
      }
      same(`${at}${typing ? ' typed' : ''}: no price before the module`, '', await page.locator('#EditPrice1').innerText());
      // What the customer sees before, painted.
      await page.evaluate(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(resolve)); }));
      release();
      await page.locator('#EditPrice1').filter({ hasText: /./ }).waitFor({ timeout: 30000 });
      same(`${at}${typing ? ' typed' : ''}: the price of the form as it stands, once the module is in`,
        expected, await shownAnswer(page));
      // Whatever comes after the price (the order, the notice) as well.
      await page.locator('#Basket').waitFor({ state: 'visible', timeout: 30000 });
      await page.waitForTimeout(500);
      if (!typing) {
        same(`${at}: nothing on the page moved while it loaded`, [],
          await page.evaluate(() => window.layoutShifts));
      }
      await context.close();
    }
  }
}

// What the first price needs is named by the page itself, so that the
// browser asks for all of it at once rather than each file once the one
// before has named it; the order's module is none of it: it is asked for
// only once the first price is shown. Without it the page still quotes,
// and the order says why it cannot be put together.
const FIRST_VIEW = ['widget.css', 'widget.js', 'engine.mjs', 'framecalc-quotes.mjs', 'framecalc-quotes.wasm',
  'settings.json'];

async function checkOrderModuleAfter(browser, origin, engine) {
  for (const orderModule of ['loads', 'missing']) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    page.scriptErrors = [];
    page.on('pageerror', (error) => page.scriptErrors.push(String(error)));
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    const asked = [];
    cdp.on('Network.requestWillBeSent', ({ request, initiator }) => {
      asked.push({ name: new URL(request.url).pathname.split('/').pop(), initiator: initiator.type });
    });
    // When the first price showed, on the page's own clock.
    await page.addInitScript(() => {
      new MutationObserver((changes, observer) => {
        if ((document.getElementById('EditPrice1')?.textContent ?? '') !== '') {
          window.firstPriceAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    if (orderModule === 'missing') {
      await context.route(/framecalc-engine\.wasm$/, (route) => route.fulfill({ status: 404, body: 'no' }));
    }
    await page.goto(`${origin}/index.html`);
    await page.locator('#EditPrice1').filter({ hasText: /./ }).waitFor({ timeout: 30000 });
    await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
    const beforePrice = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((entry) => entry.startTime < window.firstPriceAt)
      .map((entry) => new URL(entry.name).pathname.split('/').pop()));
    if (orderModule === 'loads') {
      same('the first view\'s files are named by the page, not found by a script one after another',
        FIRST_VIEW.map((name) => [name, 'parser']),
        FIRST_VIEW.map((name) => [name, asked.find((a) => a.name === name)?.initiator ?? 'never asked']));
      same('nothing of the order\'s module asked for before the first price', [],
        beforePrice.filter((name) => name.startsWith('framecalc-engine')));
      check('the order\'s module asked for after it', asked.some((a) => a.name === 'framecalc-engine.wasm'));
      const line = engine.offer({ Lines: [DEFAULTS.frame] }).offer.Lines[0];
      same('with it the line\'s total and weight', [roubles(line.LineTotal), kilograms(line.LineWeight)],
        [await page.locator('#LineTotal').innerText(), await page.locator('#LineWeight').innerText()]);
      check('with it "В заказ" can be pressed', await page.locator('#AddToBasket').isEnabled());
    } else {
      same('without the order\'s module the price still shows', expectedAnswer(engine, DEFAULTS.frame),
        await shownAnswer(page));
      const said = await page.locator('#BasketMessage').innerText();
      check('without the order\'s module the order says in Russian why it cannot be put together',
        /Заказ на этой странице сейчас не собирается/.test(said), said);
      check('and gives the shop\'s contacts', said.includes(engine.settings().OrderMailbox), said);
      check('and "В заказ" cannot be pressed', await page.locator('#AddToBasket').isDisabled());
      await page.locator('[role="tab"]', { hasText: TAB.pocket }).click();
      same('and the other tabs quote on', expectedAnswer(engine, DEFAULTS.pocket), await shownAnswer(page));
    }
    same(`${orderModule}: no script errors`, [], page.scriptErrors);
    await context.close();
  }
}

// A server may send the modules with another type than application/wasm
// (an old mime.types, parameters), which the browser will not compile as
// they stream: the page then compiles them once they are in, and quotes.
async function checkModuleTypes(browser, origin, engine) {
  for (const type of ['application/wasm', 'Application/WASM', 'application/octet-stream',
    'application/wasm; charset=binary', '']) {
    const context = await browser.newContext();
    await context.route(/\.wasm$/, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-type': type } });
    });
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.locator('#Form1:is([data-engine="ready"], [data-engine="failed"])').waitFor({ timeout: 30000 });
    same(`the modules sent as ${JSON.stringify(type)}: the page quotes and makes orders`,
      ['ready', expectedAnswer(engine, DEFAULTS.frame)],
      [await page.locator('#Form1').getAttribute('data-engine'), await shownAnswer(page)]);
    await context.close();
  }
}

// Every failure says in Russian what happened and leaves the shop's phone
// and mailbox (the build's, which the page carries), so that the customer
// can still order.
async function checkFailures(browser, origin, engine) {
  const { ConsultPhone: phone, OrderMailbox: mailbox } = engine.settings();
  const settings = engine.settings();
  const large = JSON.stringify({ ...settings, Padding: 'x'.repeat(2 * 1024 * 1024) });
  // The same, sent in pieces with no Content-Length: only the bytes read
  // can tell.
  const streaming = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    for (let at = 0; at < large.length; at += 64 * 1024) {
      response.write(large.slice(at, at + 64 * 1024));
    }
    response.end();
  });
  await new Promise((resolve) => { streaming.listen(0, '127.0.0.1', resolve); });
  const streamed = `http://127.0.0.1:${streaming.address().port}/settings.json`;
  const cases = [
    ['a settings.json that never answers', { route: () => {} }],
    ['a settings.json that is no object', { route: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '[1, 2]' }) }],
    ['a settings.json over the size bound', { route: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: large }) }],
    ['a settings.json over the size bound, with no length', { route: (route) => route.continue({ url: streamed }) }],
    ['a settings.json refused by the server', { route: (route) => route.fulfill({ status: 403, body: 'forbidden' }) }],
    ['no WebAssembly', { init: () => { delete window.WebAssembly; } }],
  ];
  for (const [what, setting] of cases) {
    const started = Date.now();
    const { context, page } = await freshPage(browser, origin, { ...setting, wait: null });
    let failed = true;
    await page.locator('#Form1[data-engine="failed"]').waitFor({ timeout: 60000 }).catch(() => { failed = false; });
    check(`${what}: the widget gives up (after ${Math.round((Date.now() - started) / 1000)} s)`, failed);
    const said = await page.locator('#Message > p').first().innerText().catch(() => '');
    check(`${what}: the message is in Russian, with no fault of the program in it`,
      /[А-Яа-яЁё]{4}/.test(said) && !/settings\.json|HTTP|JSON|object/.test(said), said);
    same(`${what}: the shop's phone and mailbox are offered`,
      { phone, mailbox, tel: true, mailto: `mailto:${mailbox}` },
      await page.locator('#Message').evaluate((node) => ({
        phone: node.querySelector('[data-contact="ConsultPhone"]')?.textContent ?? null,
        mailbox: node.querySelector('[data-contact="OrderMailbox"]')?.textContent ?? null,
        tel: /^tel:\+?\d+$/.test(node.querySelector('[data-contact="ConsultPhone"]')?.getAttribute('href') ?? ''),
        mailto: node.querySelector('[data-contact="OrderMailbox"]')?.getAttribute('href') ?? null,
      })));
    if (what.includes('size bound')) {
      const detail = await page.locator('#Message details').textContent().catch(() => '');
      check(`${what}: the fault for the shop names the bound`, /larger than/.test(detail), detail);
    }
    check(`${what}: the contacts are in view`, await page.locator('#Message [data-contact="OrderMailbox"]').isVisible()
      .catch(() => false));
    if (failed) {
      await checkAxe(page, what);
    }
    await context.close();
  }
  streaming.close();
}

// widget.js itself failing: not found, never answering, or cut short (a
// syntax error). Without it, the page must bound that by itself: at once
// where it can tell (a failed fetch, a syntax error), else once the bound has
// passed, the customer sees the message of a calculator that did not load,
// the same as when the module fails, with the shop's phone and mailbox, and
// nothing that looks busy. Each also where the site's Content-Security-Policy
// blocks the page's inline script (and lets the module run), so that only
// its style counts the bound.
// The cases run side by side, since those that must wait wait out the bound.
const LOAD_BOUND_S = 20;
const WIDGET_SCRIPT_FAULTS = [
  // [what, the route of widget.js, whether the page can tell at once,
  //  whether widget.js comes after all, past the bound]
  ['widget.js not found', (route) => route.fulfill({ status: 404, body: 'not found' }), true, false],
  ['widget.js never answering', () => {}, false, false],
  ['widget.js cut short (a syntax error)', (route) => {
    const whole = fs.readFileSync(path.join(options.web, 'widget.js'), 'utf8');
    return route.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8',
      body: whole.slice(0, Math.floor(whole.length / 2)) });
  }, true, false],
  // Whole, but too late: the page has said it did not load, and so it stays.
  ['widget.js coming 5 s past the bound', async (route) => {
    await new Promise((resolve) => { setTimeout(resolve, (LOAD_BOUND_S + 5) * 1000); });
    await route.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8',
      path: path.join(options.web, 'widget.js') }).catch(() => {});
  }, false, true],
];

async function widgetScriptFault(browser, origin, { fault, policy, atOnce, late }) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  await context.route('**/widget.js', fault);
  if (policy) {
    await context.route('**/index.html', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response,
        headers: { ...response.headers(), 'content-security-policy': "script-src 'self' 'wasm-unsafe-eval'" } });
    });
  }
  await context.addInitScript(() => {
    window.blockedScripts = [];
    document.addEventListener('securitypolicyviolation', (event) => window.blockedScripts.push(event.effectiveDirective));
  });
  const page = await context.newPage();
  const started = Date.now();
  await page.goto(`${origin}/index.html`, { waitUntil: 'commit' });
  const mailbox = page.locator('#Message [data-contact="OrderMailbox"]');
  const state = {};
  if (!atOnce) {
    // Not given up too soon: a slow line may take seconds.
    await page.waitForTimeout(5000);
    state.early = { loadingWord: await panel(page).locator('.calc-status').isVisible(),
      message: await page.locator('#Message').isVisible() };
  }
  state.shownAfter = null;
  await mailbox.waitFor({ state: 'visible', timeout: (LOAD_BOUND_S + 15) * 1000 })
    .then(() => { state.shownAfter = (Date.now() - started) / 1000; }, () => {});
  if (late) {
    await page.waitForTimeout(10000);
    state.engine = await page.locator('#Form1').getAttribute('data-engine');
  }
  state.said = await page.locator('#Message p:not(.contacts)').first().innerText({ timeout: 1000 }).catch(() => '');
  state.contacts = await page.locator('#Message').evaluate((node) => ({
    phone: node.querySelector('[data-contact="ConsultPhone"]')?.textContent ?? null,
    mailbox: node.querySelector('[data-contact="OrderMailbox"]')?.textContent ?? null,
    tel: /^tel:\+?\d+$/.test(node.querySelector('[data-contact="ConsultPhone"]')?.getAttribute('href') ?? ''),
    mailto: node.querySelector('[data-contact="OrderMailbox"]')?.getAttribute('href') ?? null,
  }));
  state.busy = {
    loadingWord: await panel(page).locator('.calc-status').isVisible(),
    busyCursor: await panel(page).locator('.calc').evaluate((button) => getComputedStyle(button).cursor === 'progress'),
  };
  state.blocked = await page.evaluate(() => window.blockedScripts);
  state.marks = { engine: await page.locator('#Form1').getAttribute('data-engine'),
    busy: await page.locator('#Form1').getAttribute('aria-busy') };
  // axe-core is put in as an inline script, which the site's policy blocks.
  if (!policy && state.shownAfter !== null) {
    await checkAxe(page, 'widget.js failing');
  }
  await context.close();
  return state;
}

async function checkWidgetScriptFaults(browser, origin, engine) {
  const { ConsultPhone: phone, OrderMailbox: mailbox } = engine.settings();
  // The message of a module that does not load.
  const failed = await browser.newContext();
  await failed.route('**/engine.mjs', (route) => route.fulfill({ status: 404, body: 'not found' }));
  const reference = await failed.newPage();
  await reference.goto(`${origin}/index.html`);
  await reference.locator('#Form1[data-engine="failed"]').waitFor({ timeout: 30000 });
  const notLoaded = await reference.locator('#Message > p').first().innerText();
  await failed.close();
  check('widget.js faults: the module\'s failure says the calculator did not load',
    /Калькулятор не загрузился/.test(notLoaded), notLoaded);

  const cases = WIDGET_SCRIPT_FAULTS.flatMap(([what, fault, atOnce, late]) => [
    { what, fault, policy: false, atOnce, late },
    { what: `${what}, inline scripts blocked by the site`, fault, policy: true, atOnce: false, late },
  ]);
  const states = await Promise.all(cases.map((item) => widgetScriptFault(browser, origin, item)));
  for (const [i, { what, policy, atOnce, late }] of cases.entries()) {
    const state = states[i];
    check(`${what}: the page gives up within the bound and a margin (after ${state.shownAfter ?? 'no'} s)`,
      state.shownAfter !== null && state.shownAfter <= LOAD_BOUND_S + 15);
    if (atOnce) {
      check(`${what}: at once, not after the bound`, state.shownAfter !== null && state.shownAfter < LOAD_BOUND_S / 2,
        String(state.shownAfter));
    } else {
      same(`${what}: 5 s in, still the word of loading and no message`, { loadingWord: true, message: false }, state.early);
    }
    same(`${what}: the message of a calculator that did not load`, notLoaded, state.said);
    same(`${what}: the shop's phone and mailbox are offered`,
      { phone, mailbox, tel: true, mailto: `mailto:${mailbox}` }, state.contacts);
    same(`${what}: no word of loading and no busy "Рассчитать"`, { loadingWord: false, busyCursor: false }, state.busy);
    if (late) {
      same(`${what}: once it has come, the widget stays given up`, 'failed', state.engine);
    }
    if (!policy || late) {
      same(`${what}: the widget is marked given up, and busy no more for a screen reader`,
        { engine: 'failed', busy: null }, state.marks);
    }
    if (policy) {
      check(`${what}: the site's policy did block the page's inline script`,
        state.blocked.includes('script-src-elem'), JSON.stringify(state.blocked));
    }
  }
}

// Without JavaScript the page says why nothing works and how to order.
async function checkWithoutJavaScript(browser, origin, engine) {
  const { ConsultPhone: phone, OrderMailbox: mailbox } = engine.settings();
  const { context, page } = await freshPage(browser, origin,
    { viewport: { width: 390, height: 844 }, phone: true, contextOptions: { javaScriptEnabled: false }, wait: null });
  const notice = page.locator('noscript, #NoScript').filter({ hasText: /JavaScript/ }).last();
  let text = '';
  if (await page.locator('#NoScript').count() === 1) {
    text = await page.locator('#NoScript').innerText();
  }
  check('without JavaScript: a notice in Russian says so', /JavaScript/.test(text) && /[А-Яа-яЁё]{4}/.test(text), text);
  check('without JavaScript: the notice gives the shop\'s phone and mailbox',
    text.includes(phone) && text.includes(mailbox), text);
  check('without JavaScript: the notice is in view', await notice.isVisible().catch(() => false));
  same('without JavaScript: no "Рассчитать" to press, no word of loading', [false, false],
    [await panel(page).locator('.calc').isVisible(), await panel(page).locator('.calc-status').isVisible()]);
  await context.close();
}

// Copying where the clipboard API is missing or refuses: the older copy
// command with the answer's own text, or failing that the text left
// selected with a word on how to copy it.
async function checkCopyFallback(browser, origin, engine) {
  const answer = engine.quote(DEFAULTS.frame, ',');
  // What a copy put on the clipboard, noted after the page's own handler.
  const noteCopies = () => {
    window.addEventListener('copy', (event) => {
      window.copiedText = event.clipboardData.getData('text/plain');
    });
  };
  const noClipboard = () => {
    Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined, configurable: true });
  };
  const insecure = await launchChromium([`--host-resolver-rules=MAP shop.invalid 127.0.0.1`]);
  const cases = [
    ['no clipboard API', browser, origin, [noClipboard, noteCopies], true],
    ['a plain-http site (no secure context)', insecure, origin.replace('127.0.0.1', 'shop.invalid'), [noteCopies], true],
    ['no clipboard API and no copy command', browser, origin,
      [noClipboard, noteCopies, () => { document.execCommand = () => false; }], false],
  ];
  try {
    for (const [what, chosenBrowser, at, scripts, copies] of cases) {
      const context = await chosenBrowser.newContext({ viewport: { width: 1024, height: 800 } });
      for (const script of scripts) {
        await context.addInitScript(script);
      }
      const page = await context.newPage();
      await page.goto(`${at}/index.html`);
      await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
      await calculate(page);
      await copyButton(page).click();
      const said = page.locator('#Copied');
      await said.filter({ hasText: /./ }).waitFor({ timeout: 5000 }).catch(() => {});
      const state = await page.evaluate(() => ({
        secure: window.isSecureContext,
        copied: window.copiedText ?? null,
        selected: window.getSelection().toString(),
      }));
      if (what.startsWith('a plain-http')) {
        same(`copy, ${what}: the page is no secure context`, false, state.secure);
      }
      if (copies) {
        same(`copy, ${what}: the answer text is copied, CR LF and all`, answer.DescriptionText, state.copied);
        same(`copy, ${what}: the page says it is copied`, 'Описание скопировано.', await said.innerText());
      } else {
        same(`copy, ${what}: the answer text is left selected`,
          answer.DescriptionText.replace(/\r\n/g, '\n').trim(), state.selected.trim());
        check(`copy, ${what}: the page says how to copy it by hand`, /Ctrl\+C/.test(await said.innerText()),
          await said.innerText());
      }
      same(`copy, ${what}: no message of a failure`, '', await messageText(page));
      await context.close();
    }
  } finally {
    await insecure.close();
  }
}

// The outputs are named by their labels and hold their values, no answer
// leaves axe-core anything to review, and a new answer is announced by its
// prices and weight alone.
async function checkOutputs(browser, origin, engine) {
  const { context, page } = await freshPage(browser, origin);
  await calculate(page);
  const answer = engine.quote(DEFAULTS.frame, ',');
  const line = engine.offer({ Lines: [DEFAULTS.frame] }).offer.Lines[0];
  const figures = [['EditVes', 'вес (кг)', answer.WeightText], ['EditPrice1', 'цена (руб)', answer.UnitPriceText],
    ['EditPrice2', 'цена (опт)', answer.BatchPriceText], ['LineTotal', 'сумма (руб)', roubles(line.LineTotal)],
    ['LineWeight', 'вес всего (кг)', kilograms(line.LineWeight)]];
  const snapshot = await page.locator('#Results').ariaSnapshot();
  for (const [id, label, value] of figures) {
    const line = snapshot.split('\n').find((entry) => entry.includes(`"${label}"`)) ?? '';
    check(`outputs: ${label} is named by its label and reads its value ${value}`,
      line.includes(value) && !/definition|term/.test(line), `${line}\n--- the tree:\n${snapshot}`);
    same(`outputs: ${label} is the output element`, 'OUTPUT', await page.locator(`#${id}`).evaluate((node) => node.tagName));
  }
  // Everything that a screen reader announces by itself.
  const live = await page.evaluate(() => [...document.querySelectorAll('[aria-live], [role="status"], [role="alert"], [role="log"], output')]
    .filter((node) => (node.getAttribute('aria-live') ?? 'polite') !== 'off' && node.closest('[aria-live="off"]') === null)
    .map((node) => node.textContent.trim())
    .filter((text) => text !== ''));
  same('outputs: the one live text is the total and the weight',
    [`Итого: ${roubles(line.LineTotal)} руб., ${kilograms(line.LineWeight)} кг`], live);
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({ path: axeScript() });
  }
  const review = await page.evaluate(async (tags) => {
    const outcome = await window.axe.run(document.querySelector('.answer'), {
      runOnly: { type: 'tag', values: tags }, resultTypes: ['violations', 'incomplete'],
    });
    return [...outcome.violations, ...outcome.incomplete].map((rule) =>
      `${rule.id}: ${rule.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  }, AXE_TAGS);
  same('outputs: axe-core has nothing to review or refuse in the answer', [], review);
  await context.close();
}

// --- The answer as the customer types ------------------------------------------------
// No press: at every key and choice, the figures, the line's total and
// weight and the ladder of per-unit prices are the engine's for the form as
// it stands; while it is refused, no price at all, the price area says why,
// and nothing can be put into the order. Typing keeps the focus where it is.

const LADDER = [1, 5, 10, 25, 50, 100];

async function liveState(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).innerText;
    const rows = document.getElementById('Ladder').rows;
    const state = document.getElementById('PriceState');
    return {
      lineTotal: text('LineTotal'),
      lineWeight: text('LineWeight'),
      ladder: [...rows[0].cells].slice(1).map((cell) => [Number(cell.innerText), rows[1].cells[cell.cellIndex].innerText]),
      priceState: state.hidden ? null : state.innerText,
      addDisabled: document.getElementById('AddToBasket').disabled,
    };
  });
}

function expectedLive(engine, request) {
  const outcome = engine.quote(request, ',');
  if (typeof outcome.ValidationMessage === 'string') {
    return { answer: NO_ANSWER, lineTotal: '', lineWeight: '', ladder: LADDER.map((q) => [q, '']),
      priceState: `Цена не показана: ${outcome.ValidationMessage.split('\r').filter((line) => line !== '').join(' ')}`,
      addDisabled: true };
  }
  const line = engine.offer({ Lines: [request] }).offer.Lines[0];
  return { answer: expectedAnswer(engine, request), lineTotal: roubles(line.LineTotal),
    lineWeight: kilograms(line.LineWeight),
    ladder: LADDER.map((q) => [q, engine.quote({ ...request, QuantityText: String(q) }, ',').BatchPriceText]),
    priceState: null, addDisabled: false };
}

async function checkLiveAnswer(browser, origin, engine) {
  const { context, page } = await freshPage(browser, origin);
  const field = (label) => panel(page).getByLabel(label, { exact: true });
  const keys = (label, ...typed) => typed.map((key) => [`${label}: ${key}`, label, async () => {
    if (key === 'select') {
      await field(label).click();
      await page.keyboard.press('ControlOrMeta+A');
    } else {
      await page.keyboard.press(key);
    }
  }]);
  const steps = [
    ...keys('ширина (мм)', 'select', '6', '0', '0'),
    ...keys('количество', 'select', '2', '5', 'Backspace', 'Backspace', '7'),
    ['the gold moulding chosen', null, () => choose(page, CHOICES.FrameMaterial.Gold)],
    ['the glass ticked', null, () => choose(page, STEKLO)],
    ['the tab "Перекидные" shown', null, () => showTab(page, 'torn')],
    ...keys('Количество рамок', 'select', '5', '7', 'Backspace', '0'),
    ['the format А2 chosen', null, () => choose(page, CHOICES.TornFormat.A2)],
    ['the tab "Карманы" shown', null, () => showTab(page, 'pocket')],
    ...keys('высота (мм)', 'select', '9', '0', '0'),
    ['the deep pocket chosen', null, () => choose(page, CHOICES.PocketKind.Deep)],
  ];
  const totals = new Set();
  let refusals = 0;
  for (const [what, label, step] of steps) {
    await step();
    const request = await shownRequest(page);
    const expected = expectedLive(engine, request);
    same(`as typed, ${what}: the answer, line total, ladder and price area are the form's`, expected,
      { answer: await shownAnswer(page), ...(await liveState(page)) });
    if (label !== null) {
      check(`as typed, ${what}: the focus stays in the field`,
        await field(label).evaluate((node) => node === document.activeElement));
    }
    totals.add(expected.lineTotal);
    refusals += expected.priceState === null ? 0 : 1;
  }
  check('as typed: the steps went through refusals and several totals', refusals >= 3 && totals.size >= 6,
    `${refusals} refusals, totals ${[...totals].join(' | ')}`);
  // A refused field, as the customer sees it: while it is typed in, the
  // price area says why there is no price (a number half typed is no
  // mistake yet); once it is left, it is marked, its message under it.
  await showTab(page, 'frame');
  await typeInto(page, 'ширина (мм)', '7');
  const width = { ...(await shownRequest(page)) };
  const marks = async () => ({
    invalid: await field('ширина (мм)').getAttribute('aria-invalid'),
    message: await shownMessage(page),
    prices: await page.locator('#EditVes, #EditPrice1, #EditPrice2, #LineTotal, #LineWeight').allInnerTexts(),
  });
  same('as typed: a width being typed that is refused flashes no message, and no price is shown',
    { invalid: null, message: '', prices: ['', '', '', '', ''] }, await marks());
  await page.keyboard.press('Tab');
  same('as typed: the refused width left, it is marked with its message, and still no price',
    { invalid: 'true', message: expectedMessage(engine, width), prices: ['', '', '', '', ''] }, await marks());
  same('as typed: no script errors', [], page.scriptErrors);
  await context.close();
}

// --- The order ---------------------------------------------------------------------------
// Three items from the three tabs into the order, a quantity changed (and
// refused on the way), a line removed, a reload, the share link in another
// browser, the commercial offer and the letter: every number the order
// shows is the engine's offer of its lines, computed here in Node.

const ORDER_ITEMS = [
  { tab: 'frame', WidthText: '600', HeightText: '400', QuantityText: '10', FrameMaterial: 'Silver', FrameBase: 'Plastic4', Steklo: true },
  { tab: 'pocket', WidthText: '210', HeightText: '297', QuantityText: '20', PocketKind: 'Flat', PocketMounting: 'Holders', MountingApplies: true },
  { tab: 'torn', FramesText: '10', QuantityText: '2', TornFormat: 'A3', TornOrientation: 'Landscape', ColourWord: 'зеленая' },
];

async function shownBasket(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).innerText;
    return {
      lines: [...document.querySelectorAll('#BasketLines > li')].map((row) => ({
        summary: row.querySelector('.line-summary').innerText,
        quantity: row.querySelector('input').value,
        unit: row.querySelector('output[id^="BasketUnit"]').innerText,
        total: row.querySelector('output[id^="BasketLineTotal"]').innerText,
        weight: row.querySelector('output[id^="BasketLineWeight"]').innerText,
      })),
      total: document.getElementById('BasketTotals').hidden ? null : text('BasketTotal'),
      weight: document.getElementById('BasketTotals').hidden ? null : text('BasketWeight'),
      vat: document.getElementById('BasketTotals').hidden ? null : text('BasketVat'),
    };
  });
}

function expectedBasket(engine, lines) {
  if (lines.length === 0) {
    return { lines: [], total: null, weight: null, vat: null };
  }
  const outcome = engine.offer({ Lines: lines });
  if (outcome.offer === undefined) {
    throw new Error(`the engine refused the order: ${JSON.stringify(outcome)}`);
  }
  const { offer } = outcome;
  return {
    lines: offer.Lines.map((line) => ({ summary: line.SummaryLine, quantity: String(line.Quantity),
      unit: line.BatchPriceText, total: roubles(line.LineTotal), weight: kilograms(line.LineWeight) })),
    total: roubles(offer.Total), weight: kilograms(offer.TotalWeight), vat: offer.VatText,
  };
}

const button = (page, name) => page.getByRole('button', { name, exact: true });

// mailto: links followed, noted instead of opened.
function captureMail() {
  window.mailtos = [];
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href^="mailto:"]') : null;
    if (link !== null && link.id === 'OrderMail') {
      window.mailtos.push(link.getAttribute('href'));
      event.preventDefault();
    }
  }, true);
}

async function typeIntoField(page, locator, text) {
  await locator.click();
  await page.keyboard.press('ControlOrMeta+A');
  if (text === '') {
    await page.keyboard.press('Backspace');
  } else {
    await page.keyboard.type(text);
  }
}

// The reminder of the window's order letter: its body after the summary.
function windowReminder(engine) {
  const address = process.env.FRAMECALC_ORDER_ADDRESS && NATIVE_QUOTE
    ? windowOrderAddress(writeShopFile({ contacts: nativeContacts(engine), prices: {} }), '')
    : engine.orderAddress('');
  return address.slice(address.indexOf('&body=') + 6).replace(/^(%0d)+/i, '');
}

function nativeContacts(engine) {
  const settings = engine.settings();
  return { site_base_url: settings.SiteBaseUrl, site_display_name: settings.SiteDisplayName,
    order_mailbox: settings.OrderMailbox, consult_phone: settings.ConsultPhone, shop_name: settings.ShopName };
}

// The order's letter as the shop must get it, line by line.
function expectedLetter(offer, customer, reminder, shown = offer.Lines.length) {
  const date = (iso) => iso.split('-').reverse().join('.');
  const lines = offer.Lines.slice(0, shown).flatMap((line, i) => [`${i + 1}. ${line.SummaryLine}`,
    `Количество: ${line.Quantity} шт.; цена за штуку: ${line.BatchPriceText} руб.; ` +
    `сумма: ${roubles(line.LineTotal)} руб.; вес: ${kilograms(line.LineWeight)} кг`]);
  if (shown < offer.Lines.length) {
    lines.push(`… и ещё позиций: ${offer.Lines.length - shown} — весь заказ в коммерческом предложении №${offer.Number}`);
  }
  const body = [
    `Заказ №${offer.Number} от ${date(offer.Date)}`, '', ...lines, '',
    `Итого: ${roubles(offer.Total)} руб.; вес: ${kilograms(offer.TotalWeight)} кг`, offer.VatText,
    `Цены действительны до ${date(offer.ValidUntil)}`, '',
    `Имя: ${customer.Name}`,
    ...(customer.Organisation ? [`Организация: ${customer.Organisation}`] : []),
    ...(customer.Phone ? [`Телефон: ${customer.Phone}`] : []),
    ...(customer.Email ? [`Электронная почта: ${customer.Email}`] : []),
    ...(customer.Comment ? [`Комментарий: ${customer.Comment.replace(/\r?\n/g, '\r\n')}`] : []), '',
    reminder,
  ].join('\r\n');
  return `mailto:${offer.Shop.OrderMailbox}?subject=${encodeURIComponent(`Заказ №${offer.Number}`)}` +
    `&body=${encodeURIComponent(body)}`;
}

const CUSTOMER_LABELS = { Name: 'Имя', Organisation: 'Организация', Phone: 'Телефон', Email: 'Электронная почта',
  Comment: 'Комментарий' };

async function fillCustomer(page, customer) {
  for (const [key, label] of Object.entries(CUSTOMER_LABELS)) {
    await typeIntoField(page, page.getByLabel(label, { exact: true }), customer[key] ?? '');
  }
}

async function customerMessages(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#OrderForm .field-error')]
    .filter((node) => !node.hidden).map((node) => [node.id.replace(/^Customer|Error$/g, ''), node.innerText])));
}

async function checkOrder(browser, origin, engine) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await context.addInitScript(captureMail);
  const page = await openWidget(context, origin);

  // Three items from the three tabs.
  const lines = [];
  for (const item of ORDER_ITEMS) {
    await enterRequest(page, item);
    await button(page, 'В заказ').click();
    lines.push(item);
    same(`order: ${TAB[item.tab]} put in, the order is the engine's offer of ${lines.length} line(s)`,
      expectedBasket(engine, lines), await shownBasket(page));
  }
  await page.screenshot({ path: path.join(options.shots, 'desktop-1024-order.png'), fullPage: true });
  const offerOf = (list) => engine.offer({ Lines: list }).offer;
  await page.waitForTimeout(100);
  same('order: its total and weight are announced, nothing else',
    `Итого по заказу: ${roubles(offerOf(lines).Total)} руб., ${kilograms(offerOf(lines).TotalWeight)} кг`,
    await page.locator('#Announcement').textContent());

  // A quantity changed in the order: refused on the way, then re-priced.
  const quantity = page.getByLabel('количество, позиция 2', { exact: true });
  await typeIntoField(page, quantity, '');
  const refusedQuantity = { ...lines[1], QuantityText: await quantity.inputValue() };
  const refusal = engine.offer({ Lines: [lines[0], refusedQuantity, lines[2]] });
  check('order: an emptied quantity is refused by the engine', refusal.offer === undefined && refusal.line === 2,
    JSON.stringify(refusal));
  same('order: a refused quantity: its message at the line, no total, no document, no letter',
    { message: expectedMessage(engine, refusedQuantity), invalid: 'true', total: null, document: true, send: true },
    { message: await page.locator('#BasketQuantity2Error').innerText(), invalid: await quantity.getAttribute('aria-invalid'),
      total: (await shownBasket(page)).total, document: await button(page, 'Коммерческое предложение').isDisabled(),
      send: await button(page, 'Отправить заказ').isDisabled() });
  await typeIntoField(page, quantity, '35');
  lines[1] = { ...lines[1], QuantityText: '35' };
  same('order: the quantity changed to 35, re-priced at once as the engine\'s offer', expectedBasket(engine, lines),
    await shownBasket(page));
  check('order: the focus stayed in the quantity', await quantity.evaluate((node) => node === document.activeElement));

  // A line removed.
  await page.getByRole('button', { name: 'Убрать позицию 1', exact: true }).click();
  lines.splice(0, 1);
  same('order: the first line removed', expectedBasket(engine, lines), await shownBasket(page));
  same('order: the focus moved to the line that took its place', 'Убрать позицию 1',
    await page.evaluate(() => document.activeElement.textContent));

  // A reload keeps it.
  await page.reload();
  await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
  same('order: after a reload, the same order', expectedBasket(engine, lines), await shownBasket(page));

  // The share link, opened in another browser (a phone, nothing stored).
  const form = { tab: 'frame', WidthText: '444', HeightText: '333', QuantityText: '12', FrameMaterial: 'Gold',
    FrameBase: 'None', Steklo: true };
  await enterRequest(page, form);
  await button(page, 'Ссылка на заказ').click();
  const link = await page.getByLabel('Ссылка на этот заказ', { exact: true }).inputValue();
  check('order: the share link is the page\'s address with the order in its fragment',
    link.startsWith(`${origin}/index.html#order=`), link);
  same('order: the share link is on the clipboard', link, await page.evaluate(() => navigator.clipboard.readText()));
  const other = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const phone = await other.newPage();
  phone.scriptErrors = [];
  phone.on('pageerror', (error) => phone.scriptErrors.push(String(error)));
  await phone.goto(link);
  await phone.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
  same('share link: another browser shows the same order', expectedBasket(engine, lines), await shownBasket(phone));
  same('share link: and the same form, with its answer', { request: form, answer: expectedAnswer(engine, form) },
    { request: await shownRequest(phone), answer: await shownAnswer(phone) });
  check('share link: the fragment is gone from the address once read', !phone.url().includes('#'), phone.url());
  await phone.reload();
  await phone.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
  same('share link: the order it opened is kept there over a reload', expectedBasket(engine, lines),
    await shownBasket(phone));
  same('share link: no script errors', [], phone.scriptErrors);
  await other.close();

  // The commercial offer: the module's document of the order, from memory.
  const [documentPage] = await Promise.all([context.waitForEvent('page'),
    button(page, 'Коммерческое предложение').click()]);
  await documentPage.waitForLoadState();
  const status = await page.locator('#BasketStatus').innerText();
  const number = /№(\S+)/.exec(status)?.[1] ?? '(none)';
  const made = engine.offerHtml({ Lines: lines, Customer: { Name: '', Organisation: '', Phone: '', Email: '', Comment: '' } });
  const bytes = await documentPage.evaluate(() => fetch(location.href).then((response) => response.text()));
  check('commercial offer: opened from a Blob address, no server', documentPage.url().startsWith('blob:'),
    documentPage.url());
  same('commercial offer: the module\'s document of the order, its number aside', made.html.replaceAll(made.number, number),
    bytes);
  const documentText = await documentPage.locator('body').innerText();
  const basketShown = await shownBasket(page);
  check('commercial offer: its total is the order\'s', documentText.includes(`${basketShown.total},00`),
    `order total ${basketShown.total}`);
  check('commercial offer: its weight is the order\'s', documentText.includes(basketShown.weight),
    `order weight ${basketShown.weight}`);
  await documentPage.close();

  // Sending: the contacts are asked for, then the letter is opened.
  await button(page, 'Отправить заказ').click();
  same('send: the form opens with the focus on the name', ['true', 'CustomerName'],
    [await button(page, 'Отправить заказ').getAttribute('aria-expanded'), await page.evaluate(() => document.activeElement.id)]);
  const attempts = [
    ['nothing filled in', {}, ['Name', 'Phone']],
    ['a name only', { Name: 'Анна' }, ['Phone']],
    ['a phone that is no phone', { Name: 'Анна', Phone: 'позвоните' }, ['Phone']],
    ['a short phone', { Name: 'Анна', Phone: '12-34' }, ['Phone']],
    ['an e-mail that is none', { Name: 'Анна', Email: 'anna@школа' }, ['Email']],
  ];
  for (const [what, customer, wrong] of attempts) {
    await fillCustomer(page, customer);
    await button(page, 'Открыть письмо с заказом').click();
    const messages = await customerMessages(page);
    same(`send, ${what}: a message in Russian at each field to mend`, wrong, Object.keys(messages));
    check(`send, ${what}: the messages are Russian`, Object.values(messages).every((text) => /[А-Яа-яЁё]{4}/.test(text)),
      JSON.stringify(messages));
    same(`send, ${what}: no letter opened`, [], await page.evaluate(() => window.mailtos));
  }
  await checkAxe(page, 'the order with the contacts refused');
  const customer = { Name: 'Анна Петрова', Organisation: 'Школа № 5 «Радуга» & Co', Phone: '+7 (900) 123-45-67',
    Email: 'anna@school5.example', Comment: 'Доставка до 15:00?\nВход со двора; код #12 — 100% оплата' };
  await fillCustomer(page, { ...customer, Comment: '' });
  const comment = page.getByLabel('Комментарий', { exact: true });
  await comment.click();
  for (const [i, part] of customer.Comment.split('\n').entries()) {
    if (i > 0) {
      await page.keyboard.press('Enter');
    }
    await page.keyboard.type(part);
  }
  await button(page, 'Открыть письмо с заказом').click();
  const mailtos = await page.evaluate(() => window.mailtos);
  same('send: one letter opened', 1, mailtos.length);
  const sent = mailtos[0] ?? '';
  const subject = decodeURIComponent(/[?&]subject=([^&]*)/.exec(sent)?.[1] ?? '');
  const sentNumber = /^Заказ №(\d{8}-[0-9A-Z]{6})$/.exec(subject)?.[1];
  check('send: the subject carries the offer\'s number', sentNumber !== undefined, subject);
  same('send: the letter carries the number of the commercial offer opened before it', number, sentNumber);
  const offer = engine.offer({ Lines: lines, Customer: customer }).offer;
  same('send: the letter, byte for byte', expectedLetter({ ...offer, Number: sentNumber }, customer,
    windowReminder(engine)), sent);
  const body = decodeURIComponent(/&body=(.*)$/.exec(sent)?.[1] ?? '');
  check('send: line breaks as %0D%0A only', !/%0A/.test(sent.replace(/%0D%0A/g, '')) && /%0D%0A/.test(sent));
  check('send: every line\'s summary, the total and the reminder are in the body',
    offer.Lines.every((line) => body.includes(line.SummaryLine)) && body.includes(`Итого: ${roubles(offer.Total)} руб.`) &&
    body.includes('НЕ ЗАБУДЬТЕ'), body);
  same('send: the letter goes to the shop\'s mailbox', `mailto:${engine.settings().OrderMailbox}?`,
    sent.slice(0, sent.indexOf('?') + 1));
  check('send: the page says which order was opened, and what to do if no mail program opens',
    (await page.locator('#BasketStatus').innerText()).includes(sentNumber), await page.locator('#BasketStatus').innerText());
  await checkAxe(page, 'the order filled in and sent');
  same('order: no script errors', [], page.scriptErrors);
  await context.close();
}

// A long order's letter stays within what mail programs take, and says
// what it left out.
async function checkLongLetter(browser, origin, engine) {
  const lines = Array.from({ length: 40 }, (_, i) => ({ ...ORDER_ITEMS[i % 3], QuantityText: String(i + 1) }));
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  await context.addInitScript(captureMail);
  await context.addInitScript((text) => localStorage.setItem('framecalc.order', text), JSON.stringify({ Lines: lines }));
  const page = await openWidget(context, origin);
  same('long order: 40 stored lines are shown', 40, (await shownBasket(page)).lines.length);
  await button(page, 'Отправить заказ').click();
  const customer = { Name: 'Иван', Phone: '+7 900 000-00-00', Comment: 'очень длинный комментарий '.repeat(36).trim() };
  await fillCustomer(page, customer);
  await button(page, 'Открыть письмо с заказом').click();
  const sent = (await page.evaluate(() => window.mailtos))[0] ?? '';
  check('long order: the letter is at most 8,000 characters', sent.length > 0 && sent.length <= 8000, String(sent.length));
  const body = decodeURIComponent(/&body=(.*)$/.exec(sent)?.[1] ?? '');
  const shown = (body.match(/^\d+\. /gm) ?? []).length;
  const number = /Заказ №(\S+)/.exec(body)?.[1];
  const offer = { ...engine.offer({ Lines: lines, Customer: { Name: '', Organisation: '', Phone: '', Email: '', Comment: '' } }).offer,
    Number: number };
  check('long order: some lines, not all', shown > 0 && shown < 40, String(shown));
  same('long order: the lines it carries are whole, and it says how many it left out, the rest as it is',
    expectedLetter(offer, customer, windowReminder(engine), shown), sent);
  check('long order: the page says the letter is short of lines and how to send them all',
    /слишком длинным/.test(await page.locator('#BasketStatus').innerText()) &&
    (await page.locator('#BasketStatus').innerText()).includes(`${shown} из 40`));
  await context.close();
}

// A browser that blocks the new tab: the page gives a link to the same
// document for the customer to tap.
async function checkBlockedDocument(browser, origin) {
  const { context, page } = await freshPage(browser, origin, {
    init: [(text) => {
      localStorage.setItem('framecalc.order', text);
      window.open = () => null;
    }, JSON.stringify({ Lines: ORDER_ITEMS })] });
  await button(page, 'Коммерческое предложение').click();
  const link = page.locator('#BasketStatus a');
  const number = /№(\S+)/.exec(await link.innerText().catch(() => ''))?.[1] ?? '(none)';
  check('blocked tab: a link to the commercial offer is given', (await link.getAttribute('href'))?.startsWith('blob:'));
  const [documentPage] = await Promise.all([context.waitForEvent('page'), link.click()]);
  await documentPage.waitForLoadState();
  check('blocked tab: the link opens the document of that number',
    (await documentPage.locator('body').innerText()).includes(number), number);
  await context.close();
}

// --- The order posted to the shop's service --------------------------------------------------
// settings.json names OrdersUrl: "Отправить в магазин" posts the order there,
// and what the service answers decides what the customer sees. The service
// is played here by the browser's own interception, one answer per case.

const ORDERS_PATH = '/framecalc/orders';
const POSTED_CUSTOMER = { Name: 'Анна Петрова', Organisation: 'Школа № 5', Phone: '+7 (900) 123-45-67',
  Email: 'anna@school5.example', Comment: 'Доставка до 15:00' };
// The service's own offer: another day and number than the page's, so that
// a page showing its own is seen.
const SERVICE_DAY = { today: '2026-03-09', random: [0x12345678, 0x9abcdef0] };
// The widget's bound on a post, and a bound that tells it from a hang.
const POST_TIMEOUT_S = 15;

// Sets the order once per browser session, in the page alone (not in a
// document opened from it): a reload shows what the page left stored.
function seedOrder(text) {
  if (location.protocol !== 'blob:' && sessionStorage.getItem('seeded') === null) {
    localStorage.setItem('framecalc.order', text);
    sessionStorage.setItem('seeded', '1');
  }
}

// [what, the answer (a function of the route and the service's offer), what
// the customer must be left with]
const POST_CASES = [
  ['202', (route, offer) => route.fulfill({ status: 202, contentType: 'application/json',
    body: JSON.stringify({ Number: offer.Number, Offer: offer }) }),
  { accepted: true, kept: false, letter: false, status: (offer) => `Заказ №${offer.Number} принят` }],
  ['422 at the phone', (route) => route.fulfill({ status: 422, contentType: 'application/json',
    body: JSON.stringify({ error: 'Телефон не принят: в номере нет кода города', Field: 'Customer.Phone' }) }),
  { kept: true, letter: false, field: { Phone: 'Телефон не принят: в номере нет кода города' }, focus: 'CustomerPhone' }],
  ['429', (route) => route.fulfill({ status: 429, contentType: 'application/json', headers: { 'Retry-After': '600' },
    body: JSON.stringify({ error: 'too many orders' }) }),
  { kept: true, letter: false, status: () => /Попробуйте ещё раз через несколько минут или позвоните/, phone: true }],
  ['500', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: 'internal error' }),
    { kept: true, letter: true, status: () => /не смог его принять \(ошибка 500\)/ }],
  ['network failure', (route) => route.abort('connectionrefused'),
    { kept: true, letter: true, status: () => /нет связи с сервером магазина/ }],
  ['a hang past the timeout', () => {},
    { kept: true, letter: true, status: () => new RegExp(`не ответил за ${POST_TIMEOUT_S} секунд`) }],
];

async function checkPostedOrder(browser, origin, engine) {
  const settings = JSON.stringify({ ...engine.settings(), OrdersUrl: `${origin}${ORDERS_PATH}` });
  const serviceOffer = engine.offer({ Lines: ORDER_ITEMS, Customer: POSTED_CUSTOMER }, SERVICE_DAY).offer;
  const serviceDocument = engine.offerHtml({ Lines: ORDER_ITEMS, Customer: POSTED_CUSTOMER }, SERVICE_DAY);
  const phone = engine.settings().ConsultPhone;
  for (const [what, answer, want] of POST_CASES) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
    await context.addCookies([{ name: 'session', value: 'secret', url: origin }]);
    await context.addInitScript(captureMail);
    await context.addInitScript(seedOrder, JSON.stringify({ Lines: ORDER_ITEMS }));
    await context.route('**/settings.json', (route) => route.fulfill({ status: 200, contentType: 'application/json',
      body: settings }));
    const posts = [];
    await context.route(`${origin}${ORDERS_PATH}`, async (route) => {
      const request = route.request();
      posts.push({ method: request.method(), headers: await request.allHeaders(), body: request.postData() });
      await answer(route, serviceOffer);
    });
    const page = await context.newPage();
    page.scriptErrors = [];
    page.on('pageerror', (error) => page.scriptErrors.push(String(error)));
    await page.goto(`${origin}/index.html`);
    await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
    await button(page, 'Отправить заказ').click();
    await fillCustomer(page, POSTED_CUSTOMER);
    const submit = page.locator('#OrderForm button[type="submit"]');
    same(`posted order, ${what}: the form's button sends to the shop`, 'Отправить в магазин', await submit.innerText());
    const started = Date.now();
    await submit.click();
    await page.waitForFunction(() => !document.getElementById('OrderForm').hasAttribute('aria-busy') &&
      !/отправляется/.test(document.getElementById('BasketStatus').textContent),
    undefined, { timeout: (POST_TIMEOUT_S + 30) * 1000 });
    const seconds = (Date.now() - started) / 1000;
    const status = await page.locator('#BasketStatus').innerText();

    same(`posted order, ${what}: one post`, 1, posts.length);
    const posted = posts[0] ?? { headers: {} };
    same(`posted order, ${what}: the basket's lines, the customer and the empty trap as JSON`,
      { method: 'POST', type: 'application/json', cookie: null,
        body: { Lines: ORDER_ITEMS, Customer: POSTED_CUSTOMER, Website: '' } },
      { method: posted.method, type: posted.headers['content-type'], cookie: posted.headers.cookie ?? null,
        body: JSON.parse(posted.body ?? 'null') });
    if (want.status !== undefined) {
      const pattern = want.status(serviceOffer);
      check(`posted order, ${what}: the customer is told`,
        typeof pattern === 'string' ? status.includes(pattern) : pattern.test(status), status);
    }
    same(`posted order, ${what}: the basket ${want.kept ? 'kept' : 'emptied'}`,
      want.kept ? expectedBasket(engine, ORDER_ITEMS) : expectedBasket(engine, []), await shownBasket(page));
    const letter = page.locator('#OrderMail');
    same(`posted order, ${what}: the letter ${want.letter ? 'offered' : 'not offered'}`,
      want.letter ? { visible: true, text: 'Отправить письмом' } : { visible: false },
      want.letter ? { visible: await letter.isVisible(), text: await letter.innerText() }
        : { visible: await letter.isVisible() });
    same(`posted order, ${what}: no letter opened by itself`, [], await page.evaluate(() => window.mailtos));
    if (want.letter) {
      await letter.click();
      const sent = (await page.evaluate(() => window.mailtos))[0] ?? '';
      const number = decodeURIComponent(/[?&]subject=([^&]*)/.exec(sent)?.[1] ?? '').replace(/^Заказ №/, '');
      const offer = engine.offer({ Lines: ORDER_ITEMS, Customer: POSTED_CUSTOMER }).offer;
      same(`posted order, ${what}: "Отправить письмом" opens the letter of the order, byte for byte`,
        expectedLetter({ ...offer, Number: number }, POSTED_CUSTOMER, windowReminder(engine)), sent);
    }
    if (want.field !== undefined) {
      same(`posted order, ${what}: the service's message at its field, the focus there`,
        { messages: want.field, focus: want.focus },
        { messages: await customerMessages(page), focus: await page.evaluate(() => document.activeElement.id) });
    }
    if (want.phone) {
      same(`posted order, ${what}: the shop's phone to call`, `tel:${phone.replace(/[^+\d]/g, '')}`,
        await page.locator('#BasketStatus a[href^="tel:"]').getAttribute('href'));
    }
    check(`posted order, ${what}: answered within the bound, not hung`, seconds < POST_TIMEOUT_S + 10, `${seconds} s`);
    if (want.accepted) {
      const link = page.locator('#BasketStatus a');
      same(`posted order, ${what}: the document offered is of the service's number`,
        `Коммерческое предложение №${serviceOffer.Number}`, await link.innerText());
      const [documentPage] = await Promise.all([context.waitForEvent('page'), link.click()]);
      await documentPage.waitForLoadState();
      const bytes = await documentPage.evaluate(() => fetch(location.href).then((response) => response.text()));
      same(`posted order, ${what}: the document is the service's offer's, byte for byte`, serviceDocument.html, bytes);
      await documentPage.close();
      await page.reload();
      await page.locator('#Form1[data-engine="ready"]').waitFor({ timeout: 30000 });
      same(`posted order, ${what}: after a reload the basket is still empty`, expectedBasket(engine, []),
        await shownBasket(page));
    } else {
      await checkAxe(page, `the posted order, ${what}`);
    }
    same(`posted order, ${what}: no script errors`, [], page.scriptErrors);
    await context.close();
  }
}

// --- What the page takes from storage and from links ---------------------------------------
// A stored order or a link's that is not an order of the page's own tabs is
// ignored whole: no line of it, nothing run, the page working as before.

const toBase64Url = (text) => Buffer.from(text, 'utf8').toString('base64url');
const HOSTILE_ORDERS = [
  ['not JSON', '{"Lines": ['],
  ['JSON, no object', '"<img src=x onerror=window.pwned=1>"'],
  ['null', 'null'],
  ['lines that are no list', '{"Lines": {"0": {}}}'],
  ['a tab of no form', JSON.stringify({ Lines: [{ ...DEFAULTS.frame, tab: 'house' }] })],
  ['a field no tab has', JSON.stringify({ Lines: [{ ...DEFAULTS.frame, onclick: 'window.pwned=1' }] })],
  ['a field missing', JSON.stringify({ Lines: [{ tab: 'frame', WidthText: '300' }] })],
  ['markup as a colour', JSON.stringify({ Lines: [{ ...DEFAULTS.torn, ColourWord: '<img src=x onerror="window.pwned=1">' }] })],
  ['markup as a number', JSON.stringify({ Lines: [{ ...DEFAULTS.frame, QuantityText: '<b onmouseover=window.pwned=1>1</b>' }] })],
  ['a number too long for its field', JSON.stringify({ Lines: [{ ...DEFAULTS.frame, WidthText: '123456789' }] })],
  ['a flag as text', JSON.stringify({ Lines: [{ ...DEFAULTS.frame, Steklo: 'true' }] })],
  ['a prototype in a line', `{"Lines": [{"__proto__": {"polluted": true}, "tab": "frame"}]}`],
  ['101 lines', JSON.stringify({ Lines: Array.from({ length: 101 }, () => DEFAULTS.frame) })],
  ['a megabyte', JSON.stringify({ Lines: [DEFAULTS.frame], Padding: 'x'.repeat(1 << 20) })],
  ['a form that is none of the page\'s', JSON.stringify({ Lines: [DEFAULTS.frame], Form: { tab: 'frame', WidthText: '"><script>window.pwned=1</script>' } })],
];
const HOSTILE_LINKS = [
  ...HOSTILE_ORDERS.map(([what, text]) => [what, `#order=${toBase64Url(text)}`]),
  ['not base64url', '#order=%%%<script>window.pwned=1</script>'],
  ['base64 of no UTF-8', `#order=${Buffer.from([0x7b, 0xff, 0xfe]).toString('base64url')}`],
  ['script in the fragment', '#order=javascript:window.pwned=1'],
  ['a huge fragment', `#order=${'A'.repeat(300000)}`],
];

async function hostileState(page) {
  return {
    lines: (await shownBasket(page)).lines.length,
    pwned: await page.evaluate(() => window.pwned ?? null),
    polluted: await page.evaluate(() => ({}).polluted ?? null),
    engine: await page.locator('#Form1').getAttribute('data-engine'),
    answer: (await shownAnswer(page)).SummaryLine !== '',
    errors: page.scriptErrors,
  };
}

async function checkHostileOrders(browser, origin) {
  const fine = { lines: 0, pwned: null, polluted: null, engine: 'ready', answer: true, errors: [] };
  for (const [what, text] of HOSTILE_ORDERS) {
    const { context, page } = await freshPage(browser, origin, {
      init: [(value) => localStorage.setItem('framecalc.order', value), text] });
    same(`stored order, ${what}: ignored, nothing run, the page works`, fine, await hostileState(page));
    await context.close();
  }
  // Storage that refuses (turned off, full): the order still works, and
  // the customer is told that a reload loses it.
  {
    const { context, page } = await freshPage(browser, origin, {
      init: () => { Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }; } });
    await button(page, 'В заказ').click();
    same('storage refused: the order still takes the item', 1, (await shownBasket(page)).lines.length);
    check('storage refused: the page says a reload would lose the order',
      /после перезагрузки страницы его не будет/.test(await page.locator('#BasketStatus').innerText()));
    same('storage refused: no script errors', [], page.scriptErrors);
    await context.close();
  }
  // A link's is ignored too, and the order stored before stays.
  const stored = JSON.stringify({ Lines: [DEFAULTS.pocket] });
  for (const [what, fragment] of HOSTILE_LINKS) {
    const { context, page } = await freshPage(browser, origin, {
      init: [(value) => localStorage.setItem('framecalc.order', value), stored], path: `/index.html${fragment}` });
    same(`share link, ${what}: ignored, the stored order stays, nothing run`, { ...fine, lines: 1 },
      await hostileState(page));
    check(`share link, ${what}: the page says the link could not be read`,
      /Ссылка на заказ повреждена/.test(await page.locator('#BasketStatus').innerText()));
    check(`share link, ${what}: the fragment is gone from the address`, !page.url().includes('#'));
    await context.close();
  }
}

// --- The order on a phone, and for a screen reader --------------------------------------------

async function checkOrderOnPhone(browser, origin, engine, shots) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true,
    deviceScaleFactor: 2 });
  const page = await openWidget(context, origin);
  for (const item of ORDER_ITEMS) {
    await enterRequest(page, item);
    await button(page, 'В заказ').tap();
  }
  same('phone: three items put in with taps', expectedBasket(engine, ORDER_ITEMS), await shownBasket(page));
  await button(page, 'Ссылка на заказ').tap();
  await button(page, 'Отправить заказ').tap();
  await button(page, 'Открыть письмо с заказом').tap();
  const layout = await page.evaluate(() => {
    const targets = [...document.querySelectorAll('.basket button, .basket input, .basket textarea, .add')]
      .map((node) => ({ what: node.id || node.textContent.trim(), box: node.getBoundingClientRect() }))
      .filter(({ box }) => box.width > 0);
    return {
      scrollWidth: document.scrollingElement.scrollWidth,
      innerWidth: window.innerWidth,
      outside: targets.filter(({ box }) => box.left < 0 || box.right > window.innerWidth + 0.5).map(({ what }) => what),
      small: targets.filter(({ box }) => box.width < 40 || box.height < 40)
        .map(({ what, box }) => `${what} ${Math.round(box.width)}x${Math.round(box.height)}`),
    };
  });
  check('phone-390 order: no horizontal scrolling', layout.scrollWidth <= layout.innerWidth,
    `scrollWidth ${layout.scrollWidth}, innerWidth ${layout.innerWidth}`);
  same('phone-390 order: every control of the order lies within the width', [], layout.outside);
  same('phone-390 order: every tap target of the order is at least 40 px', [], layout.small);
  await page.screenshot({ path: path.join(shots, 'phone-390-order.png'), fullPage: true });
  await checkAxe(page, 'phone-390 with a filled order');
  // The keyboard reaches every control of the order.
  const reached = new Set();
  await page.locator('#AddToBasket').focus();
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
  }
  const wanted = ['BasketQuantity1', 'Убрать позицию 1', 'BasketQuantity3', 'OfferDocument', 'ShareOrder', 'SendOrder',
    'CustomerName', 'OpenOrderMail'];
  same('keyboard: Tab reaches the order\'s fields and buttons', wanted, wanted.filter((id) => reached.has(id)));
  await context.close();
}

// --- Main ---------------------------------------------------------------------------

const options = parseArguments(process.argv.slice(2));
const { loadEngine } = await import(pathToFileURL(path.join(options.web, 'engine.mjs')).href);
const engine = await loadEngine();
const { server, origin, missing } = await serveFolder(options.web);
const browser = await launchChromium();
let context;
let page;
try {
  context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  page = await openWidget(context, origin);
} catch (error) {
  await browser.close();
  server.close();
  throw error;
}
after(async () => {
  await browser.close();
  server.close();
  console.log(`${passes} passed, ${failures} failed`);
});

group('start-up', () => checkDefaults(page, engine));
group('texts', () => checkTexts(page));
group('requests', () => checkRequestTable(page, engine));
group('tab rules', () => checkTabRules(page, engine));
group('validation', () => checkValidation(page, engine));
group('limits', () => checkLimits(page));
group('edit filter', () => checkFilterCases(page, options.filterCases));
group('emptied fields', () => checkEmptiedFields(page));
group('keyboard', () => checkKeyboard(page, engine));
group('accessibility', () => checkAccessibility(page));
group('demonstration', () => checkDemonstration(page, engine));
group('the page as a whole', async () => {
  same('the page raised no script errors', [], page.scriptErrors);
  same('the page loaded nothing from elsewhere', [], page.foreignRequests);
  await context.close();
});

group('viewports', () => checkViewports(browser, origin, engine, options.shots));
group('failed load', () => checkFailedLoad(browser, origin));
group('another shop\'s settings.json, the order and the copy', () => checkOtherShop(browser, origin, engine),
  NATIVE_MISSING);
group('settings.json refused, unreadable or missing', () => checkSettingsFaults(browser, origin, engine));
group('a shown answer goes when the form changes', () => checkStaleAnswers(browser, origin, engine));
group('a refusal stands at its field', () => checkRefusalAtField(browser, origin, engine));
group('loading: said, and a tap kept', () => checkLoading(browser, origin, engine));
group('usable before the module, and nothing moves when it comes', () => checkUsableBeforeModule(browser, origin, engine));
group('the first view named by the page, the order\'s module after the price', () => checkOrderModuleAfter(browser, origin, engine));
group('the modules from a server that sends another type', () => checkModuleTypes(browser, origin, engine));
group('failures leave the shop\'s contacts', () => checkFailures(browser, origin, engine));
group('widget.js not loaded, stalled or broken', () => checkWidgetScriptFaults(browser, origin, engine));
group('without JavaScript', () => checkWithoutJavaScript(browser, origin, engine));
group('copy without the clipboard API', () => checkCopyFallback(browser, origin, engine));
group('outputs named and prices announced', () => checkOutputs(browser, origin, engine));
group('the answer follows the form as it is typed', () => checkLiveAnswer(browser, origin, engine));
group('the order: put in, changed, removed, kept, shared, offered and sent', () => checkOrder(browser, origin, engine));
group('a long order\'s letter within what mail programs take', () => checkLongLetter(browser, origin, engine));
group('the commercial offer where the browser blocks a new tab', () => checkBlockedDocument(browser, origin));
group('stored orders and links that are none of the page\'s', () => checkHostileOrders(browser, origin));
group('the order posted to the shop\'s service: its number, or the basket kept and the letter offered',
  () => checkPostedOrder(browser, origin, engine));
group('the order on a phone, by touch and keyboard', () => checkOrderOnPhone(browser, origin, engine, options.shots));
group('files', async () => {
  same('every file the page asked for was there', [], missing);
});
