#!/usr/bin/env node
// Checks a source map of splyx's output against the output and its sources, with a decoder
// of the source map format, version 3 (ECMA-426), that is not splyx's own: the source-map
// package (Debian's node-source-map).
//
// Usage: node source_map_check.js MAP OUTPUT [--date-length N]
//        node source_map_check.js --probe   (exits 0 when the decoder can be loaded)
//
// Every byte of OUTPUT that a segment covers (the bytes of each line, up to its line feed)
// must be the byte that the segment says it comes from: k UTF-16 units after the segment's
// start, the unit k after the segment's place in its source, and as many bytes into that
// character as the output's byte is into its own. Columns count UTF-16 units of the line
// read as UTF-8, a byte that is not part of well-formed UTF-8 counting as one. A segment
// whose source text at its place begins with %DATE% is the date: its bytes are not compared;
// with --date-length N it must cover exactly N bytes. Each line that is not empty must have
// a segment at its start. Sources are read from the paths in "sources", relative to the
// map's folder unless absolute; "-" (standard input) cannot be read, and its bytes are
// counted apart. The first mismatches are printed with their places (lines and byte columns
// from 1), then a summary line; the status is 1 when there is any.
'use strict';

const fs = require('fs');
const path = require('path');

function loadDecoder() {
  try {
    return require('source-map');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
  }
  // Where Debian installs its packages for Node, which a Node from elsewhere does not search.
  module.paths.push('/usr/share/nodejs');
  return require('source-map');
}

// The characters of `bytes` (a Buffer) from `start` to `end`: the offset, the length in bytes
// and in UTF-16 units of each. A well-formed UTF-8 sequence is one character; any other byte
// is a character of its own.
function characters(bytes, start, end) {
  const out = [];
  let at = start;
  while (at < end) {
    const lead = bytes[at];
    let length = 1;
    let units = 1;
    let low = 0x80;
    let high = 0xbf;
    let continuations = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
      continuations = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      continuations = 2;
      if (lead === 0xe0) low = 0xa0;
      if (lead === 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      continuations = 3;
      units = 2;
      if (lead === 0xf0) low = 0x90;
      if (lead === 0xf4) high = 0x8f;
    }
    let wellFormed = continuations > 0;
    for (let i = 1; wellFormed && i <= continuations; ++i) {
      const next = at + i < end ? bytes[at + i] : -1;
      if (next < (i === 1 ? low : 0x80) || next > (i === 1 ? high : 0xbf)) wellFormed = false;
    }
    if (wellFormed) {
      length = continuations + 1;
    } else {
      units = 1;
    }
    out.push({ offset: at, length, units });
    at += length;
  }
  return out;
}

// The lines of a file as [start, end) byte ranges, each without its line feed.
function lineRanges(bytes) {
  const ranges = [];
  let start = 0;
  for (;;) {
    const end = bytes.indexOf(0x0a, start);
    if (end < 0) break;
    ranges.push([start, end]);
    start = end + 1;
  }
  if (start < bytes.length) ranges.push([start, bytes.length]);
  return ranges;
}

// A file's bytes and lines, with each line's characters found when first asked for.
class TextFile {
  constructor(bytes) {
    this.bytes = bytes;
    this.ranges = lineRanges(bytes);
    this.lines = new Map();
  }

  // The characters of line `index` (from 0), each with its unit column; null past the end.
  line(index) {
    if (index < 0 || index >= this.ranges.length) return null;
    if (!this.lines.has(index)) {
      const [start, end] = this.ranges[index];
      let unit = 0;
      const found = characters(this.bytes, start, end).map((c) => {
        const placed = { ...c, unit };
        unit += c.units;
        return placed;
      });
      // Each character by its unit column, so that a long line is not searched for each one.
      const byUnit = new Map(found.map((c) => [c.unit, c]));
      this.lines.set(index, { start, end, characters: found, units: unit, byUnit });
    }
    return this.lines.get(index);
  }
}

function byteText(value) {
  const shown = value >= 0x20 && value < 0x7f ? ` '${String.fromCharCode(value)}'` : '';
  return `0x${value.toString(16).toUpperCase().padStart(2, '0')}${shown}`;
}

function usage(message) {
  process.stderr.write(`source_map_check: ${message}\n` +
      'usage: node source_map_check.js MAP OUTPUT [--date-length N]\n');
  process.exit(2);
}

function parseArguments(argv) {
  const options = { files: [], dateLength: null };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--date-length') {
      const value = Number(argv[++i]);
      if (!Number.isInteger(value) || value < 1) usage('--date-length needs a number');
      options.dateLength = value;
    } else {
      options.files.push(argv[i]);
    }
  }
  if (options.files.length !== 2) usage('expected a map and an output');
  return options;
}

