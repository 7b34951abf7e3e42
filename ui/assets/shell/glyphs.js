// Line drawings for status lines and buttons, and the brand logo.
import { s } from './dom.js';

/** @typedef {'dotted' | 'empty' | 'half' | 'check' | 'lock' | 'warn'} Glyph the status glyphs */
/** @typedef {Glyph | 'external' | 'back' | 'tick'} GlyphName */

/** @type {Record<GlyphName, () => SVGElement[]>} */
const DRAWINGS = {
  dotted: () => [s('circle', { cx: 8, cy: 8, r: 6, 'stroke-dasharray': '1.6 2.6' })],
  empty: () => [s('circle', { cx: 8, cy: 8, r: 6 })],
  half: () => [s('circle', { cx: 8, cy: 8, r: 6 }), s('path', { d: 'M8 2a6 6 0 0 1 0 12z', fill: 'currentColor' })],
  check: () => [s('circle', { cx: 8, cy: 8, r: 6 }), s('path', { d: 'M5.4 8.2l1.8 1.8 3.4-3.7' })],
  lock: () => [s('rect', { x: 3.5, y: 7, width: 9, height: 6.5, rx: 1.6 }), s('path', { d: 'M5.5 7V5.2a2.5 2.5 0 0 1 5 0V7' })],
  warn: () => [s('path', { d: 'M8 2.4l6 10.4H2z' }), s('path', { d: 'M8 6.6v2.8M8 11.3v.1' })],
  // The page's text face has neither the arrow nor the tick character, so both are drawn.
  back: () => [s('path', { d: 'M13 8H3.5M7.5 3.8L3.3 8l4.2 4.2' })],
  tick: () => [s('path', { d: 'M3.5 8.4l3 3 6-6.6' })],
  external: () => [
    s('path', {
      d: 'M9 3h4v4M13 3L7.5 8.5M11 9.5V12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h2.5',
    }),
  ],
};

/** @param {GlyphName} name */
export function glyph(name) {
  return s(
    'svg',
    {
      class: `glyph glyph--${name}`,
      width: 16,
      height: 16,
      viewBox: '0 0 16 16',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': 1.5,
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
      'aria-hidden': 'true',
      focusable: 'false',
    },
    ...DRAWINGS[name](),
  );
}

/** The chat service's mark, drawn white on the round green badge. */
export function whatsappGlyph() {
  return s(
    'svg',
    { class: 'whatsapp-glyph', width: 22, height: 22, viewBox: '0 0 24 24', 'aria-hidden': 'true', focusable: 'false' },
    s('path', {
      fill: 'currentColor',
      d:
        'M12.04 2C6.58 2 2.13 6.45 2.13 11.91c0 1.75.46 3.45 1.32 4.95L2.05 22l5.25-1.38a9.9 9.9 0 0 0 4.74 1.21h.01c5.46 0 ' +
        '9.91-4.45 9.91-9.91A9.86 9.86 0 0 0 12.04 2zm0 18.15h-.01a8.23 8.23 0 0 1-4.19-1.15l-.3-.18-3.12.82.83-3.04-.2-.31a8.2 ' +
        '8.2 0 0 1-1.26-4.38c0-4.54 3.7-8.23 8.25-8.23a8.2 8.2 0 0 1 8.23 8.24c0 4.54-3.7 8.23-8.23 8.23zm4.52-6.16c-.25-.12-1.47-.72-1.7-.81' +
        '-.23-.08-.39-.12-.56.13-.16.25-.64.81-.79.97-.14.17-.29.19-.54.06a6.74 6.74 0 0 1-1.99-1.23 7.48 7.48 0 0 1-1.38-1.72c-.14-.25' +
        '-.01-.38.11-.5.11-.11.25-.29.37-.44.13-.14.17-.25.25-.41.08-.17.04-.31-.02-.44-.06-.12-.56-1.34-.76-1.84-.2-.48-.41-.42-.56-.43h-.48' +
        'a.92.92 0 0 0-.66.31c-.23.25-.87.85-.87 2.07 0 1.22.89 2.4 1.01 2.56.12.17 1.75 2.67 4.23 3.74.59.26 1.05.41 1.41.52.59.19 1.13.16' +
        ' 1.56.1.48-.07 1.47-.6 1.67-1.18.21-.58.21-1.07.15-1.18-.06-.1-.23-.16-.48-.29z',
    }),
  );
}

/**
 * The brand logo: the mark and the wordmark, named for assistive technology.
 * @param {string} name
 */
export function logo(name) {
  return s(
    'svg',
    { class: 'logo', viewBox: '0 0 214 48', role: 'img', 'aria-label': name },
    s(
      'g',
      { transform: 'translate(0 4)' },
      s('path', { d: 'M0 18 L20 0 L40 18 L31 18 L31 32 L9 32 L9 18 Z', fill: '#F94E03' }),
      s('circle', { cx: 20, cy: 14, r: 3.5, fill: '#FFFFFF' }),
      s('path', { d: 'M14 32 L10 40 L20 38 L30 40 L26 32 Z', fill: '#F94E03' }),
    ),
    s(
      'text',
      {
        x: 50,
        y: 35,
        'font-family': 'Montserrat, system-ui, sans-serif',
        'font-weight': 800,
        'font-size': 32,
        'letter-spacing': -1,
        'aria-hidden': 'true',
      },
      s('tspan', { fill: '#050505' }, name.slice(0, 4)),
      s('tspan', { fill: '#F94E03' }, name.slice(4)),
    ),
  );
}
