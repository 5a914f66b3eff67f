// The price widget: the calculator's three tabs on a web page, and the
// customer's order. The answer follows the shown tab as it is filled in
// ("Рассчитать" does the same on demand): the tab is read into the same
// request the desktop window builds, and the engine compiled to WebAssembly
// answers it, so the page gives exactly the calculator's prices, weight and
// answer text. "В заказ" puts the item into the order, whose every number
// comes from the engine's offer; the widget does no sums of its own. The
// shop's contacts and prices come from settings.json in the widget's folder.
// Weights are written for Russian readers.
const DECIMAL_SEPARATOR = ',';

// The quantities of the price ladder beside an answer.
const LADDER = [1, 5, 10, 25, 50, 100];
// The order in local storage, under one key of this page's origin.
const BASKET_KEY = 'framecalc.order';
// An order from the page is a customer's list; a larger one goes through
// the shop. Also what bounds the stored order and the share link.
const BASKET_MAX_LINES = 100;
// The stored order or a share link's data, at most: BASKET_MAX_LINES lines
// of a few hundred bytes each, with room to spare. Longer is none of ours.
const ORDER_TEXT_MAX_CHARS = 64 * 1024;
// A share link carries the order in its fragment: "#order=" and the order
// as base64url of its JSON.
const LINK_PREFIX = '#order=';
// Mail programs cut a mailto: address somewhere past a few thousand
// characters (some Windows ones at about 2,000, most much later): the
// order's letter stays within this, and says so where it leaves lines out.
const MAILTO_MAX_CHARS = 8000;

// How long the calculator may take to load (settings.json, the module):
// the page's one bound, widget.css's --load-bound in seconds, which the page
// also counts while widget.js itself loads. Not a number without widget.css.
const LOAD_BOUND_MS = Number.parseFloat(
  getComputedStyle(document.documentElement).getPropertyValue('--load-bound')) * 1000;
// settings.json is a few kilobytes; anything much larger is not one.
const SETTINGS_MAX_BYTES = 1024 * 1024;
// The shop's answer to an order: its number and the offer of at most
// BASKET_MAX_LINES lines, some hundred kilobytes; more is none of the
// service's.
const ORDER_ANSWER_MAX_BYTES = 4 * 1024 * 1024;
// How long an order's post may take, answer and all: the service answers
// once the order is on its disk, in well under a second; past this the
// customer is told and may send the letter instead.
const ORDER_POST_TIMEOUT_MS = 15000;
// The field that people leave empty (hidden from them and from screen
// readers) and robots that fill every field do not: the service takes such
// an order as it takes any and mails nothing.
const HONEYPOT_FIELD = 'Website';

const byId = (id) => document.getElementById(id);

const widget = byId('Form1');
const message = byId('Message');
// The page's notice of a calculator that did not load: its text is the
// message of that failure here, its contacts those of every failure.
const notLoaded = byId('NotLoaded');
const NOT_LOADED = notLoaded.querySelector('p').textContent;
const answer = {
  weight: byId('EditVes'),
  unitPrice: byId('EditPrice1'),
  batchPrice: byId('EditPrice2'),
  summary: byId('OrderSummary'),
  description: byId('MemoDescription'),
};
const order = byId('LabelZakaz');
const copy = byId('CopyDescription');
const copied = byId('Copied');
const announcement = byId('Announcement');
const addToBasket = byId('AddToBasket');
const added = byId('Added');
const priceState = byId('PriceState');
const lineFigures = { total: byId('LineTotal'), weight: byId('LineWeight') };
const ladderRows = byId('Ladder').tBodies[0].rows;

// The last answer's texts as the engine gave them: what the order and the
// copy carry, and the request it answers (what "В заказ" puts in). Null
// while no answer is shown.
const last = { summary: '', description: null, request: null };

// Set once the calculator is ready: what clears a shown answer and what
// "Рассчитать" does; and where orders are posted (settings.json's
// OrdersUrl), null while they go as a letter.
const ready = { engine: null, ordersUrl: null };

// Whole roubles as the page writes an amount of the engine's offer: groups
// of three joined by a no-break space, as the documents write them.
const roubles = (value) => String(value).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
// Kilograms in hundredths, exact in the offer's JSON, with the page's comma.
const kilograms = (value) => value.toFixed(2).replace('.', DECIMAL_SEPARATOR);

// Said to a screen reader: a total and its weight, never a whole text.
// Typing says it once the customer pauses, not at every key.
const announcing = { timer: 0 };
function announce(text, { later = false } = {}) {
  clearTimeout(announcing.timer);
  if (later) {
    announcing.timer = setTimeout(() => { announcement.textContent = text; }, 700);
  } else {
    announcement.textContent = text;
  }
}

// --- Tabs -------------------------------------------------------------------
// The tab pattern with automatic activation: arrows, Home and End move the
// selection, and only the selected tab is in the tab sequence. Switching tabs
// keeps every tab's inputs; the answer, which was another tab's, goes.

// The shown tab's form, and a way to show another (a share link's).
const tabControl = { select: null };
const shownForm = () => document.querySelector('[role="tabpanel"]:not([hidden]) form[data-tab]');

function setUpTabs() {
  const tabs = [...document.querySelectorAll('[role="tab"]')];
  const select = (chosen, focus) => {
    const changed = chosen.getAttribute('aria-selected') !== 'true';
    if (changed) {
      // Another tab's answer is not this tab's.
      clearAnswer();
    }
    for (const tab of tabs) {
      const on = tab === chosen;
      tab.setAttribute('aria-selected', String(on));
      tab.tabIndex = on ? 0 : -1;
      byId(tab.getAttribute('aria-controls')).hidden = !on;
    }
    if (changed && ready.engine !== null) {
      followForm(shownForm());
    }
    if (focus) {
      chosen.focus();
    }
  };
  tabControl.select = (name) => {
    const tab = tabs.find((item) => byId(item.getAttribute('aria-controls')).querySelector(`form[data-tab="${name}"]`));
    if (tab !== undefined) {
      select(tab, false);
    }
  };
  for (const [index, tab] of tabs.entries()) {
    tab.addEventListener('click', () => select(tab, false));
    tab.addEventListener('keydown', (event) => {
      const last = tabs.length - 1;
      const target = {
        ArrowRight: index === last ? 0 : index + 1,
        ArrowLeft: index === 0 ? last : index - 1,
        Home: 0,
        End: last,
      }[event.key];
      if (target !== undefined) {
        event.preventDefault();
        select(tabs[target], true);
      }
    });
  }
}

// --- Tab rules -----------------------------------------------------------------
// The page carries each tab's rules on the group they act on. A choice that
// hides a group hides it, and any other shows it again; its own choice is
// kept for when it comes back. A choice that fixes an item of a group
// chooses it and disables the others; any other enables them and keeps
// what is chosen.

function setUpRules() {
  for (const group of document.querySelectorAll('[data-hide-key]')) {
    const form = group.closest('form');
    const { hideKey, hideValue } = group.dataset;
    const apply = () => {
      group.hidden = form.elements[hideKey].value === hideValue;
    };
    for (const input of form.querySelectorAll(`input[name="${hideKey}"]`)) {
      input.addEventListener('change', apply);
    }
  }
  for (const group of document.querySelectorAll('[data-fix-key]')) {
    const form = group.closest('form');
    const { fixKey, fixValue, fixChoice } = group.dataset;
    const apply = () => {
      const fixing = form.elements[fixKey].value === fixValue;
      for (const item of group.querySelectorAll('input[type="radio"]')) {
        if (fixing && item.value === fixChoice) {
          item.checked = true;
        }
        item.disabled = fixing && item.value !== fixChoice;
      }
    };
    for (const input of form.querySelectorAll(`input[name="${fixKey}"]`)) {
      input.addEventListener('change', apply);
    }
    apply();
  }
}