function main() {
  if (process.argv[2] === '--probe') {
    loadDecoder();
    return 0;
  }
  const options = parseArguments(process.argv.slice(2));
  const [mapPath, outputPath] = options.files;
  const { SourceMapConsumer } = loadDecoder();
  const consumer = new SourceMapConsumer(fs.readFileSync(mapPath, 'utf8'));
  const output = new TextFile(fs.readFileSync(outputPath));

  // The segments of each generated line (from 1), in the order of their columns.
  const segments = new Map();
  consumer.eachMapping((m) => {
    if (!segments.has(m.generatedLine)) segments.set(m.generatedLine, []);
    segments.get(m.generatedLine).push(m);
  }, null, SourceMapConsumer.GENERATED_ORDER);

  const sources = new Map();
  const problems = [];
  const counts = { checked: 0, date: 0, standardInput: 0, noSource: 0, uncovered: 0 };
  const mismatch = (text) => problems.push(text);

  function source(name) {
    if (!sources.has(name)) {
      let file = null;
      if (name !== '-') {
        const where = path.isAbsolute(name) ? name : path.join(path.dirname(mapPath), name);
        try {
          file = new TextFile(fs.readFileSync(where));
        } catch (error) {
          mismatch(`source ${name} cannot be read (${where}: ${error.code || error.message})`);
        }
      }
      sources.set(name, file);
    }
    return sources.get(name);
  }

  for (let index = 0; index < output.ranges.length; ++index) {
    const line = output.line(index);
    const lineSegments = segments.get(index + 1) || [];
    const place = (c) => `${outputPath}:${index + 1}:${c.offset - line.start + 1}`;
    if (line.characters.length > 0 && (lineSegments.length === 0 ||
                                       lineSegments[0].generatedColumn !== 0)) {
      mismatch(`${outputPath}:${index + 1}: no segment at the start of the line`);
    }
    let current = -1;
    // The date's segment, and how many bytes of it were seen.
    let date = null;
    const endDate = () => {
      if (date && options.dateLength !== null && date.bytes < options.dateLength) {
        mismatch(`${date.at}: the date's segment covers ${date.bytes} bytes, ` +
                 `not ${options.dateLength}`);
      }
      date = null;
    };
    for (const c of line.characters) {
      while (current + 1 < lineSegments.length &&
             lineSegments[current + 1].generatedColumn <= c.unit) {
        ++current;
        endDate();
      }
      if (current < 0) {
        counts.uncovered += c.length;
        continue;
      }
      const segment = lineSegments[current];
      // A segment of one field: text with no source. (This decoder gives its source as "."
      // rather than null, but its original line as null.)
      if (segment.originalLine === null) {
        counts.noSource += c.length;
        continue;
      }
      const file = source(segment.source);
      if (file === null) {
        if (segment.source === '-') counts.standardInput += c.length;
        continue;
      }
      const from = `${segment.source}:${segment.originalLine}`;
      const sourceLine = file.line(segment.originalLine - 1);
      if (sourceLine === null) {
        mismatch(`${place(c)}: the segment's source line ${from} is past the end`);
        continue;
      }
      const startCharacter = sourceLine.byUnit.get(segment.originalColumn);
      const startByte = startCharacter ? startCharacter.offset : sourceLine.end;
      if (file.bytes.subarray(startByte, startByte + 6).toString('latin1') === '%DATE%') {
        if (!date) date = { at: place(c), bytes: 0 };
        for (let b = 0; b < c.length; ++b) {
          if (options.dateLength !== null && date.bytes === options.dateLength) {
            mismatch(`${place(c)}: past the date's ${options.dateLength} bytes, ` +
                     'with no segment of its own');
          }
          ++date.bytes;
          ++counts.date;
        }
        continue;
      }
      const unit = segment.originalColumn + (c.unit - segment.generatedColumn);
      const target = sourceLine.byUnit.get(unit);
      for (let b = 0; b < c.length; ++b) {
        const value = output.bytes[c.offset + b];
        ++counts.checked;
        if (!target || b >= target.length) {
          mismatch(`${place(c)}: ${byteText(value)} comes from unit ${unit} of ${from}, ` +
                   'where no such byte is');
          break;
        }
        const expected = file.bytes[target.offset + b];
        if (value !== expected) {
          mismatch(`${place(c)}: ${byteText(value)}, but ${from}:` +
                   `${target.offset + b - sourceLine.start + 1} has ${byteText(expected)}`);
          break;
        }
      }
    }
    endDate();
  }
  const shown = 10;
  for (const problem of problems.slice(0, shown)) process.stdout.write(`${problem}\n`);
  if (problems.length > shown) {
    process.stdout.write(`... and ${problems.length - shown} more\n`);
  }
  process.stdout.write(`source_map_check: ${counts.checked} bytes compared, ${counts.date} ` +
      `date bytes, ${counts.noSource} without a source, ${counts.standardInput} from standard ` +
      `input, ${counts.uncovered} not covered; ${problems.length} mismatches\n`);
  return problems.length === 0 ? 0 : 1;
}

try {
  process.exitCode = main();
} catch (error) {
  process.stderr.write(`source_map_check: ${error.message}\n`);
  process.exitCode = 1;
}
