// The quote engine in JavaScript: the WebAssembly module behind a few
// plain functions, the same in the browser and in Node. The answers are
// exactly those of framecalc-quote --jsonl and of POST /quote, the offers
// those of framecalc-quote --offer and of POST /offer.
//
// Two modules carry the engine: framecalc-engine with the customer's offer,
// framecalc-quotes without it and without the settings' JSON writer, 30 %
// smaller, for a page whose first price should not wait for that code.
// Each is imported only when asked for, so a page never fetches the other.

const decoder16 = new TextDecoder('utf-16le');

// Writes `text` as UTF-8 into `heap` at `at`, where there is room for three
// bytes per unit; returns the bytes written. A lone surrogate becomes
// U+FFFD, as with TextEncoder. A plain loop: requests are short, and a
// call of the encoder costs more than it saves.
function encodeUtf8(text, heap, at) {
    const n = text.length;
    let out = at;
    for (let i = 0; i < n; ++i) {
        let unit = text.charCodeAt(i);
        if (unit < 0x80) {
            heap[out++] = unit;
        } else if (unit < 0x800) {
            heap[out++] = 0xC0 | (unit >> 6);
            heap[out++] = 0x80 | (unit & 0x3F);
        } else {
            if (unit >= 0xD800 && unit < 0xE000) {
                const next = i + 1 < n ? text.charCodeAt(i + 1) : 0;
                if (unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
                    const point = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    heap[out++] = 0xF0 | (point >> 18);
                    heap[out++] = 0x80 | ((point >> 12) & 0x3F);
                    heap[out++] = 0x80 | ((point >> 6) & 0x3F);
                    heap[out++] = 0x80 | (point & 0x3F);
                    ++i;
                    continue;
                }
                unit = 0xFFFD;
            }
            heap[out++] = 0xE0 | (unit >> 12);
            heap[out++] = 0x80 | ((unit >> 6) & 0x3F);
            heap[out++] = 0x80 | (unit & 0x3F);
        }
    }
    return out - at;
}

// A quote's texts, in the order of the JSON answer's keys.
// What a decimal separator must be, as the native program says it.
export const DECIMAL_SEPARATOR_RULE =
    'one punctuation mark or symbol (not a letter, digit, sign, dash, space, control, format or ' +
    'combining character)';

function separatorRefused() {
    return new RangeError(`the decimal separator must be ${DECIMAL_SEPARATOR_RULE}`);
}

const FIELDS = ['UnitPriceText', 'BatchPriceText', 'WeightText', 'SummaryLine', 'DescriptionText'];

// The day an offer is made on: options.today ("YYYY-MM-DD", a day of the
// calendar), else the browser's local day, as the shop's programs take
// their local day.
function offerDay(today) {
    if (today === undefined) {
        const now = new Date();
        return [now.getFullYear(), now.getMonth() + 1, now.getDate()];
    }
    const match = typeof today === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(today) : null;
    const day = match === null ? null : match.slice(1).map(Number);
    // A day that Date would roll over (02-30) is no day of the calendar.
    const check = day === null ? null : new Date(Date.UTC(day[0], day[1] - 1, day[2]));
    if (check === null || check.getUTCFullYear() !== day[0] || check.getUTCMonth() !== day[1] - 1 ||
        check.getUTCDate() !== day[2]) {
        throw new RangeError(`options.today must be a day as YYYY-MM-DD, not ${JSON.stringify(today)}`);
    }
    return day;
}

// Web Crypto: the browser's, Node's own where it has no global one (18).
// The random part of an offer's number as the caller gives it
// (options.random: two whole numbers below 2^32), so that documents of one
// order made one after another carry one number; none: a new one is drawn.
function offerRandom(random) {
    if (random === undefined) {
        return undefined;
    }
    const halves = Array.from(random ?? []);
    if (halves.length !== 2 || !halves.every((half) => Number.isInteger(half) && half >= 0 && half < 2 ** 32)) {
        throw new RangeError('options.random must be two whole numbers from 0 to 2^32 - 1');
    }
    return halves;
}

async function randomSource() {
    return globalThis.crypto ?? (await import('node:crypto')).webcrypto;
}

