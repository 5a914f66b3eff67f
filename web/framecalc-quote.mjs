#!/usr/bin/env node
// framecalc-quote on the WebAssembly engine, for Node: the batch contract
// of the native program (--jsonl, --settings, --decimal-separator), with
// the same bytes out and the same exit status.
//   0  every line answered (a quote or a validation message)
//   1  some line was malformed, or standard input could not be read
//   2  a usage error
//   3  standard output could not be written
import { execFileSync } from 'node:child_process';
import { readSync, writeSync } from 'node:fs';
import { DECIMAL_SEPARATOR_RULE, loadEngine } from './engine.mjs';

const USAGE = `framecalc-quote (WebAssembly engine, for Node)
Usage: framecalc-quote.mjs --jsonl [--decimal-separator X]
       framecalc-quote.mjs --settings
--jsonl reads one JSON request object per line on standard input and writes
one answer object per line, in order; --settings prints the shop settings.
The decimal separator of the weight is the option's, else the locale's.
`;

class UsageError extends Error {}
class OutputError extends Error {}

// The texts the C library gives for the failures a writer meets, so that
// the report reads as the native program's does.
const ERROR_TEXTS = {
    ENOSPC: 'No space left on device',
    EPIPE: 'Broken pipe',
    EBADF: 'Bad file descriptor',
    EIO: 'Input/output error',
    EDQUOT: 'Disk quota exceeded',
    EFBIG: 'File too large',
};

function parseArguments(argv) {
    const options = { jsonl: false, settings: false, help: false, version: false, separator: null };
    for (let i = 0; i < argv.length; ++i) {
        const arg = argv[i];
        if (arg === '--jsonl') {
            options.jsonl = true;
        } else if (arg === '--settings') {
            options.settings = true;
        } else if (arg === '--help' || arg === '-h') {
            options.help = true;
        } else if (arg === '--version') {
            options.version = true;
        } else if (arg === '--decimal-separator') {
            if (i + 1 >= argv.length) {
                throw new UsageError('--decimal-separator: 1 required TEXT missing');
            }
            options.separator = argv[++i];
        } else if (arg.startsWith('--decimal-separator=')) {
            options.separator = arg.slice('--decimal-separator='.length);
        } else {
            throw new UsageError(`The following argument was not expected: ${arg}`);
        }
    }
    return options;
}

// Sleeps without spinning while a non-blocking descriptor is not ready.
function pause() {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 5);
}

function writeAll(bytes) {
    let at = 0;
    while (at < bytes.length) {
        try {
            at += writeSync(1, bytes, at, bytes.length - at);
        } catch (error) {
            if (error.code === 'EAGAIN') {
                pause();
                continue;
            }
            throw new OutputError(ERROR_TEXTS[error.code] ?? error.message);
        }
    }
}

// The decimal point of the user's locale, as the C library reads it from
// LC_ALL, LC_NUMERIC and LANG; a full stop where there is none.
function localeDecimalPoint() {
    try {
        const out = execFileSync('locale', ['-k', 'decimal_point'], {
            encoding: 'utf8',
            stdio: ['ignore', 'pipe', 'ignore'],
        });
        const match = /^decimal_point="(.*)"$/m.exec(out);
        return match ? match[1] : '.';
    } catch {
        return '.';
    }
}

// Answers standard input on a stream the caller has begun.
function runJsonLines(engine) {
    const buffer = Buffer.alloc(1 << 20);
    let readError = null;
    for (;;) {
        let got;
        try {
            got = readSync(0, buffer, 0, buffer.length, null);
        } catch (error) {
            if (error.code === 'EAGAIN') {
                pause();
                continue;
            }
            if (error.code === 'EOF') {
                break;
            }
            readError = error;
            break;
        }
        if (got === 0) {
            break;
        }
        // Each answer goes out before the next read, which may wait.
        writeAll(engine.feed(buffer.subarray(0, got)));
    }
    writeAll(engine.finish());
    if (readError) {
        process.stderr.write(`framecalc-quote: error reading standard input: ${readError.message}\n`);
        return 1;
    }
    return engine.anyMalformed ? 1 : 0;
}

async function main(argv) {
    let options;
    try {
        options = parseArguments(argv);
    } catch (error) {
        if (error instanceof UsageError) {
            process.stderr.write(`${error.message}\nRun with --help for more information.\n`);
            return 2;
        }
        throw error;
    }
    const engine = await loadEngine();
    if (options.help) {
        writeAll(Buffer.from(USAGE));
        return 0;
    }
    if (options.version) {
        writeAll(Buffer.from(`framecalc-quote ${engine.version}\n`));
        return 0;
    }
    if ((options.jsonl ? 1 : 0) + (options.settings ? 1 : 0) !== 1) {
        process.stderr.write('framecalc-quote: give exactly one of --jsonl or --settings (see --help)\n');
        return 2;
    }
    if (options.settings) {
        writeAll(Buffer.from(engine.settingsLine()));
        return 0;
    }
    try {
        engine.beginStream(options.separator ?? engine.separatorFromLocale(localeDecimalPoint()));
    } catch (error) {
        if (!(error instanceof RangeError)) {
            throw error;
        }
        process.stderr.write(`framecalc-quote: --decimal-separator must be ${DECIMAL_SEPARATOR_RULE}\n`);
        return 2;
    }
    return runJsonLines(engine);
}

try {
    process.exitCode = await main(process.argv.slice(2));
} catch (error) {
    if (!(error instanceof OutputError)) {
        throw error;
    }
    process.stderr.write(`framecalc-quote: cannot write standard output: ${error.message}\n`);
    process.exitCode = 3;
}