// --- Number fields -------------------------------------------------------------
// The window's filter runs on every change, whatever made it: typing,
// erasing, pasting, cutting, dropping. It keeps the digits without leading
// zeros, never an empty field, and puts the caret where the window puts it.

function filterField(engine, field) {
  const { text, caret } = engine.filterEdit(field.value, field.selectionStart ?? field.value.length);
  if (text !== field.value) {
    field.value = text;
  }
  // Also when the text stays: the caret goes back where the window puts it.
  field.setSelectionRange(caret, caret);
}

function setUpNumberFields(engine) {
  for (const field of document.querySelectorAll('input[inputmode="numeric"]')) {
    // An input method's text is filtered once it is composed, not while.
    field.addEventListener('input', (event) => {
      if (!event.isComposing) {
        filterField(engine, field);
      }
    });
    field.addEventListener('compositionend', () => filterField(engine, field));
    // Whatever was typed while the engine was loading.
    filterField(engine, field);
  }
}

// --- "Рассчитать" ----------------------------------------------------------------
// Each tab's request as the window builds it from the tab's controls: the
// fields the form names, and for a group that may be hidden whether it is
// shown (its visibility, not the choice that hides it: the one place the
// two meet).

function readRequest(form) {
  const request = { tab: form.dataset.tab };
  for (const key of form.dataset.fields.split(' ')) {
    const control = form.elements[key];
    request[key] = control.type === 'checkbox' ? control.checked : control.value;
  }
  for (const group of form.querySelectorAll('[data-applies]')) {
    request[group.dataset.applies] = !group.hidden;
  }
  return request;
}

// The answer text's lines end in CR LF, a validation message's in CR.
const asLines = (text) => text.replace(/\r\n?/g, '\n');

// A fresh node each time, so that a screen reader announces a repeated
// message again. `extra` nodes follow the text (the shop's contacts).
function showMessage(text, ...extra) {
  const lines = asLines(text).replace(/\n+$/, '');
  const paragraph = document.createElement('p');
  paragraph.textContent = lines;
  message.replaceChildren(paragraph, ...extra);
  message.scrollIntoView({ block: 'nearest' });
}

// The fields' own messages, and their marks, gone.
function clearFieldErrors() {
  for (const field of document.querySelectorAll('input[aria-invalid]')) {
    field.removeAttribute('aria-invalid');
  }
  for (const error of document.querySelectorAll('.field-error:not([hidden])')) {
    error.textContent = '';
    error.hidden = true;
  }
}

// Each line of a refusal under the field it is about, the field marked,
// and (unless the customer is typing) the focus on the first of them,
// where the customer mends it.
function showFieldErrors(form, text, keys, { focus = true } = {}) {
  const lines = asLines(text).split('\n').filter((line) => line !== '');
  const fields = keys.map((key) => form.elements[key]);
  if (fields.length === 0 && lines.length === 0) {
    return;
  }
  if (lines.length !== fields.length || fields.some((field) => !field?.labels)) {
    showMessage(text); // no field to put it at
    return;
  }
  for (const [i, field] of fields.entries()) {
    const error = byId(field.getAttribute('aria-describedby'));
    error.textContent = error.hidden ? lines[i] : `${error.textContent}\n${lines[i]}`;
    error.hidden = false;
    field.setAttribute('aria-invalid', 'true');
  }
  if (focus) {
    fields[0].focus();
    fields[0].scrollIntoView({ block: 'nearest' });
  }
}

// No answer shown: nothing to order or copy that the form no longer holds.
function clearAnswer() {
  added.textContent = '';
  priceState.hidden = true;
  priceState.textContent = '';
  if (last.description === null && last.summary === '') {
    return;
  }
  last.summary = '';
  last.description = null;
  last.request = null;
  for (const output of [...Object.values(answer), ...Object.values(lineFigures)]) {
    output.textContent = '';
  }
  showLadder(null);
  announce('');
  copied.textContent = '';
  if (ready.engine !== null) {
    showOrder(ready.engine);
  }
}

// The ladder's quantities, and the per-unit price at each (null: none).
function showLadder(prices) {
  const [counts, values] = ladderRows;
  if (counts.cells.length === 1) {
    for (const quantity of LADDER) {
      counts.insertCell().textContent = String(quantity);
      values.insertCell();
    }
  }
  for (const [i, quantity] of LADDER.entries()) {
    values.cells[i + 1].textContent = prices === null ? '' : prices[i];
    // The step the typed quantity is at.
    const at = prices !== null && Number(last.request?.QuantityText) >= quantity &&
      (i + 1 === LADDER.length || Number(last.request?.QuantityText) < LADDER[i + 1]);
    counts.cells[i + 1].classList.toggle('at', at);
    values.cells[i + 1].classList.toggle('at', at);
  }
}

// The per-unit price at each quantity of the ladder, as the engine gives it
// for the same item in that number.
function ladderPrices(engine, request) {
  return LADDER.map((quantity) => {
    const outcome = engine.quote({ ...request, QuantityText: String(quantity) }, DECIMAL_SEPARATOR);
    return typeof outcome.BatchPriceText === 'string' ? outcome.BatchPriceText : '';
  });
}

// A refused input leaves no answer: the one shown was another item's; the
// price area says why there is none. While the customer types (`live`)
// nothing moves the focus or the page, and the field being typed in
// (`typing`, its request key) shows no message of its own until it is
// left: a number half typed is no mistake yet.
function showOutcome(form, request, outcome, { live = false, typing = null } = {}) {
  message.replaceChildren();
  clearFieldErrors();
  added.textContent = '';
  if (typeof outcome.ValidationMessage === 'string') {
    clearAnswer();
    const lines = asLines(outcome.ValidationMessage).split('\n').filter((line) => line !== '');
    const keys = outcome.RefusedFields ?? [];
    const paired = keys.length === lines.length;
    const shown = lines.map((line, i) => i).filter((i) => !paired || keys[i] !== typing);
    showFieldErrors(form, shown.map((i) => lines[i]).join('\n'), paired ? shown.map((i) => keys[i]) : keys,
      { focus: !live });
    priceState.textContent = `Цена не показана: ${lines.join(' ')}`;
    priceState.hidden = false;
    return;
  }
  if (typeof outcome.error === 'string') {
    clearAnswer();
    showMessage(outcome.error);
    return;
  }
  // The line's total and weight at the typed quantity, as the order's,
  // once the offers' module is in: until then the first price stands
  // without them.
  let line = null;
  if (ready.engine.offers) {
    const made = ready.engine.offer({ Lines: [request] });
    if (made.offer === undefined) {
      clearAnswer();
      showMessage(made.error);
      return;
    }
    line = made.offer.Lines[0];
  }
  priceState.hidden = true;
  copied.textContent = '';
  last.summary = outcome.SummaryLine;
  last.description = outcome.DescriptionText;
  last.request = request;
  answer.unitPrice.textContent = outcome.UnitPriceText;
  answer.batchPrice.textContent = outcome.BatchPriceText;
  answer.weight.textContent = outcome.WeightText;
  answer.summary.textContent = outcome.SummaryLine;
  answer.description.textContent = asLines(outcome.DescriptionText);
  lineFigures.total.textContent = line === null ? '' : roubles(line.LineTotal);
  lineFigures.weight.textContent = line === null ? '' : kilograms(line.LineWeight);
  showLadder(ladderPrices(ready.engine, request));
  // The total and weight, the whole text left to be read on demand; said
  // once they are known.
  if (line !== null) {
    announce(`Итого: ${roubles(line.LineTotal)} руб., ${kilograms(line.LineWeight)} кг`, { later: live });
  }
  if (!live) {
    byId('Results').scrollIntoView({ block: 'nearest' });
  }
}

