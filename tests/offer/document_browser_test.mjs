// The offer's HTML document in Debian's Chromium, as the customer opens,
// reads and prints it: printed to PDF on A4 (the table's head on every
// page, "стр. N из M" below it, no line split across two), read on a phone's screen (nothing wider
// than the screen), and with hostile texts (nothing runs, nothing is
// fetched, the texts shown as given).
//
// Usage: node tests/offer/document_browser_test.mjs
//   FRAMECALC_OFFER_DOCUMENT: the build's framecalc_offer_document.
// Needs the npm packages of scripts/lib/web-test-deps.sh; exits 77 (a
// skip) where they are not installed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test, { after } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchChromium } from '../web/browser.mjs';

const tool = process.env.FRAMECALC_OFFER_DOCUMENT;
assert.ok(tool, 'FRAMECALC_OFFER_DOCUMENT names the document tool');
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'framecalc-offer-'));
let browser;
try {
  browser = await launchChromium();
} catch (error) {
  console.log(`skip: ${error.message}`);
  process.exit(77);
}
after(async () => {
  await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

const SHOP = {
  ShopName: 'Тальвеста',
  SiteBaseUrl: 'https://talvesta.example.ru/',
  SiteDisplayName: 'talvesta.example.ru',
  OrderMailbox: 'order@talvesta.example.ru',
  ConsultPhone: '+7 (495) 123-45-67',
  LegalName: 'ООО «Тальвеста»',
  Inn: '7701234567',
  Kpp: '770101001',
  Address: '125009, г. Москва, ул. Тверская, д. 1, офис 12',
  Note: 'Срок изготовления — 5 рабочих дней после оплаты.',
};

// `count` lines, each another item (the sizes step on), of the three tabs.
function lines(count) {
  const made = [];
  for (let i = 0; i < count; i++) {
    const quantity = String([1, 5, 10, 25, 100][i % 5]);
    if (i % 3 === 0) {
      made.push({ tab: 'frame', WidthText: String(200 + i), HeightText: '300', QuantityText: quantity });
    } else if (i % 3 === 1) {
      made.push({ tab: 'pocket', WidthText: String(150 + i), HeightText: '210', QuantityText: quantity });
    } else {
      const step = Math.floor(i / 3);
      made.push({ tab: 'torn', FramesText: String(1 + (step % 50)), QuantityText: quantity,
                  TornFormat: ['A4', 'A3', 'A2'][Math.floor(step / 50) % 3], ColourWord: 'синяя' });
    }
  }
  return made;
}

function offer(lineCount, customer = {}) {
  return { Number: '20270104-7K3MQX', Date: '2027-01-04', ValidUntil: '2027-02-03',
           VatText: 'Без НДС', Lines: lines(lineCount), Customer: customer, Shop: SHOP };
}

function make(format, fixture) {
  return execFileSync(tool, [format], { input: JSON.stringify(fixture), maxBuffer: 1 << 28 });
}

let written = 0;
// The document as a file, opened as a customer opens a saved one; every
// request the page makes is recorded.
async function open(fixture, viewport) {
  const file = path.join(folder, `offer-${++written}.html`);
  fs.writeFileSync(file, make('html', fixture));
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const requests = [];
  const dialogs = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  const url = pathToFileURL(file).href;
  await page.goto(url);
  return { page, context, url, requests, dialogs, file };
}

// "12 345,00 руб.", as the documents write an amount (with a no-break space).
function roubles(amount) {
  return `${String(amount).replace(/\B(?=(\d{3})+$)/g, '\u00a0')},00 руб.`;
}

const normal = (text) => text.replace(/\s+/g, ' ').trim();

function pdfPages(pdf) {
  const file = path.join(folder, `printed-${++written}.pdf`);
  fs.writeFileSync(file, pdf);
  const info = execFileSync('pdfinfo', [file]).toString();
  const count = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info);
  const pages = [];
  const layouts = [];
  for (let p = 1; p <= count; p++) {
    const range = ['-f', `${p}`, '-l', `${p}`];
    // In the order painted: a row's cells one after another.
    pages.push(normal(execFileSync('pdftotext', ['-raw', ...range, file, '-']).toString()));
    layouts.push(execFileSync('pdftotext', ['-layout', ...range, file, '-']).toString());
  }
  return { pages, layouts, width: Number(size[1]), height: Number(size[2]) };
}

test('printed from Chromium: A4, the head on every page, numbered pages, no line split', async () => {
  const fixture = offer(200);
  const facts = JSON.parse(make('facts', fixture));
  const { page, context } = await open(fixture, { width: 1280, height: 900 });
  const printed = pdfPages(await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  await context.close();
  assert.ok(Math.abs(printed.width - 595.28) < 1 && Math.abs(printed.height - 841.89) < 1,
            `A4: ${printed.width} x ${printed.height}`);
  assert.ok(printed.pages.length >= 5, `200 lines on ${printed.pages.length} pages`);
  // The head's cells on one line of the page as laid out.
  const head = /№\s+Эскиз\s+Наименование\s+Кол-во\s+Цена за шт\.\s+Сумма\s+Вес/;
  printed.layouts.forEach((text, i) => {
    if (i < printed.pages.length - 1 || text.includes('шт.')) {
      assert.match(text, head, `page ${i + 1} has the table's head`);
    }
  });
  printed.layouts.forEach((text, i) => {
    assert.match(text, new RegExp(`стр\\. ${i + 1} из ${printed.layouts.length}\\s*$`),
                 `page ${i + 1} numbered`);
  });
  // Each line's row (its summary wrapped in its cell) whole on one page.
  for (const [i, line] of facts.Lines.entries()) {
    const row = normal([line.SummaryLine, `${line.Quantity} шт.`, roubles(line.UnitPrice),
                        roubles(line.LineTotal)].join(' '));
    const on = printed.pages.filter((text) => text.includes(row)).length;
    assert.equal(on, 1, `line ${i + 1} "${row}" whole on one page (found on ${on})`);
  }
  const last = printed.pages[printed.pages.length - 1];
  assert.ok(last.includes('Предложение действительно до 03.02.2027'), 'the validity at the end');
});

test("on a phone's screen: nothing wider than the screen, every line's amounts shown", async () => {
  const fixture = offer(12, { Name: 'Иванова Мария Петровна', Comment: 'к 1 сентября' });
  const facts = JSON.parse(make('facts', fixture));
  for (const width of [320, 390]) {
    const { page, context } = await open(fixture, { width, height: 800 });
    const sizes = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      widest: Math.max(...[...document.querySelectorAll('body *')]
        .map((element) => element.getBoundingClientRect().right)),
      text: document.body.innerText,
    }));
    await context.close();
    assert.ok(sizes.scroll <= width, `${width} px: the page ${sizes.scroll} px wide`);
    assert.ok(sizes.widest <= width + 0.5, `${width} px: every element inside (${sizes.widest})`);
    const shown = normal(sizes.text);
    for (const line of facts.Lines) {
      assert.ok(shown.includes(normal(line.SummaryLine)), `${width} px: ${line.SummaryLine}`);
      for (const amount of [`${line.Quantity} шт.`, roubles(line.LineTotal)]) {
        assert.ok(shown.includes(normal(amount)), `${width} px: ${amount}`);
      }
    }
  }
});

