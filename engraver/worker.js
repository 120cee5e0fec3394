// Velvane's engraving worker: reads one JSON request per line on stdin, engraves the MusicXML it carries
// with Verovio and answers one JSON line on stdout, with the SVG and the geometry the score view slices
// by. Started by the app on first use and kept running; any failure is answered, never thrown.
//
// Request:  {"id": 1, "mode": "aligned" | "page", "xml": "<score-partwise...>", "width": 900}
// Answer:   {"id": 1, "ok": true, "svg": "...", "width": px, "height": px, "measures": [...],
//            "staffLines": [y...], "staves": [{"name": "Flute", "y": px}]}
//           {"id": 1, "ok": false, "error": "why"}
// Every length in the answer is in pixels of the SVG's own size.
'use strict';

const readline = require('readline');
const verovio = require('verovio');

const MUSIC_COLOUR = '#e6e9ec';
const ALIGNED_SCALE = 72; // percent

let toolkit = null;

function partNamesAndStaves(xml) {
  // Instrument names repeated once per staff of each instrument, from the part list and each part's
  // first <staves> count.
  const names = [];
  const partRe = /<score-part\b[^>]*\bid="([^"]+)"[^>]*>([\s\S]*?)<\/score-part>/g;
  let m;
  while ((m = partRe.exec(xml)) !== null) {
    const nameMatch = /<part-name\b[^>]*>([\s\S]*?)<\/part-name>/.exec(m[2]);
    const name = nameMatch ? decodeEntities(nameMatch[1].trim()) : '';
    const partBody = new RegExp('<part\\b[^>]*\\bid="' + escapeRe(m[1]) + '"[^>]*>([\\s\\S]*?)</part>').exec(xml);
    const stavesMatch = partBody ? /<staves>\s*(\d+)\s*<\/staves>/.exec(partBody[1]) : null;
    const count = Math.max(1, Math.min(16, stavesMatch ? parseInt(stavesMatch[1], 10) : 1));
    for (let i = 0; i < count; i++) names.push(name);
  }
  return names;
}

function escapeRe(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

function decodeEntities(s) {
  return s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (_, d) => String.fromCodePoint(parseInt(d, 10))).replace(/&amp;/g, '&');
}

// The aligned system draws its own names at the left edge, so the engraving carries none (and keeps
// no indent for them).
function withoutPartNames(xml) {
  return xml.replace(/<part-name\b([^>]*)>[\s\S]*?<\/part-name>/g, '<part-name$1></part-name>')
    .replace(/<part-abbreviation\b[^>]*>[\s\S]*?<\/part-abbreviation>/g, '')
    .replace(/<part-name\b([^>]*)\/>/g, '<part-name$1></part-name>');
}

function withoutCredits(xml) {
  return xml.replace(/<credit\b[\s\S]*?<\/credit>/g, '').replace(/<movement-title\b[\s\S]*?<\/movement-title>/g, '')
    .replace(/<work\b[\s\S]*?<\/work>/g, '');
}

// Walks the SVG with bounding boxes: for each measure, the union of its staves' boxes and the union of
// every box inside it; the horizontal strokes of the staff lines.
function geometry(svg, unitsPerPx) {
  const measures = [];
  const staffLines = new Set();
  const stack = []; // {cls, id}
  const tagRe = /<(\/?)([a-zA-Z]+)\b([^>]*?)(\/?)>/g;
  let current = null;
  let t;
  while ((t = tagRe.exec(svg)) !== null) {
    const closing = t[1] === '/';
    const name = t[2];
    const attrs = t[3];
    const selfClosing = t[4] === '/';
    if (closing) {
      if (name === 'g') {
        const top = stack.pop();
        if (top && top.cls === 'measure' && current) {
          measures.push(current);
          current = null;
        }
      }
      continue;
    }
    const cls = (/\bclass="([^"]*)"/.exec(attrs) || [])[1] || '';
    if (name === 'g' && !selfClosing) {
      const id = (/\bid="([^"]*)"/.exec(attrs) || [])[1] || '';
      stack.push({ cls, id });
      if (cls === 'measure') current = { id, box: null, ink: null };
      continue;
    }
    if (name === 'rect' && current) {
      const parent = stack[stack.length - 1];
      if (!parent || !/\bbounding-box\b/.test(parent.cls)) continue;
      const r = {
        x: num(attrs, 'x'), y: num(attrs, 'y'), w: num(attrs, 'width'), h: num(attrs, 'height'),
      };
      if (r.w <= 0 && r.h <= 0) continue;
      if (/^staff bounding-box$/.test(parent.cls)) current.box = union(current.box, r);
      current.ink = union(current.ink, r);
    }
    if (name === 'path') {
      const d = (/\bd="M\s*([-\d.]+)\s+([-\d.]+)\s*L\s*([-\d.]+)\s+([-\d.]+)\s*"/.exec(attrs));
      const sw = num(attrs, 'stroke-width');
      if (d && parseFloat(d[2]) === parseFloat(d[4])) {
        const wPx = Math.abs(parseFloat(d[3]) - parseFloat(d[1])) / unitsPerPx;
        if (wPx > 30 && sw / unitsPerPx < 1.2) staffLines.add(Math.round(2 * parseFloat(d[2]) / unitsPerPx) / 2);
      }
    }
  }
  return {
    measures: measures.filter((m) => m.box).map((m) => ({ id: m.id, box: px(m.box, unitsPerPx), ink: px(m.ink, unitsPerPx) })),
    staffLines: [...staffLines].sort((a, b) => a - b),
  };
}