// The module of an engine with offers or without, instantiated. Its bytes
// are asked for together with its glue, not once the glue has come: on a
// phone's line that is a round trip sooner. Node has no fetch of file:
// addresses, so there they are read from beside this file.
async function instantiateModule(offers) {
    const name = offers ? 'framecalc-engine' : 'framecalc-quotes';
    const wasm = new URL(`./${name}.wasm`, import.meta.url);
    const isNode = typeof process === 'object' && process.versions?.node !== undefined &&
        typeof window === 'undefined';
    const bytes = isNode ? import('node:fs/promises').then(({ readFile }) => readFile(wasm))
        : fetch(wasm, { credentials: 'same-origin' });
    // Either failing fails the load.
    const [{ default: create }, source] = await Promise.all([import(`./${name}.mjs`), bytes]);
    if (isNode) {
        return create({ wasmBinary: source });
    }
    if (!source.ok) {
        throw new Error(`${wasm}: HTTP ${source.status}`);
    }
    let fail;
    const failed = new Promise((resolve, reject) => {
        fail = reject;
    });
    return Promise.race([failed, create({
        instantiateWasm(imports, receive) {
            compileStreaming(source, imports).then(({ instance, module }) => receive(instance, module), fail);
            return {};
        },
    })]);
}

// Compiles the module as its bytes arrive; from a server that sends it as
// another type than application/wasm (which streaming refuses), once they
// are all in.
function compileStreaming(response, imports) {
    // Exactly that type: Chromium refuses one with parameters as well.
    if ((response.headers.get('Content-Type') ?? '').trim().toLowerCase() === 'application/wasm') {
        return WebAssembly.instantiateStreaming(response, imports);
    }
    return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
}

// An offer (or the settings' JSON) asked of an engine loaded without them:
// the page's own fault.
function offersNotLoaded() {
    return new Error("the offers' module is not loaded: load the engine with offers: true");
}

export class Engine {
    #module;
    #engine;
    #crypto;
    #offers;

    // `crypto`: what gives an offer's number its random part (Web Crypto).
    constructor(module, crypto = globalThis.crypto) {
        this.#module = module;
        this.#engine = module._framecalc_engine_new();
        this.#crypto = crypto;
        // The module says which it is: only the full one makes offers.
        this.#offers = typeof module._framecalc_offer === 'function';
    }

    // Whether this engine makes offers (offer(), offerHtml(),
    // offerDocument()), or only quotes.
    get offers() {
        return this.#offers;
    }

