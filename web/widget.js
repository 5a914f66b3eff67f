// The price widget: the calculator's three tabs on a web page. Each
// "Рассчитать" reads its tab into the same request the desktop window
// builds, and the engine compiled to WebAssembly answers it, so the page
// gives exactly the calculator's prices, weight and answer text. The shop's
// contacts and prices come from settings.json in the widget's folder.
// Weights are written for Russian readers.
const DECIMAL_SEPARATOR = ',';

const byId = (id) => document.getElementById(id);

const widget = byId('Form1');
const message = byId('Message');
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

// The last answer's texts as the engine gave them: what the order and the
// copy carry.
const last = { summary: '', description: null };

// --- Tabs -------------------------------------------------------------------
// The tab pattern with automatic activation: arrows, Home and End move the
// selection, and only the selected tab is in the tab sequence. Switching tabs
// keeps every tab's inputs and the answer.

function setUpTabs() {
  const tabs = [...document.querySelectorAll('[role="tab"]')];
  const select = (chosen, focus) => {
    for (const tab of tabs) {
      const on = tab === chosen;
      tab.setAttribute('aria-selected', String(on));
      tab.tabIndex = on ? 0 : -1;
      byId(tab.getAttribute('aria-controls')).hidden = !on;
    }
    if (focus) {
      chosen.focus();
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
// message again.
function showMessage(text) {
  const lines = asLines(text).replace(/\n+$/, '');
  const paragraph = document.createElement('p');
  paragraph.style.margin = '0';
  paragraph.textContent = lines;
  message.replaceChildren(paragraph);
  message.scrollIntoView({ block: 'nearest' });
}

// A refused input changes nothing else: the answer keeps the last good
// calculation, whichever tab it came from.
function showOutcome(outcome) {
  if (typeof outcome.ValidationMessage === 'string') {
    showMessage(outcome.ValidationMessage);
    return;
  }
  if (typeof outcome.error === 'string') {
    showMessage(outcome.error);
    return;
  }
  message.replaceChildren();
  copied.textContent = '';
  last.summary = outcome.SummaryLine;
  last.description = outcome.DescriptionText;
  answer.unitPrice.textContent = outcome.UnitPriceText;
  answer.batchPrice.textContent = outcome.BatchPriceText;
  answer.weight.textContent = outcome.WeightText;
  answer.summary.textContent = outcome.SummaryLine;
  answer.description.textContent = asLines(outcome.DescriptionText);
  byId('Results').scrollIntoView({ block: 'nearest' });
}

function setUpCalculation(engine) {
  for (const form of document.querySelectorAll('form[data-tab]')) {
    // The button, or Enter in a field.
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      showOutcome(engine.quote(readRequest(form), DECIMAL_SEPARATOR));
      showOrder(engine);
    });
  }
}

// --- "ЗАКАЗАТЬ" and the copy -------------------------------------------------------
// The order is the window's: the same mailto address for the last answer's
// summary (an empty one before any answer), to the shop in effect. The copy
// puts the last answer's text on the clipboard as the window's memo holds
// it, lines ending in CR LF.

function showOrder(engine) {
  order.setAttribute('href', engine.orderAddress(last.summary));
  copy.disabled = last.description === null;
}

function setUpCopy() {
  copy.addEventListener('click', async () => {
    copied.textContent = '';
    try {
      await navigator.clipboard.writeText(last.description);
    } catch (failure) {
      showMessage('Не удалось скопировать описание.');
      console.warn(failure);
      return;
    }
    copied.textContent = 'Описание скопировано.';
  });
}

// --- The shop's settings --------------------------------------------------------------
// settings.json in the widget's folder (beside this file, and the page
// unless the widget is embedded in another), as framecalc-quote --settings
// prints it.
// Without one (404) the widget quotes with the settings it was built with;
// one that cannot be read or is refused stops the widget: a price from a
// half-read list would be a wrong price.

async function fetchSettings() {
  let response;
  try {
    response = await fetch(new URL('settings.json', import.meta.url), { cache: 'no-cache' });
  } catch (failure) {
    return { fault: `settings.json: ${failure.message}` };
  }
  if (response.status === 404) {
    return { missing: true };
  }
  if (!response.ok) {
    return { fault: `settings.json: HTTP ${response.status}` };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(await response.arrayBuffer()) };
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

// --- Start-up ------------------------------------------------------------------------

function stop(text) {
  showMessage(text);
  widget.dataset.engine = 'failed';
  widget.removeAttribute('aria-busy');
}

async function start() {
  // Fetched while the engine loads.
  const settings = fetchSettings();
  setUpTabs();
  setUpRules();
  // Imported here rather than at the top, so that the tabs work and the
  // customer is told when the engine cannot be loaded.
  let engine;
  try {
    const { loadEngine } = await import('./engine.mjs');
    engine = await loadEngine();
  } catch (failure) {
    stop('Калькулятор не загрузился. Обновите страницу.');
    console.error(failure);
    return;
  }
  const fault = useSettings(engine, await settings);
  if (fault !== null) {
    stop(`Калькулятор не работает: настройки магазина не приняты (${fault}). Цены не показываются.`);
    return;
  }
  // Placeholder contacts must not pass for the shop's own.
  byId('Demonstration').hidden = !engine.settings().DemonstrationBuild;
  setUpNumberFields(engine);
  setUpCalculation(engine);
  setUpCopy();
  showOrder(engine);
  for (const button of document.querySelectorAll('.calc')) {
    button.disabled = false;
  }
  widget.dataset.engine = 'ready';
  widget.removeAttribute('aria-busy');
}

start();
