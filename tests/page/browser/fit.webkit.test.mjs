// Home and a tool's pane in WebKitGTK at the window's smallest size and at its first size, in the
// three languages, with WebKit's own scrollbars and with classic ones that take room: the same
// checks as in Chromium.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { problemsNow } from './fit-checks.mjs';
import { SCROLLBARS, giveScrollbars } from './harness.mjs';
import { startWebKit } from './webkit.mjs';

const SIZES = [
  [800, 520],
  [960, 600],
];
const LANGUAGES = ['pt-BR', 'en', 'es'];
// WebKit's own scrollbars (null), then classic ones.
const KINDS = [
  ['WebKit', null],
  ['classic', SCROLLBARS.classic],
];
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null };
const INSTALLED = { ...OURS, configuration: 'none', disk_key_masked: null };
// Each screen: its name and the route (null: home).
const SCREENS = [
  ['home', null],
  ['Claude Desktop, ready to set up', { name: 'tool', id: 'claude_app' }],
  ['the account', { name: 'account' }],
];

let webkit;
/** Outer height the window's frame adds to the page's. */
let frame;
before(async () => {
  webkit = await startWebKit({
    key_status: { status: 'ok', key_masked: 'sk-****7f3a' },
    detect_target: { perTarget: { claude_cli: OURS, claude_app: INSTALLED } },
    probe_disk_key: { status: 'ok', key_masked: 'sk-****7f3a' },
  });
  await webkit.open('pt-BR');
  frame = 600 - (await webkit.execute('return innerHeight;'));
});
after(async () => {
  await webkit?.close();
});

/** Draws `route` anew (its scroll areas take the scrollbars as they are now) and waits for its entry to end. */
async function show(route) {
  await webkit.execute(
    `const [route] = arguments;
     const shown = window.__qvPage;
     shown.ctx.store.goHome();
     if (route) shown.navigate(route);
     else {
       shown.navigate({ name: 'account' });
       shown.ctx.store.goHome();
     }
     window.__qvShown = false;
     requestAnimationFrame(() => requestAnimationFrame(() => { window.__qvShown = true; }));`,
    [route],
  );
  await webkit.waitFor(
    `return window.__qvShown && !document.querySelector('.card .btn:disabled') &&
       document.getAnimations().every((a) => a.effect?.getComputedTiming().endTime === Infinity || a.playState === 'finished');`,
  );
  // The scroll sign follows a resize in the frame after it.
  await webkit.execute('window.__qvShown = false; requestAnimationFrame(() => requestAnimationFrame(() => { window.__qvShown = true; }));');
  await webkit.waitFor('return window.__qvShown;');
}

test('home and the panes keep their actions in view and never scroll sideways in WebKitGTK', async () => {
  for (const [label, route] of SCREENS) {
    for (const language of LANGUAGES) {
      await webkit.execute('window.__qvPage.setLanguage(arguments[0]);', [language]);
      for (const [kind, width] of KINDS) {
        const taken = await webkit.execute(`return (${giveScrollbars})(arguments[0]);`, [width]);
        assert.equal(taken, width ?? 0, `${kind} scrollbars take their room`);
        for (const [w, h] of SIZES) {
          await webkit.resize(w, h + frame);
          await show(route);
          const way = `${label}, ${language}, ${kind} scrollbars, ${w}×${h}`;
          assert.deepEqual(await webkit.execute('return [innerWidth, innerHeight];'), [w, h], way);
          assert.deepEqual(await webkit.execute(`return (${problemsNow})();`), [], way);
        }
      }
    }
  }
});