function calculate(form, options) {
  const engine = ready.engine;
  const request = readRequest(form);
  showOutcome(form, request, engine.quote(request, DECIMAL_SEPARATOR, { refusedFields: true }), options);
  showOrder(engine);
}

// The answer of the form as it stands, as the customer fills it in;
// `typing`: the key of the field being typed in.
function followForm(form, typing = null) {
  if (form !== null) {
    calculate(form, { live: true, typing });
  }
}

// "Рассчитать" works from the first moment: pressed while the calculator
// loads, it says so and calculates once it is ready. Any change of a form
// takes away the answer, which was the answer to what it held before.
function setUpForms() {
  for (const form of document.querySelectorAll('form[data-tab]')) {
    // The button, or Enter in a field.
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (ready.engine !== null) {
        calculate(form);
        return;
      }
      if (widget.dataset.engine !== 'failed') {
        pending.form = form;
        for (const status of document.querySelectorAll('.calc-status')) {
          status.textContent = 'Загрузка калькулятора… Расчёт начнётся, как только он загрузится.';
        }
      }
    });
    // Whatever changed the form (typing, a choice, a rule), the answer is
    // that of the form as it now stands; a text being composed counts once
    // it is.
    const follow = (event) => {
      if (event.isComposing) {
        return;
      }
      if (ready.engine === null) {
        clearAnswer();
        return;
      }
      followForm(form, event.type === 'input' ? event.target.name : null);
    };
    // A field being mended is no longer marked as refused, unless the form
    // as it now stands is refused there again.
    form.addEventListener('input', (event) => {
      if (event.target.hasAttribute('aria-invalid')) {
        event.target.removeAttribute('aria-invalid');
        const error = byId(event.target.getAttribute('aria-describedby'));
        error.textContent = '';
        error.hidden = true;
      }
    });
    form.addEventListener('input', follow);
    form.addEventListener('change', follow);
    form.addEventListener('compositionend', follow);
  }
  for (const button of document.querySelectorAll('.calc')) {
    button.disabled = false;
  }
}

// The form whose "Рассчитать" was pressed while loading.
const pending = { form: null };

// --- "ЗАКАЗАТЬ" and the copy -------------------------------------------------------
// The order is the window's: the same mailto address for the last answer's
// summary (an empty one before any answer), to the shop in effect. The copy
// puts the last answer's text on the clipboard as the window's memo holds
// it, lines ending in CR LF.

function showOrder(engine) {
  order.setAttribute('href', engine.orderAddress(last.summary));
  copy.disabled = last.description === null;
  // The order's lines are priced by the offers' module, which comes after
  // the first price.
  addToBasket.disabled = last.request === null || !engine.offers;
}

// Where the clipboard API is missing or refuses (a page over plain http is
// no secure context), the older copy command, with the answer's own text;
// failing that, the text is left selected for the customer to copy.
function copyByCommand(text) {
  const put = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };
  const selection = window.getSelection();
  selection.selectAllChildren(answer.description);
  document.addEventListener('copy', put);
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    document.removeEventListener('copy', put);
  }
}

function setUpCopy() {
  copy.addEventListener('click', async () => {
    copied.textContent = '';
    const text = last.description;
    try {
      await navigator.clipboard.writeText(text);
      copied.textContent = 'Описание скопировано.';
      return;
    } catch (failure) {
      console.warn(failure);
    }
    if (copyByCommand(text)) {
      copied.textContent = 'Описание скопировано.';
      return;
    }
    copied.textContent = 'Скопировать автоматически не удалось: описание выделено — нажмите Ctrl+C ' +
      '(на телефоне — удерживайте палец на выделенном тексте и выберите «Копировать»).';
  });
}

// --- The order ---------------------------------------------------------------------------
// Its lines are requests as the tabs read them, each with its own quantity.
// The engine's offer prices them together, and every number the order
// shows (per-unit price, line total, weight, the totals, the tax line) is
// the offer's.

const basket = {
  lines: [],
  offer: null, // the offer of the lines as they stand, null while refused or empty
  summaries: [], // each line's summary as last priced, kept while it is refused
  documentUrl: null, // the Blob address of the last commercial offer opened
  // The random part of the order's number while its lines stay as they
  // are: the commercial offer and the letter of one order carry one number.
  numberPart: null,
};

function orderOptions() {
  basket.numberPart ??= Array.from(crypto.getRandomValues(new Uint32Array(2)));
  return { random: basket.numberPart };
}
const view = {
  caption: byId('BasketCaption'),
  list: byId('BasketLines'),
  empty: byId('BasketEmpty'),
  message: byId('BasketMessage'),
  totals: byId('BasketTotals'),
  total: byId('BasketTotal'),
  weight: byId('BasketWeight'),
  vat: byId('BasketVat'),
  status: byId('BasketStatus'),
  document: byId('OfferDocument'),
  share: byId('ShareOrder'),
  send: byId('SendOrder'),
  shareBox: byId('Share'),
  shareLink: byId('ShareLink'),
  orderForm: byId('OrderForm'),
  mail: byId('OrderMail'),
};

// What a request of each tab holds, read from the page's own forms: its
// fields, and for each the values it may take. A stored order or a share
// link is taken only when every line is such a request; anything else in
// it is none of the page's making.
function requestShapes() {
  const shapes = {};
  for (const form of document.querySelectorAll('form[data-tab]')) {
    const fields = {};
    for (const key of form.dataset.fields.split(' ')) {
      const control = form.elements[key];
      if (control instanceof RadioNodeList || control.type === 'radio') {
        fields[key] = { values: [...form.querySelectorAll(`input[name="${key}"]`)].map((radio) => radio.value) };
      } else if (control.type === 'checkbox') {
        fields[key] = { flag: true };
      } else {
        fields[key] = { digits: control.maxLength };
      }
    }
    for (const group of form.querySelectorAll('[data-applies]')) {
      fields[group.dataset.applies] = { flag: true };
    }
    shapes[form.dataset.tab] = fields;
  }
  return shapes;
}

// A copy of `value` if it is a request of one of the tabs, else null.
function readLine(value, shapes) {
  if (value === null || typeof value !== 'object' || Array.isArray(value) || typeof value.tab !== 'string' ||
      !Object.hasOwn(shapes, value.tab)) {
    return null;
  }
  const fields = shapes[value.tab];
  if (Object.keys(value).length !== Object.keys(fields).length + 1) {
    return null;
  }
  const line = { tab: value.tab };
  for (const [key, shape] of Object.entries(fields)) {
    const item = Object.hasOwn(value, key) ? value[key] : undefined;
    const fits = shape.flag ? typeof item === 'boolean'
      : shape.values ? typeof item === 'string' && shape.values.includes(item)
        : typeof item === 'string' && item.length <= shape.digits && /^\d+$/.test(item);
    if (!fits) {
      return null;
    }
    line[key] = item;
  }
  return line;
}

// An order's text, stored or from a share link: {"Lines": [...], "Form"?:
// request}; null for anything else, whole: a part of an order is not the
// customer's order.
function readOrderText(text) {
  if (typeof text !== 'string' || text.length > ORDER_TEXT_MAX_CHARS) {
    return null;
  }
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || !Array.isArray(value.Lines) ||
      value.Lines.length > BASKET_MAX_LINES) {
    return null;
  }
  const shapes = requestShapes();
  const lines = value.Lines.map((line) => readLine(line, shapes));
  const form = value.Form === undefined ? null : readLine(value.Form, shapes);
  if (lines.includes(null) || (value.Form !== undefined && form === null)) {
    return null;
  }
  return { lines, form };
}