function num(attrs, key) {
  const m = new RegExp('\\b' + key + '="([-\\d.]+)"').exec(attrs);
  return m ? parseFloat(m[1]) : 0;
}

function union(a, b) {
  if (!a) return { ...b };
  const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

function px(r, k) { return { x: r.x / k, y: r.y / k, w: Math.max(r.w / k, 1), h: r.h / k }; }

function withoutBoxes(svg) {
  return svg.replace(/<g\b[^>]*class="[^"]*bounding-box[^"]*"[^>]*\/>/g, '')
    .replace(/<g\b[^>]*class="[^"]*bounding-box[^"]*"[^>]*>\s*<rect\b[^>]*\/>\s*<\/g>/g, '');
}

// Verovio writes the notes of a tempo text ("Andante (♩ = 72)") as glyphs of its music font, which no
// system font provides. Each becomes the same note from Unicode's music blocks, set in a face that has it,
// at the size of the text around it; a glyph not in the table stays as written (and shows as missing).
const TEXT_NOTES = {
  0xeca0: '\u{1D15C}', 0xeca2: '\u{1D15D}', 0xeca3: '\u{1D15E}', 0xeca4: '\u{1D15E}', 0xeca5: '\u2669',
  0xeca6: '\u2669', 0xeca7: '\u266A', 0xeca8: '\u266A', 0xeca9: '\u{1D161}', 0xecaa: '\u{1D161}',
  0xecab: '\u{1D162}', 0xecac: '\u{1D162}', 0xecb7: '.',
};
const TEXT_NOTE_FONT = 'FreeSerif, DejaVu Sans, Symbola, serif';

function withTextNotes(svg) {
  return svg.replace(/<tspan font-family="Leipzig" font-size="([\d.]+)px">([^<]*)<\/tspan>/g, (whole, size, text) => {
    const chars = [...text];
    if (!chars.every((c) => TEXT_NOTES[c.codePointAt(0)])) return whole;
    const mapped = chars.map((c) => TEXT_NOTES[c.codePointAt(0)]).join('');
    return `<tspan font-family="${TEXT_NOTE_FONT}" font-size="${Math.round(parseFloat(size) * 0.62)}px">${mapped}</tspan>`;
  });
}

// The drawing library collapses the spaces at the ends of each text span (" = " comes out as "="); a
// no-break space keeps every one.
function withKeptSpaces(svg) {
  return svg.replace(/(<tspan\b[^>]*>)([^<]*)(<\/tspan>)/g, (whole, open, text, close) =>
    text.trim() ? open + text.replace(/ /g, '\u00A0') + close : whole);
}

function coloured(svg) {
  // The music in the interface's text colour on a transparent ground.
  return svg.replace(/(<svg class="definition-scale"[^>]*?)color="black"/, `$1color="${MUSIC_COLOUR}" fill="${MUSIC_COLOUR}"`);
}

function engrave(req) {
  const aligned = req.mode !== 'page';
  const names = partNamesAndStaves(req.xml);
  let xml = withoutCredits(req.xml);
  if (aligned) xml = withoutPartNames(xml);
  const width = Math.max(200, Math.min(20000, Number(req.width) || 900));
  const scale = aligned ? ALIGNED_SCALE : 72;
  const options = {
    inputFrom: 'xml', header: 'none', footer: 'none', scale, svgBoundingBoxes: true, svgViewBox: false,
    adjustPageHeight: true, pageMarginLeft: 0, pageMarginRight: 0, pageMarginTop: 0, pageMarginBottom: 0,
  };
  if (aligned) {
    Object.assign(options, { breaks: 'none', adjustPageWidth: true });
  } else {
    Object.assign(options, { breaks: 'auto', adjustPageWidth: false, pageWidth: Math.round(width * 100 / scale),
      spacingLinear: 0.2, spacingNonLinear: 0.5, spacingStaff: 8, spacingSystem: 8 });
  }
  toolkit.resetOptions();
  toolkit.setOptions(options);
  if (!toolkit.loadData(xml)) return { ok: false, error: firstLogLine() || 'the score could not be read' };
  const pages = toolkit.getPageCount();
  if (pages < 1) return { ok: false, error: firstLogLine() || 'the score has no music to engrave' };
  toolkit.getLog(); // what loading logged is read; a render's own messages follow
  // Page mode: every page, stacked.
  const svgs = [];
  const measures = [];
  let staffLines = [];
  let height = 0;
  let svgWidth = 0;
  let firstPage = '';
  for (let page = 1; page <= (aligned ? 1 : pages); page++) {
    const withBoxes = toolkit.renderToSVG(page);
    if (page === 1) firstPage = withBoxes;
    const size = /<svg\b[^>]*\bwidth="([\d.]+)px"[^>]*\bheight="([\d.]+)px"/.exec(withBoxes);
    const viewBox = /class="definition-scale"[^>]*viewBox="0 0 ([\d.]+) ([\d.]+)"/.exec(withBoxes);
    if (!size || !viewBox) return { ok: false, error: 'the engraving came out without a size' };
    const wPx = parseFloat(size[1]);
    const hPx = parseFloat(size[2]);
    const k = parseFloat(viewBox[1]) / wPx;
    const geo = geometry(withBoxes, k);
    for (const m of geo.measures) {
      const attr = safeAttr(m.id);
      measures.push({ n: attr, page, box: { ...m.box, y: m.box.y + height }, ink: { ...m.ink, y: m.ink.y + height } });
    }
    if (page === 1) staffLines = geo.staffLines;
    let drawing = withKeptSpaces(withTextNotes(coloured(withoutBoxes(withBoxes))));
    if (aligned) drawing = drawing.replace(/<g\b[^>]*class="mNum"[^>]*>[\s\S]*?<\/g>/g, '');
    svgs.push({ svg: drawing, y: height, height: hPx });
    height += hPx;
    svgWidth = Math.max(svgWidth, wPx);
  }
  if (measures.length === 0) return { ok: false, error: firstLogLine() || 'no measures were found in this score' };
  // Staff tops: the first measure's staves, in order.
  const staves = [];
  const first = firstPage;
  const firstMeasure = /<g\b[^>]*class="measure"[^>]*>([\s\S]*?)<g\b[^>]*class="barLine"/.exec(first);
  if (firstMeasure && aligned) {
    const k = parseFloat(/viewBox="0 0 ([\d.]+)/.exec(first)[1]) / parseFloat(/<svg\b[^>]*\bwidth="([\d.]+)px"/.exec(first)[1]);
    const re = /class="staff bounding-box"[^>]*>\s*<rect\b([^>]*)\/>/g;
    let s;
    let i = 0;
    while ((s = re.exec(firstMeasure[1])) !== null) {
      if (names[i]) staves.push({ name: names[i], y: num(s[1], 'y') / k });
      i++;
    }
  }
  return { ok: true, pages: svgs, width: svgWidth, height, measures, staffLines, staves };
}

function safeAttr(id) {
  try {
    const attr = toolkit.getElementAttr(id);
    const n = parseInt(attr && attr.n, 10);
    return Number.isFinite(n) ? n : null;
  } catch (e) {
    return null;
  }
}

function firstLogLine() {
  try {
    const log = toolkit.getLog ? toolkit.getLog() : '';
    return String(log || '').split('\n').map((l) => l.replace(/^\[\w+\]\s*/, '').trim()).find((l) => l) || '';
  } catch (e) {
    return '';
  }
}

function answer(obj) { process.stdout.write(JSON.stringify(obj) + '\n'); }

verovio.module.onRuntimeInitialized = () => {
  toolkit = new verovio.toolkit();
  answer({ ready: true, version: toolkit.getVersion() });
  const rl = readline.createInterface({ input: process.stdin, terminal: false, crlfDelay: Infinity });
  rl.on('line', (line) => {
    let req;
    try {
      req = JSON.parse(line);
    } catch (e) {
      answer({ id: null, ok: false, error: 'the request was not JSON' });
      return;
    }
    try {
      if (typeof req.xml !== 'string' || !req.xml.trim()) {
        answer({ id: req.id, ok: false, error: 'the score is empty' });
        return;
      }
      if (req.xml.includes('VELVANE_ENGRAVER_CRASH_TEST')) process.exit(3); // lets tests prove crash recovery
      answer({ id: req.id, ...engrave(req) });
    } catch (e) {
      answer({ id: req.id, ok: false, error: String((e && e.message) || e) });
    }
  });
  rl.on('close', () => process.exit(0));
};