test('hostile texts: nothing runs, nothing is fetched, shown as given', async () => {
  const hostile = {
    Name: '<img src="https://evil.example/x.png" onerror="window.pwned = 1">',
    Organisation: '<script>window.pwned = 2</script>',
    Phone: '"><iframe src="https://evil.example/"></iframe>',
    Email: "' onmouseover='window.pwned = 3",
    Comment: '</textarea></style><svg onload="window.pwned = 4"><a href="javascript:alert(1)">x</a>',
  };
  const fixture = offer(3, hostile);
  fixture.Shop = { ...SHOP, SiteBaseUrl: 'javascript:alert(1)',
                   Note: '<link rel="stylesheet" href="https://evil.example/a.css">' };
  const { page, context, url, requests, dialogs } = await open(fixture, { width: 1280, height: 900 });
  await page.mouse.move(300, 300);
  await page.mouse.click(300, 200);
  const seen = await page.evaluate(() => ({
    pwned: window.pwned ?? null,
    text: document.body.innerText,
    scripts: document.scripts.length,
    links: [...document.querySelectorAll('a')].map((a) => a.getAttribute('href')),
  }));
  await context.close();
  assert.equal(seen.pwned, null, 'no script of a text ran');
  assert.deepEqual(dialogs, [], 'no dialog');
  assert.equal(seen.scripts, 0, 'no <script>');
  assert.deepEqual(seen.links, [], 'no link but a web address');
  assert.deepEqual(requests, [url], 'nothing fetched but the document');
  const shown = normal(seen.text);
  for (const text of [...Object.values(hostile), fixture.Shop.Note]) {
    assert.ok(shown.includes(normal(text)), `shown as given: ${text}`);
  }
});

test('a document of every line kind fetches nothing', async () => {
  const { context, url, requests } = await open(offer(30, { Name: 'x' }), { width: 1280, height: 900 });
  await context.close();
  assert.deepEqual(requests, [url]);
});