// --- Kept across a reload: local storage ---

const storage = { failed: false };

function storeBasket() {
  basket.numberPart = null;
  try {
    if (basket.lines.length === 0) {
      localStorage.removeItem(BASKET_KEY);
    } else {
      localStorage.setItem(BASKET_KEY, JSON.stringify({ Lines: basket.lines }));
    }
  } catch (failure) {
    // Storage turned off, full, or a private window's: the order still
    // works, but the customer must know that a reload loses it.
    console.warn(failure);
    if (!storage.failed) {
      storage.failed = true;
      view.status.textContent = 'Браузер не даёт сохранить заказ: после перезагрузки страницы его не будет. ' +
        'Чтобы не потерять его, сохраните ссылку на заказ.';
    }
  }
}

function storedOrder() {
  try {
    return readOrderText(localStorage.getItem(BASKET_KEY));
  } catch {
    return null;
  }
}

// --- Carried in a link: the address's fragment ---

function base64UrlOf(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const byte of bytes) {
    binary += String.fromCharCode(byte);
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function textOfBase64Url(data) {
  if (data.length > ORDER_TEXT_MAX_CHARS * 2 || !/^[A-Za-z0-9_-]*$/.test(data)) {
    return null;
  }
  try {
    const binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  } catch {
    return null;
  }
}

const pageAddress = () => location.href.split('#')[0];

function shareAddress() {
  const form = shownForm();
  const data = { Lines: basket.lines, ...(form === null ? {} : { Form: readRequest(form) }) };
  return `${pageAddress()}${LINK_PREFIX}${base64UrlOf(JSON.stringify(data))}`;
}

// The order of the address's fragment, once: the fragment goes from the
// address, so that a reload shows the order as the customer has changed it
// since. Undefined when there is none, null when it cannot be read.
function takeLinkedOrder() {
  if (!location.hash.startsWith(LINK_PREFIX)) {
    return undefined;
  }
  const text = textOfBase64Url(location.hash.slice(LINK_PREFIX.length));
  history.replaceState(history.state, '', pageAddress());
  return text === null ? null : readOrderText(text);
}

// Puts a request's values into its tab and shows it. The values are known
// to be the form's own (readLine); a choice that the tab's rules disable
// stays as the rules have it.
function applyForm(request) {
  tabControl.select(request.tab);
  const form = shownForm();
  for (const key of form.dataset.fields.split(' ')) {
    const value = request[key];
    const radio = form.querySelector(`input[type="radio"][name="${key}"][value="${CSS.escape(String(value))}"]`);
    const control = form.elements[key];
    if (radio !== null) {
      if (!radio.disabled && !radio.checked) {
        radio.checked = true;
        radio.dispatchEvent(new Event('change', { bubbles: true }));
      }
    } else if (control.type === 'checkbox') {
      if (control.checked !== value) {
        control.checked = value;
        control.dispatchEvent(new Event('change', { bubbles: true }));
      }
    } else if (control.type === 'text') {
      control.value = value;
    }
  }
  followForm(form);
}

// Opening a share link: its order takes the place of this browser's (which
// the customer can have back), and its form is shown.
function openLinkedOrder(linked) {
  if (linked === undefined) {
    return;
  }
  if (linked === null) {
    view.status.textContent = 'Ссылка на заказ повреждена или обрезана: заказ из неё не открыт.';
    return;
  }
  const before = basket.lines;
  basket.lines = linked.lines;
  basket.summaries = [];
  if (linked.form !== null) {
    applyForm(linked.form);
  }
  buildBasket();
  storeBasket();
  if (before.length > 0 && JSON.stringify(before) !== JSON.stringify(linked.lines)) {
    const back = document.createElement('button');
    back.type = 'button';
    back.className = 'copy';
    back.textContent = 'Вернуть прежний заказ';
    back.addEventListener('click', () => {
      basket.lines = before;
      basket.summaries = [];
      buildBasket();
      storeBasket();
      view.status.textContent = 'Прежний заказ возвращён.';
      view.caption.focus();
    });
    view.status.replaceChildren(`Открыт заказ по ссылке; прежний заказ этого браузера (позиций: ${before.length}) ` +
      'заменён им. ', back);
  }
}

// --- Shown and priced ---

function visuallyHidden(text) {
  const span = document.createElement('span');
  span.className = 'visually-hidden';
  span.textContent = text;
  return span;
}

function figure(id, label) {
  const item = document.createElement('div');
  item.className = 'figure';
  const term = document.createElement('dt');
  term.id = `${id}Label`;
  term.textContent = label;
  const value = document.createElement('dd');
  const output = document.createElement('output');
  output.id = id;
  output.setAttribute('aria-labelledby', term.id);
  output.setAttribute('aria-live', 'off');
  value.append(output);
  item.append(term, value);
  return item;
}

// One line's row: its summary, its quantity (edited in place, priced at
// once), its figures and its removal.
function basketRow(index) {
  const n = index + 1;
  const row = document.createElement('li');
  row.className = 'basket-line';
  const summary = document.createElement('p');
  summary.className = 'line-summary';
  summary.id = `BasketSummary${n}`;

  const edit = document.createElement('div');
  edit.className = 'edit';
  const label = document.createElement('label');
  label.htmlFor = `BasketQuantity${n}`;
  label.append('количество', visuallyHidden(`, позиция ${n}`));
  const field = document.createElement('input');
  const tabField = document.querySelector(`form[data-tab="${basket.lines[index].tab}"]`).elements.QuantityText;
  Object.assign(field, { type: 'text', id: `BasketQuantity${n}`, value: basket.lines[index].QuantityText,
    maxLength: tabField.maxLength, inputMode: 'numeric', autocomplete: 'off', spellcheck: false });
  field.setAttribute('aria-describedby', `BasketQuantity${n}Error`);
  const error = document.createElement('p');
  error.className = 'field-error';
  error.id = `BasketQuantity${n}Error`;
  error.hidden = true;
  edit.append(label, field, error);
  const requantify = (event) => {
    if (event.isComposing) {
      return;
    }
    filterField(ready.engine, field);
    basket.lines[index] = { ...basket.lines[index], QuantityText: field.value };
    priceBasket({ live: true });
    storeBasket();
  };
  field.addEventListener('input', requantify);
  field.addEventListener('compositionend', requantify);

  const figures = document.createElement('dl');
  figures.className = 'figures line-numbers';
  figures.append(figure(`BasketUnit${n}`, 'цена за шт. (руб)'), figure(`BasketLineTotal${n}`, 'сумма (руб)'),
    figure(`BasketLineWeight${n}`, 'вес (кг)'));

  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'remove';
  remove.append('Убрать', visuallyHidden(` позицию ${n}`));
  remove.addEventListener('click', () => removeLine(index));
  row.append(summary, edit, figures, remove);
  return row;
}

function buildBasket() {
  view.list.replaceChildren(...basket.lines.map((line, index) => basketRow(index)));
  priceBasket();
}

function removeLine(index) {
  basket.lines.splice(index, 1);
  basket.summaries.splice(index, 1);
  buildBasket();
  storeBasket();
  // The focus stays in the order: on the line that took its place, else
  // the one before, else the order's heading.
  const rows = view.list.querySelectorAll('.remove');
  (rows[Math.min(index, rows.length - 1)] ?? view.caption).focus();
  announceBasket();
}

// The offer of the lines; where one is refused, it is marked with its
// message, and the others are priced without it (the order as a whole has
// no total until it is mended).
function priceBasket({ live = false } = {}) {
  const engine = ready.engine;
  const rows = [...view.list.children];
  view.empty.hidden = basket.lines.length > 0;
  view.message.replaceChildren();
  basket.offer = null;
  const refused = new Map();
  let priced = null;
  for (;;) {
    const open = basket.lines.map((line, i) => i).filter((i) => !refused.has(i));
    if (open.length === 0) {
      break;
    }
    const outcome = engine.offer({ Lines: open.map((i) => basket.lines[i]) });
    if (outcome.offer !== undefined) {
      priced = { open, offer: outcome.offer };
      break;
    }
    const at = open[outcome.line - 1];
    if (at === undefined) {
      view.message.replaceChildren(Object.assign(document.createElement('p'), { textContent: outcome.error }));
      break;
    }
    // The line's own message, as its tab shows it: the offer's names the
    // line by its place among those priced, which need not be the order's.
    const own = engine.quote(basket.lines[at], DECIMAL_SEPARATOR);
    refused.set(at, typeof own.ValidationMessage === 'string' ? own.ValidationMessage : outcome.error);
  }
  const lines = new Map(priced === null ? [] : priced.open.map((i, k) => [i, priced.offer.Lines[k]]));
  for (const [i, row] of rows.entries()) {
    const line = lines.get(i);
    const n = i + 1;
    const field = byId(`BasketQuantity${n}`);
    const error = byId(`BasketQuantity${n}Error`);
    if (line !== undefined) {
      basket.summaries[i] = line.SummaryLine;
    }
    byId(`BasketSummary${n}`).textContent = basket.summaries[i] ?? '';
    byId(`BasketUnit${n}`).textContent = line === undefined ? '' : line.BatchPriceText;
    byId(`BasketLineTotal${n}`).textContent = line === undefined ? '' : roubles(line.LineTotal);
    byId(`BasketLineWeight${n}`).textContent = line === undefined ? '' : kilograms(line.LineWeight);
    row.classList.toggle('refused', refused.has(i));
    if (refused.has(i)) {
      error.textContent = asLines(refused.get(i)).split('\n').filter((text) => text !== '').join('\n');
      error.hidden = false;
      field.setAttribute('aria-invalid', 'true');
    } else {
      error.textContent = '';
      error.hidden = true;
      field.removeAttribute('aria-invalid');
    }
  }
  const whole = priced !== null && refused.size === 0 && view.message.childElementCount === 0;
  basket.offer = whole ? priced.offer : null;
  view.totals.hidden = !whole;
  view.total.textContent = whole ? roubles(basket.offer.Total) : '';
  view.weight.textContent = whole ? kilograms(basket.offer.TotalWeight) : '';
  view.vat.textContent = whole ? basket.offer.VatText : '';
  if (refused.size > 0) {
    const first = [...refused.keys()].sort((a, b) => a - b)[0] + 1;
    view.message.replaceChildren(Object.assign(document.createElement('p'), {
      textContent: `Итог заказа не посчитан: исправьте позицию ${first}.` }));
  }
  view.document.disabled = !whole;
  view.send.disabled = !whole;
  view.share.disabled = basket.lines.length === 0;
  if (!whole) {
    closeOrderForm();
  }
  if (live) {
    announceBasket({ later: true });
  }
}

function announceBasket(options) {
  if (basket.offer !== null) {
    announce(`Итого по заказу: ${roubles(basket.offer.Total)} руб., ${kilograms(basket.offer.TotalWeight)} кг`, options);
  } else {
    announce(basket.lines.length === 0 ? 'Заказ пуст' : 'Итог заказа не посчитан', options);
  }
}

// --- The commercial offer: the module's document, opened from memory ---

function openOfferDocument() {
  const outcome = ready.engine.offerHtml({ Lines: basket.lines, Customer: readCustomer() }, orderOptions());
  if (typeof outcome.html !== 'string') {
    view.status.textContent = `Коммерческое предложение не составлено: ${outcome.error}`;
    return;
  }
  if (basket.documentUrl !== null) {
    URL.revokeObjectURL(basket.documentUrl);
  }
  basket.documentUrl = URL.createObjectURL(new Blob([outcome.html], { type: 'text/html;charset=utf-8' }));
  const opened = window.open(basket.documentUrl, '_blank');
  if (opened === null) {
    // A blocked pop-up: the customer opens it with a tap of their own.
    const link = Object.assign(document.createElement('a'), { href: basket.documentUrl, target: '_blank',
      rel: 'noopener', textContent: `Открыть коммерческое предложение №${outcome.number}` });
    view.status.replaceChildren('Браузер не дал открыть новую вкладку. ', link);
    return;
  }
  opened.opener = null;
  view.status.textContent = `Коммерческое предложение №${outcome.number} открыто в новой вкладке: ` +
    'его можно напечатать или сохранить как PDF.';
}

// --- The share link ---

async function shareOrder() {
  const address = shareAddress();
  view.shareBox.hidden = false;
  view.shareLink.value = address;
  view.shareLink.select();
  try {
    await navigator.clipboard.writeText(address);
    view.status.textContent = 'Ссылка на заказ скопирована: по ней этот заказ откроется в любом браузере.';
  } catch {
    view.status.textContent = 'Ссылка на заказ — в поле выше: скопируйте её. По ней этот заказ откроется в любом браузере.';
  }
}

// --- Sending: the customer's contacts, then a letter to the shop ---

const CUSTOMER_FIELDS = ['Name', 'Organisation', 'Phone', 'Email', 'Comment'];

function readCustomer() {
  const fields = view.orderForm.elements;
  return Object.fromEntries(CUSTOMER_FIELDS.map((key) => [key, fields[key].value.trim()]));
}

// Each field's message, in Russian, for what the shop cannot answer.
function customerErrors(customer) {
  const errors = {};
  if (customer.Name === '') {
    errors.Name = 'Укажите имя: так магазин обратится к вам.';
  }
  if (customer.Phone === '' && customer.Email === '') {
    errors.Phone = 'Укажите телефон или электронную почту: хотя бы одно из двух.';
  }
  const digits = customer.Phone.replace(/\D/g, '').length;
  if (customer.Phone !== '' && (!/^\+?[\d\s().-]+$/.test(customer.Phone) || digits < 10 || digits > 15)) {
    errors.Phone = 'Телефон записан неверно: нужен номер с кодом, 10–15 цифр, например +7 900 123-45-67.';
  }
  if (customer.Email !== '' && !/^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/.test(customer.Email)) {
    errors.Email = 'Адрес почты записан неверно: нужен адрес вида name@example.ru.';
  }
  return errors;
}

function showCustomerErrors(errors) {
  const fields = view.orderForm.elements;
  for (const key of CUSTOMER_FIELDS) {
    const field = fields[key];
    const error = byId(field.getAttribute('aria-describedby'));
    error.textContent = errors[key] ?? '';
    error.hidden = errors[key] === undefined;
    if (errors[key] === undefined) {
      field.removeAttribute('aria-invalid');
    } else {
      field.setAttribute('aria-invalid', 'true');
    }
  }
}

// "2027-01-04" as a Russian letter writes a date.
const russianDate = (iso) => iso.split('-').reverse().join('.');

// encodeURIComponent refuses a lone surrogate; the letter has U+FFFD there.
const wellFormed = (text) => text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');

// The reminder below the window's order (the one place of its text): its
// letter's body after the summary, which an empty summary leaves alone.
function orderReminder(engine) {
  const address = engine.orderAddress('');
  return address.slice(address.indexOf('&body=') + '&body='.length).replace(/^(%0d)+/i, '');
}

// The letter of the order to the shop's mailbox, within MAILTO_MAX_CHARS:
// where the whole would be longer, the last lines give way (the letter says
// how many, and that the commercial offer holds them all), then the end of
// the comment. Returns the address and how many lines it carries.
function orderMail(offer, customer, reminder) {
  const mailbox = encodeURIComponent(offer.Shop.OrderMailbox).replace(/%40/g, '@');
  const subject = `Заказ №${offer.Number}`;
  const lineText = (line, i) => [`${i + 1}. ${line.SummaryLine}`,
    `Количество: ${line.Quantity} шт.; цена за штуку: ${line.BatchPriceText} руб.; ` +
    `сумма: ${roubles(line.LineTotal)} руб.; вес: ${kilograms(line.LineWeight)} кг`];
  const compose = (shown, comment) => {
    const lines = offer.Lines.slice(0, shown).flatMap(lineText);
    if (shown < offer.Lines.length) {
      lines.push(`… и ещё позиций: ${offer.Lines.length - shown} — весь заказ в коммерческом предложении №${offer.Number}`);
    }
    const body = [
      `Заказ №${offer.Number} от ${russianDate(offer.Date)}`, '',
      ...lines, '',
      `Итого: ${roubles(offer.Total)} руб.; вес: ${kilograms(offer.TotalWeight)} кг`,
      offer.VatText,
      `Цены действительны до ${russianDate(offer.ValidUntil)}`, '',
      `Имя: ${customer.Name}`,
      ...(customer.Organisation === '' ? [] : [`Организация: ${customer.Organisation}`]),
      ...(customer.Phone === '' ? [] : [`Телефон: ${customer.Phone}`]),
      ...(customer.Email === '' ? [] : [`Электронная почта: ${customer.Email}`]),
      ...(comment === '' ? [] : [`Комментарий: ${comment}`]), '',
      reminder,
    ].join('\r\n').replace(/\r?\n/g, '\r\n');
    return `mailto:${mailbox}?subject=${encodeURIComponent(wellFormed(subject))}&body=${encodeURIComponent(wellFormed(body))}`;
  };
  let shown = offer.Lines.length;
  let address = compose(shown, customer.Comment);
  while (address.length > MAILTO_MAX_CHARS && shown > 0) {
    shown -= 1;
    address = compose(shown, customer.Comment);
  }
  let comment = customer.Comment;
  while (address.length > MAILTO_MAX_CHARS && comment !== '') {
    comment = comment.slice(0, Math.floor(comment.length * 0.8));
    address = compose(shown, comment === '' ? '' : `${comment}…`);
  }
  return { address, shown, commentCut: comment !== customer.Comment };
}

function openOrderForm() {
  view.orderForm.hidden = false;
  view.send.setAttribute('aria-expanded', 'true');
  view.orderForm.elements.Name.focus();
}

function closeOrderForm() {
  view.orderForm.hidden = true;
  view.send.setAttribute('aria-expanded', 'false');
}

function sendOrder() {
  const customer = readCustomer();
  const errors = customerErrors(customer);
  showCustomerErrors(errors);
  const wrong = CUSTOMER_FIELDS.find((key) => errors[key] !== undefined);
  if (wrong !== undefined) {
    view.orderForm.elements[wrong].focus();
    return;
  }
  const outcome = ready.engine.offer({ Lines: basket.lines, Customer: customer }, orderOptions());
  if (outcome.offer === undefined) {
    view.status.textContent = `Заказ не составлен: ${outcome.error}`;
    return;
  }
  if (ready.ordersUrl === null) {
    mailOrder(outcome.offer, customer);
    view.mail.click();
    return;
  }
  postOrder(customer).catch((failure) => {
    console.error(failure);
    offerLetter(customer, 'Заказ не отправлен: на странице произошла ошибка.');
  });
}

// The letter of the order, ready in view.mail; the page says what it holds
// and what to do with it.
function mailOrder(offer, customer) {
  const mail = orderMail(offer, customer, orderReminder(ready.engine));
  view.mail.href = mail.address;
  view.mail.hidden = false;
  view.mail.textContent = 'Открыть письмо ещё раз';
  const cut = mail.shown < offer.Lines.length
    ? ` Письмо целиком было бы слишком длинным для почтовой программы, поэтому в нём позиций: ${mail.shown} ` +
      `из ${offer.Lines.length}. Откройте «Коммерческое предложение», сохраните его как PDF и приложите к письму.`
    : mail.commentCut ? ' Комментарий в письме сокращён: почтовая программа не примет такое длинное письмо; ' +
      'допишите его в самом письме.' : '';
  view.status.textContent = `Открывается письмо с заказом №${offer.Number} на адрес ${offer.Shop.OrderMailbox}: ` +
    `проверьте его и отправьте. Если почтовая программа не открылась, напишите на этот адрес и укажите номер заказа.${cut}`;
}

// --- Sending to the shop's service: settings.json's OrdersUrl ---
// The service prices the order itself and keeps it before it answers 202
// with its number and its offer; the page then shows that number and that
// offer's document, and the order leaves the basket. Whatever else comes
// back keeps the basket: the customer mends a field, tries later, or sends
// the letter instead.

// The answer's JSON object, or null for none (not JSON, too long).
async function readAnswer(response) {
  const bytes = await readBounded(response, ORDER_ANSWER_MAX_BYTES);
  if (bytes === null) {
    return null;
  }
  try {
    const value = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// { status, answer } or { failed: 'network' | 'timeout' }, never later than
// ORDER_POST_TIMEOUT_MS, answer read and all.
async function postWithin(body) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ORDER_POST_TIMEOUT_MS);
  try {
    const response = await fetch(ready.ordersUrl, {
      method: 'POST', body, signal: controller.signal, credentials: 'omit', cache: 'no-store',
      headers: { 'Content-Type': 'application/json' },
    });
    return { status: response.status, answer: await readAnswer(response) };
  } catch (failure) {
    console.warn(failure);
    return { failed: controller.signal.aborted ? 'timeout' : 'network' };
  } finally {
    clearTimeout(timer);
  }
}

const sendButton = () => byId('OpenOrderMail');

async function postOrder(customer) {
  const lines = basket.lines.map((line) => ({ ...line }));
  const honeypot = view.orderForm.elements[HONEYPOT_FIELD]?.value ?? '';
  const body = JSON.stringify({ Lines: lines, Customer: customer, [HONEYPOT_FIELD]: honeypot });
  view.mail.hidden = true;
  sendButton().disabled = true;
  view.orderForm.setAttribute('aria-busy', 'true');
  view.status.textContent = 'Заказ отправляется в магазин…';
  let outcome;
  try {
    outcome = await postWithin(body);
  } finally {
    sendButton().disabled = false;
    view.orderForm.removeAttribute('aria-busy');
  }
  const phone = ready.engine.settings().ConsultPhone;
  if (outcome.failed !== undefined) {
    offerLetter(customer, outcome.failed === 'timeout'
      ? `Заказ не отправлен: сервер магазина не ответил за ${ORDER_POST_TIMEOUT_MS / 1000} секунд.`
      : 'Заказ не отправлен: нет связи с сервером магазина.');
    return;
  }
  const { status, answer } = outcome;
  const said = typeof answer?.error === 'string' && answer.error !== '' ? answer.error : null;
  if (status === 202) {
    accepted(answer, JSON.stringify(lines));
  } else if (status === 429) {
    view.status.replaceChildren('Заказ не отправлен: с этого адреса только что отправлено много заказов. ' +
      'Попробуйте ещё раз через несколько минут или позвоните в магазин: ', telephone(phone), '. ' +
      'Заказ остаётся на странице.');
  } else if (status === 422 && said !== null && refusedAtField(answer, said)) {
    view.status.textContent = 'Заказ не отправлен: исправьте отмеченное поле.';
  } else if (status >= 400 && status < 500) {
    offerLetter(customer, `Заказ не принят: ${said ?? `ошибка ${status}`}.`.replace(/\.\.$/, '.'));
  } else {
    offerLetter(customer, `Заказ не отправлен: сервер магазина не смог его принять (ошибка ${status}).`);
  }
}

function telephone(phone) {
  return Object.assign(document.createElement('a'), { href: `tel:${phone.replace(/[^+\d]/g, '')}`,
    textContent: phone });
}

// A 422 about one of the customer's fields ("Field": "Phone" or
// "Customer.Phone"): its message at that field, the focus there. False when
// it names none of them.
function refusedAtField(answer, message) {
  const named = typeof answer.Field === 'string' ? answer.Field.replace(/^Customer\./, '') : '';
  if (!CUSTOMER_FIELDS.includes(named)) {
    return false;
  }
  showCustomerErrors({ [named]: message });
  view.orderForm.elements[named].focus();
  return true;
}

// The order stays in the basket, and the letter of before is offered in
// its place.
function offerLetter(customer, why) {
  const outcome = ready.engine.offer({ Lines: basket.lines, Customer: customer }, orderOptions());
  if (outcome.offer === undefined) {
    view.status.textContent = `${why} Заказ остаётся на странице.`;
    return;
  }
  mailOrder(outcome.offer, customer);
  view.mail.textContent = 'Отправить письмом';
  view.status.textContent = `${why} Заказ остаётся на странице: попробуйте отправить его ещё раз позже ` +
    `или отправьте письмом на адрес ${outcome.offer.Shop.OrderMailbox}.`;
}

// The service has the order: its number, its document, and the basket
// emptied (unless the customer changed it while it was being sent: that
// is another order now).
function accepted(answer, sentLines) {
  const number = typeof answer?.Number === 'string' && answer.Number !== '' ? answer.Number : null;
  const made = answer?.Offer !== null && typeof answer?.Offer === 'object'
    ? ready.engine.offerDocument(answer.Offer) : { error: 'no offer' };
  if (JSON.stringify(basket.lines) === sentLines) {
    basket.lines = [];
    basket.summaries = [];
    buildBasket();
    storeBasket();
  }
  closeOrderForm();
  view.mail.hidden = true;
  const said = number === null ? 'Заказ принят.' : `Заказ №${number} принят.`;
  const parts = [`${said} Магазин свяжется с вами по указанным контактам.`];
  if (typeof made.html === 'string') {
    if (basket.documentUrl !== null) {
      URL.revokeObjectURL(basket.documentUrl);
    }
    basket.documentUrl = URL.createObjectURL(new Blob([made.html], { type: 'text/html;charset=utf-8' }));
    parts.push(' ', Object.assign(document.createElement('a'), { href: basket.documentUrl, target: '_blank',
      rel: 'noopener', id: 'SentOffer',
      textContent: number === null ? 'Коммерческое предложение' : `Коммерческое предложение №${number}` }));
  } else {
    console.warn(`the accepted order's document: ${made.error}`);
  }
  view.status.replaceChildren(...parts);
  view.caption.focus();
}

function setUpBasket() {
  addToBasket.addEventListener('click', () => {
    if (last.request === null) {
      return;
    }
    if (basket.lines.length >= BASKET_MAX_LINES) {
      view.status.textContent = `В заказе с этой страницы может быть не больше ${BASKET_MAX_LINES} позиций: ` +
        'остальное закажите по почте или телефону магазина.';
      return;
    }
    basket.lines.push({ ...last.request });
    buildBasket();
    storeBasket();
    added.textContent = `Добавлено в заказ (позиций: ${basket.lines.length}).`;
    announceBasket();
  });
  view.document.addEventListener('click', openOfferDocument);
  view.share.addEventListener('click', shareOrder);
  view.send.addEventListener('click', () => {
    if (view.orderForm.hidden) {
      openOrderForm();
    } else {
      closeOrderForm();
    }
  });
  view.orderForm.addEventListener('submit', (event) => {
    event.preventDefault();
    sendOrder();
  });
  // A mended field loses its mark; the rest are checked again on sending.
  view.orderForm.addEventListener('input', (event) => {
    if (event.target.hasAttribute('aria-invalid')) {
      event.target.removeAttribute('aria-invalid');
      byId(event.target.getAttribute('aria-describedby')).hidden = true;
    }
  });
  // The same order in another tab of this browser.
  window.addEventListener('storage', (event) => {
    if (event.key === BASKET_KEY) {
      basket.lines = storedOrder()?.lines ?? [];
      basket.summaries = [];
      buildBasket();
    }
  });
  // A share link opened in this very tab changes only the fragment.
  window.addEventListener('hashchange', () => openLinkedOrder(takeLinkedOrder()));
}

// The order at start: a share link's, else the stored one.
function startBasket() {
  setUpBasket();
  byId('Basket').hidden = false;
  const linked = takeLinkedOrder();
  basket.lines = storedOrder()?.lines ?? [];
  buildBasket();
  openLinkedOrder(linked);
}

// --- The shop's settings --------------------------------------------------------------
// settings.json in the widget's folder (beside this file, and the page
// unless the widget is embedded in another), as framecalc-quote --settings
// prints it.
// Without one (404) the widget quotes with the settings it was built with;
// one that cannot be read or is refused stops the widget: a price from a
// half-read list would be a wrong price.

// Its bytes, read as they come and refused past maxBytes, whatever
// Content-Length said (or did not).
async function readBounded(response, maxBytes = SETTINGS_MAX_BYTES) {
  const declared = Number(response.headers.get('Content-Length'));
  if (declared > maxBytes) {
    return null;
  }
  if (response.body === null) {
    return new Uint8Array(0);
  }
  const reader = response.body.getReader();
  const pieces = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    size += value.length;
    if (size > maxBytes) {
      reader.cancel().catch(() => {});
      return null;
    }
    pieces.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// { text }, { missing } or { fault, stalled? }; never later than the bound.
async function fetchSettings() {
  const controller = new AbortController();
  const { signal } = controller;
  const timer = setTimeout(() => controller.abort(), LOAD_BOUND_MS);
  try {
    return await fetchSettingsWithin(signal);
  } finally {
    clearTimeout(timer);
  }
}


async function fetchSettingsWithin(signal) {
  let response;
  const stalled = () => ({ fault: `settings.json: no answer within ${LOAD_BOUND_MS / 1000} s`, stalled: true });
  try {
    response = await fetch(new URL('settings.json', import.meta.url), { cache: 'no-cache', signal });
  } catch (failure) {
    return signal.aborted ? stalled() : { fault: `settings.json: ${failure.message}` };
  }
  if (response.status === 404) {
    return { missing: true };
  }
  if (!response.ok) {
    return { fault: `settings.json: HTTP ${response.status}` };
  }
  let bytes;
  try {
    bytes = await readBounded(response);
  } catch (failure) {
    return signal.aborted ? stalled() : { fault: `settings.json: ${failure.message}` };
  }
  if (bytes === null) {
    return { fault: `settings.json: larger than ${SETTINGS_MAX_BYTES} bytes` };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
  } catch (failure) {
    return { fault: `settings.json: ${failure.message}` };
  }
}

// Null once the settings are in effect, else the fault.
function useSettings(engine, settings) {
  if (settings.fault !== undefined) {
    return settings.fault;
  }
  return settings.missing ? null : engine.useSettings(settings.text, 'settings.json');
}

// Where orders are posted: settings.json's OrdersUrl, relative to it, when
// it is an http(s) address; else none (the letter).
function ordersUrl(settings) {
  let read;
  try {
    read = settings.text === undefined ? null : JSON.parse(settings.text);
  } catch {
    return null;
  }
  if (typeof read?.OrdersUrl !== 'string' || read.OrdersUrl === '') {
    return null;
  }
  try {
    const url = new URL(read.OrdersUrl, new URL('settings.json', import.meta.url));
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

// The phone and mailbox to show in a failure: settings.json's where it
// could be read as JSON, else the build's, which the page carries.
function shopContacts(settings) {
  const contacts = notLoaded.querySelector('.contacts').cloneNode(true);
  let read = null;
  try {
    read = settings?.text === undefined ? null : JSON.parse(settings.text);
  } catch {
    // the page's own
  }
  if (read !== null && typeof read === 'object' && typeof read.ConsultPhone === 'string' &&
      typeof read.OrderMailbox === 'string') {
    const [phone, mailbox] = ['ConsultPhone', 'OrderMailbox'].map((key) =>
      contacts.querySelector(`[data-contact="${key}"]`));
    phone.textContent = read.ConsultPhone;
    phone.href = `tel:${read.ConsultPhone.replace(/[^+\d]/g, '')}`;
    mailbox.textContent = read.OrderMailbox;
    mailbox.href = `mailto:${read.OrderMailbox}`;
    contacts.querySelector('.placeholder-note').hidden = read.DemonstrationBuild !== true;
  }
  return contacts;
}

// --- Start-up ------------------------------------------------------------------------

// The customer's message in Russian with the shop's contacts, and the
// technical fault for the shop, folded away.
function faultDetails(fault) {
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = 'Подробности для магазина';
  const detail = document.createElement('p');
  detail.textContent = fault;
  details.append(summary, detail);
  return details;
}

function stop(text, settings, fault) {
  const extra = [shopContacts(settings)];
  if (fault !== undefined) {
    extra.push(faultDetails(fault));
  }
  showMessage(text, ...extra);
  pending.form = null;
  for (const status of document.querySelectorAll('.calc-status')) {
    status.textContent = '';
  }
  for (const button of document.querySelectorAll('.calc')) {
    button.disabled = true;
  }
  widget.dataset.engine = 'failed';
  widget.removeAttribute('aria-busy');
}

const NO_PRICES = 'Цены сейчас не показываются.';

// The settings if they are in by then, else null (the page's contacts):
// a failure is told at once, not after a stalled settings.json.
const settingsIfIn = (settings) => Promise.race([settings,
  new Promise((resolve) => { setTimeout(() => resolve(null), 1000); })]);

// A module (`offers`: the one that also makes offers), or a rejection once
// the bound has passed.
function loadModule({ offers }) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`no module within ${LOAD_BOUND_MS / 1000} s`)), LOAD_BOUND_MS);
  });
  const load = import('./engine.mjs').then(({ loadEngine }) => loadEngine({ offers }));
  return Promise.race([load, late]).finally(() => clearTimeout(timer));
}