    // Puts UTF-8 bytes into the engine's input buffer.
    #input(bytes) {
        const at = this.#module._framecalc_input(this.#engine, bytes.length);
        this.#module.HEAPU8.set(bytes, at);
    }

    // Puts texts into the input buffer one after another, encoded straight
    // into the module's memory; returns the byte length of each.
    #inputTexts(...texts) {
        // UTF-8 takes at most three bytes per UTF-16 unit.
        const room = texts.reduce((sum, text) => sum + text.length * 3, 0);
        const start = this.#module._framecalc_input(this.#engine, room);
        const heap = this.#module.HEAPU8;
        let at = start;
        const lengths = texts.map((text) => {
            const written = encodeUtf8(text, heap, at);
            at += written;
            return written;
        });
        this.#module._framecalc_input(this.#engine, at - start);
        return lengths;
    }

    // The output buffer's bytes, copied out.
    #outputBytes() {
        const at = this.#module._framecalc_output(this.#engine);
        const size = this.#module._framecalc_output_size(this.#engine);
        return this.#module.HEAPU8.slice(at, at + size);
    }

    // The output as a string. The module hands it over as UTF-16, which
    // becomes a string several times faster than UTF-8 with Cyrillic does.
    #output() {
        const at = this.#module._framecalc_output16(this.#engine);
        const size = this.#module._framecalc_output16_size(this.#engine);
        return decoder16.decode(new Uint8Array(this.#module.HEAPU8.buffer, at, size * 2));
    }

    // The answer line (JSON text, without a line break) to one request line,
    // and whether the line was malformed.
    answerLine(line, decimalSeparator = ',') {
        const [lineBytes] = this.#inputTexts(line, decimalSeparator);
        const status = this.#module._framecalc_answer(this.#engine, lineBytes);
        if (status === 2) {
            throw separatorRefused();
        }
        return { text: this.#output(), malformed: status === 1 };
    }

    // The answer object to a request object, as POST /quote gives it: the
    // five result texts, {ValidationMessage} or {error}. The module hands
    // the texts over as they are, rather than as JSON to be read back.
    // With { refusedFields: true } a validation message also carries
    // RefusedFields: the request key each of its lines is about, in order.
    quote(request, decimalSeparator = ',', { refusedFields = false } = {}) {
        const [lineBytes] = this.#inputTexts(JSON.stringify(request), decimalSeparator);
        const status = this.#module._framecalc_answer_fields(this.#engine, lineBytes);
        if (status === 2) {
            throw separatorRefused();
        }
        if (status === 1) {
            return JSON.parse(this.#output());
        }
        const lengths = new Uint32Array(this.#module.HEAPU8.buffer,
            this.#module._framecalc_field_units(this.#engine), FIELDS.length);
        const count = status === 3 ? 2 : FIELDS.length;
        let units = 0;
        for (let i = 0; i < count; ++i) {
            units += lengths[i];
        }
        const at = this.#module._framecalc_fields(this.#engine);
        const texts = decoder16.decode(new Uint8Array(this.#module.HEAPU8.buffer, at, units * 2));
        if (status === 3) {
            const message = { ValidationMessage: texts.slice(0, lengths[0]) };
            if (refusedFields) {
                message.RefusedFields = texts.slice(lengths[0]).split(' ').filter((key) => key !== '');
            }
            return message;
        }
        const answer = {};
        let from = 0;
        for (let i = 0; i < FIELDS.length; ++i) {
            answer[FIELDS[i]] = texts.slice(from, from + lengths[i]);
            from += lengths[i];
        }
        return answer;
    }

    // Runs one of the module's offer calls on `offerRequest` and returns its
    // status, leaving its texts in the module's fields.
    #makeOffer(call, offerRequest, options) {
        if (!this.#offers) {
            throw offersNotLoaded();
        }
        const { today, decimalSeparator = ',', random } = options;
        const [year, month, day] = offerDay(today);
        const [high, low] = offerRandom(random) ?? this.#crypto.getRandomValues(new Uint32Array(2));
        // What JSON cannot write (undefined, a function) is no request: the
        // module's reader refuses the empty text.
        const text = JSON.stringify(offerRequest) ?? '';
        const [requestBytes] = this.#inputTexts(text, decimalSeparator);
        const status = call(this.#engine, requestBytes, year, month, day, high, low);
        if (status === 2) {
            throw separatorRefused();
        }
        return status;
    }

    // The module's fields 0..count-1, as strings.
    #fields(count) {
        const lengths = new Uint32Array(this.#module.HEAPU8.buffer,
            this.#module._framecalc_field_units(this.#engine), count);
        const units = lengths.reduce((sum, length) => sum + length, 0);
        const at = this.#module._framecalc_fields(this.#engine);
        const texts = decoder16.decode(new Uint8Array(this.#module.HEAPU8.buffer, at, units * 2));
        let from = 0;
        return Array.from(lengths, (length) => texts.slice(from, from += length));
    }

    #refusal() {
        const [error] = this.#fields(1);
        return { error, line: this.#module._framecalc_refused_line(this.#engine) };
    }

    // The commercial offer of a basket, as framecalc-quote --offer and
    // POST /offer make it: offerRequest is {Lines: [request objects as
    // quote() takes them], Customer?: {Name, Organisation, Phone, Email,
    // Comment}}; options.today "YYYY-MM-DD" (default: the browser's local
    // day), options.decimalSeparator (default: a comma), options.random
    // (two whole numbers below 2^32: the number's random part, the same for
    // the same day; default: drawn anew). Returns
    // {offer: the offer's JSON read}, or {error, line} for a refused one:
    // the line at fault from 1, or 0 where the fault is no line's (no
    // lines, too many, a customer field too long, not an object).
    offer(offerRequest, options = {}) {
        if (this.#makeOffer(this.#module._framecalc_offer, offerRequest, options) === 1) {
            return this.#refusal();
        }
        const [json] = this.#fields(1);
        return { offer: JSON.parse(json) };
    }

    // The same offer as one printable, self-contained HTML document:
    // {html, number}, or {error, line}.
    offerHtml(offerRequest, options = {}) {
        if (this.#makeOffer(this.#module._framecalc_offer_html, offerRequest, options) === 1) {
            return this.#refusal();
        }
        const [html, number] = this.#fields(2);
        return { html, number };
    }

    // The HTML document of an offer as offer() reads it (the shop's
    // service answers an order with the offer it priced, its number, prices
    // and shop): {html, number}, made from that offer alone, or {error,
    // line} for anything that is no such offer.
    offerDocument(offer) {
        if (!this.#offers) {
            throw offersNotLoaded();
        }
        const text = JSON.stringify(offer) ?? '';
        this.#inputTexts(text);
        if (this.#module._framecalc_offer_document(this.#engine) === 1) {
            return this.#refusal();
        }
        const [html, number] = this.#fields(2);
        return { html, number };
    }

    // The shop's settings in effect (the build's until useSettings): the
    // JSON line that framecalc-quote --settings prints, and that line read.
    // Only the full module writes them.
    settingsLine() {
        if (!this.#offers) {
            throw offersNotLoaded();
        }
        this.#module._framecalc_settings(this.#engine);
        return this.#output();
    }

    settings() {
        return JSON.parse(this.settingsLine());
    }

    // The settings' "DemonstrationBuild", from either module: whether any of
    // the shop's contacts is a placeholder.
    get demonstrationBuild() {
        return this.#module._framecalc_demonstration_build(this.#engine) !== 0;
    }

    // Makes settings as framecalc-quote --settings prints them (a shop's
    // settings.json, reported as `path`) the shop of every later call.
    // Returns null when they were taken, else the fault's text
    // ("PATH: KEY: MESSAGE"); refused settings change nothing.
    useSettings(text, path = 'settings.json') {
        const [textBytes] = this.#inputTexts(text, path);
        if (this.#module._framecalc_use_settings(this.#engine, textBytes) === 0) {
            return null;
        }
        return this.#output();
    }

    // The mailto address of the order of an answer's SummaryLine to the
    // shop in effect, exactly as the window's "ЗАКАЗАТЬ" opens it.
    orderAddress(summaryLine) {
        this.#inputTexts(summaryLine);
        this.#module._framecalc_order_address(this.#engine);
        return this.#output();
    }

    // The number edits' filter: the text an edit is left holding, and its
    // caret, after its text became `text` with the caret at `caret`.
    // Positions count UTF-16 code units, as JavaScript strings do.
    filterEdit(text, caret) {
        const at = this.#module._framecalc_filter_input(this.#engine, text.length);
        const units = new Uint16Array(this.#module.HEAPU16.buffer, at, text.length);
        for (let i = 0; i < text.length; ++i) {
            units[i] = text.charCodeAt(i);
        }
        const left = this.#module._framecalc_filter(this.#engine, caret | 0);
        const out = this.#module._framecalc_filter_text(this.#engine);
        const size = this.#module._framecalc_filter_size(this.#engine);
        const result = new Uint8Array(this.#module.HEAPU8.buffer, out, size * 2);
        return { text: decoder16.decode(result), caret: left };
    }

    // The separator a locale's decimal point gives: the point itself when it
    // is one character, else a full stop.
    separatorFromLocale(point) {
        this.#inputTexts(point);
        this.#module._framecalc_separator_from_locale(this.#engine);
        return this.#output();
    }

    // JSON Lines over a stream of bytes: begin, then feed pieces of any
    // size and finish; each returns the bytes of the answers to the lines
    // it completed, one line each, in order.
    beginStream(decimalSeparator) {
        this.#inputTexts(decimalSeparator);
        if (this.#module._framecalc_stream_begin(this.#engine) === 2) {
            throw separatorRefused();
        }
    }

    feed(bytes) {
        this.#input(bytes);
        this.#module._framecalc_feed(this.#engine);
        return this.#outputBytes();
    }

    finish() {
        this.#module._framecalc_finish(this.#engine);
        return this.#outputBytes();
    }

    // Whether any line of the stream was malformed.
    get anyMalformed() {
        return this.#module._framecalc_any_malformed(this.#engine) !== 0;
    }

    get version() {
        this.#module._framecalc_version(this.#engine);
        return this.#output();
    }
}

// A new engine; with `settings` (the text of a settings.json) it quotes for
// that shop, and refused settings reject the promise with their fault.
// With `offers: false` it is loaded from the module without the offer's
// code, and its offer calls throw.
export async function loadEngine({ settings, settingsPath, offers = true } = {}) {
    const engine = new Engine(await instantiateModule(Boolean(offers)), await randomSource());
    if (settings !== undefined) {
        const fault = engine.useSettings(settings, settingsPath);
        if (fault !== null) {
            throw new SyntaxError(fault);
        }
    }
    return engine;
}
