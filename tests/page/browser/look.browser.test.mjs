import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launch, openPage } from './harness.mjs';

const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****abcd' } },
  detect_target: { resolve: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd' } },
};
const ORANGE = 'rgb(249, 78, 3)';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Draws a shared building block into the page and answers what `measure` reads from it. */
const drawn = (page, build, measure) =>
  page.evaluate(
    async ([buildSource, measureSource]) => {
      const blocks = await import('/assets/shell/blocks.js');
      const holder = document.createElement('div');
      holder.className = 'look-probe';
      document.body.append(holder);
      holder.append(new Function('page', 'blocks', `return (${buildSource})(page, blocks);`)(window.__qvPage, blocks));
      try {
        return new Function('root', `return (${measureSource})(root);`)(holder);
      } finally {
        holder.remove();
      }
    },
    [build.toString(), measure.toString()],
  );

describe('the progress indicator', () => {
  const build = (p, b) => b.progressIndicator(p, 'Instalando');
  const measure = (root) => {
    const style = (selector) => getComputedStyle(root.querySelector(selector));
    return {
      track: style('.progress').backgroundColor,
      bar: style('.progress__bar').backgroundColor,
      barShown: style('.progress__bar').display !== 'none',
      textShown: style('.progress__text').position === 'static',
    };
  };

  test('the bar stands out from its track in the brand colour; reduced motion shows the text instead', async () => {
    const cases = [
      ['no-preference', { barShown: true, textShown: false }],
      ['reduce', { barShown: false, textShown: true }],
    ];
    for (const [reducedMotion, expected] of cases) {
      const { page, context } = await openPage(browser, { script, reducedMotion });
      try {
        await page.waitForSelector('.keystrip__value');
        const look = await drawn(page, build, measure);
        assert.equal(look.barShown, expected.barShown, reducedMotion);
        assert.equal(look.textShown, expected.textShown, reducedMotion);
        if (expected.barShown) {
          assert.equal(look.bar, ORANGE);
          assert.notEqual(look.bar, look.track);
        }
      } finally {
        await context.close();
      }
    }
  });
});

describe('entering a route', () => {
  test('every route plays the entry slide on the screen left standing', async () => {
    const routes = [
      { name: 'tool', id: 'claude_cli' },
      { name: 'home' },
      { name: 'account' },
      { name: 'paste', origin: null },
      { name: 'tool', id: 'claude_app' },
      { name: 'key_ready', origin: null, masked: 'sk-****abcd', untested: false },
      { name: 'home' },
    ];
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      for (const route of routes) {
        // Navigates, lets the answers that follow arrive, then reads the screen after two frames.
        const shown = await page.evaluate(async (next) => {
          window.__qvPage.navigate(next);
          for (let frame = 0; frame < 2; frame += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
          const screen = document.querySelector('.screen');
          return {
            entering: screen.classList.contains('screen--enter'),
            animation: getComputedStyle(screen).animationName,
          };
        }, route);
        assert.deepEqual(shown, { entering: true, animation: 'screen-enter' }, JSON.stringify(route));
      }
    } finally {
      await context.close();
    }
  });
});