// The order: its module is fetched once the first price is shown, so that
// none of its bytes stand on the way there; until it is in, the page
// quotes and "В заказ" waits. Without it the page keeps quoting, and the
// order says why it cannot be put together, with the shop's contacts.
async function startOrders(settings) {
  let engine;
  try {
    engine = await loadModule({ offers: true });
  } catch (failure) {
    console.error(failure);
    showOrdersUnavailable(settings, String(failure?.message ?? failure));
    return;
  }
  // The same settings the quotes took: accepted there, accepted here.
  const fault = useSettings(engine, settings);
  if (fault !== null) {
    showOrdersUnavailable(settings, fault);
    return;
  }
  ready.engine = engine;
  startBasket();
  showOrder(engine);
  widget.dataset.engine = 'ready';
  // The line's total and weight of the answer shown, now that they can be.
  if (last.request !== null) {
    followForm(shownForm());
  }
}

function showOrdersUnavailable(settings, fault) {
  byId('Basket').hidden = false;
  const text = document.createElement('p');
  text.textContent = 'Заказ на этой странице сейчас не собирается: не загрузилась его часть калькулятора. ' +
    'Цены считаются; закажите по телефону или почте магазина или обновите страницу позже.';
  byId('BasketMessage').replaceChildren(text, shopContacts(settings), faultDetails(fault));
  byId('BasketEmpty').hidden = true;
  widget.dataset.engine = 'ready';
}

async function start() {
  // The page has given up on widget.js (it failed, or came too late) and
  // says so.
  if (widget.dataset.engine === 'failed') {
    return;
  }
  // Past the bound the page may already show that the calculator did not
  // load; so it stays, now in full.
  if (!(LOAD_BOUND_MS > 0) || performance.now() >= LOAD_BOUND_MS) {
    stop(NOT_LOADED, null, LOAD_BOUND_MS > 0 ? `widget.js: started after ${LOAD_BOUND_MS / 1000} s`
      : 'widget.css: no --load-bound');
    return;
  }
  // Fetched while the engine loads.
  const settings = fetchSettings();
  setUpTabs();
  setUpRules();
  setUpForms();
  // From here on widget.js bounds what it loads, and tells its failures.
  message.replaceChildren();
  widget.dataset.started = '';
  // Lockdown Mode on an iPhone, and some managed browsers, turn it off.
  if (typeof WebAssembly !== 'object' || WebAssembly === null) {
    stop(`Этот браузер не может запустить калькулятор: в нём выключен WebAssembly. ${NO_PRICES}`,
      await settingsIfIn(settings));
    return;
  }
  // Imported here rather than at the top, so that the tabs work and the
  // customer is told when the engine cannot be loaded.
  let engine;
  try {
    engine = await loadModule({ offers: false });
  } catch (failure) {
    stop(NOT_LOADED, await settingsIfIn(settings), String(failure?.message ?? failure));
    console.error(failure);
    return;
  }
  const read = await settings;
  const fault = useSettings(engine, read);
  ready.ordersUrl = fault === null ? ordersUrl(read) : null;
  if (fault !== null) {
    stop(read.stalled
      ? `Калькулятор не загрузился: настройки магазина не пришли за ${LOAD_BOUND_MS / 1000} секунд. ` +
        `Обновите страницу позже. ${NO_PRICES}`
      : `Калькулятор не работает: настройки магазина не приняты. ${NO_PRICES}`, read, fault);
    return;
  }
  // Placeholder contacts must not pass for the shop's own.
  byId('Demonstration').hidden = !engine.demonstrationBuild;
  setUpNumberFields(engine);
  setUpCopy();
  ready.engine = engine;
  if (ready.ordersUrl !== null) {
    sendButton().textContent = 'Отправить в магазин';
  }
  showOrder(engine);
  for (const status of document.querySelectorAll('.calc-status')) {
    status.textContent = '';
  }
  // Prices from here on; the order follows.
  widget.dataset.engine = 'quoting';
  widget.removeAttribute('aria-busy');
  if (pending.form !== null) {
    calculate(pending.form);
    pending.form = null;
  } else {
    followForm(shownForm());
  }
  await startOrders(read);
}

// Whatever else ends the start leaves the message of a calculator that did
// not load, not a page that loads for ever.
start().catch((failure) => {
  console.error(failure);
  if (widget.dataset.engine === undefined) {
    stop(NOT_LOADED, null, String(failure?.message ?? failure));
  }
});
