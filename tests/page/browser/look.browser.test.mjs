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
          // What is below the top bar slides in; the top bar, the same on every screen, stays put.
          return {
            entering: screen.classList.contains('screen--enter'),
            animation: getComputedStyle(screen.querySelector(':scope > :not(.topbar)')).animationName,
            bar: getComputedStyle(screen.querySelector(':scope > .topbar')).animationName,
          };
        }, route);
        assert.deepEqual(shown, { entering: true, animation: 'screen-enter', bar: 'none' }, JSON.stringify(route));
      }
    } finally {
      await context.close();
    }
  });
});

/** The computed colour of a token, read through a probe element. */
const tokenColour = (page, token) =>
  page.evaluate((name) => {
    const probe = document.createElement('span');
    probe.style.color = `var(${name})`;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, token);

describe('status lines, headings, notices and disclosures', () => {
  test('a status line sets its glyph apart from the text and takes its tone colour', async () => {
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      const cases = [
        ['plain', '--text-muted'],
        ['ok', '--success'],
        ['error', '--error'],
      ];
      for (const [tone, token] of cases) {
        const look = await drawn(page, new Function('p', 'b', `return b.statusLine('check', 'Chave ativa', '${tone}');`), (root) => {
          const line = root.querySelector('.status');
          const style = getComputedStyle(line);
          const glyph = line.querySelector('svg').getBoundingClientRect();
          const text = line.querySelector('span').getBoundingClientRect();
          return { display: style.display, colour: style.color, space: Math.round(text.left - glyph.right) };
        });
        assert.deepEqual(look, { display: 'flex', colour: await tokenColour(page, token), space: 8 }, tone);
      }
    } finally {
      await context.close();
    }
  });

  test('the account screen heads its sections smaller than its title', async () => {
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
      await page.waitForSelector('.detail__pane h3');
      const sizes = await page.evaluate(() => {
        const size = (el) => parseFloat(getComputedStyle(el).fontSize);
        return {
          title: size(document.querySelector('.detail__pane h2')),
          sections: [...document.querySelectorAll('.detail__pane h3')].map(size),
        };
      });
      assert.ok(sizes.sections.length >= 2, JSON.stringify(sizes));
      for (const size of sizes.sections) assert.ok(size < sizes.title, JSON.stringify(sizes));
    } finally {
      await context.close();
    }
  });

  test('the sign-out notice on home is a notice block, not a warning', async () => {
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.evaluate(() => window.__qvPage.ctx.store.set({ homeNotice: { key: 'signOut.notice.plain' } }));
      const look = await page.evaluate(() => {
        const notice = document.querySelector('.home [role="alert"]');
        return {
          text: notice?.textContent,
          background: notice && getComputedStyle(notice).backgroundColor,
          warnings: document.querySelectorAll('.home .banner--warn').length,
        };
      });
      assert.deepEqual(look, { text: 'Você saiu da conta.', background: 'rgb(245, 240, 232)', warnings: 0 });
    } finally {
      await context.close();
    }
  });

  test('a disclosure shows a marker that turns when it opens', async () => {
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      const build = (p) => {
        const details = document.createElement('details');
        details.className = 'details';
        const summary = document.createElement('summary');
        summary.textContent = p.t('flow.error.details');
        details.append(summary, 'texto');
        return details;
      };
      const measure = (root) => {
        const details = root.querySelector('details');
        const marker = () => {
          const style = getComputedStyle(details.querySelector('summary'), '::before');
          return { shown: style.content !== 'none' && parseFloat(style.width) > 0, turn: style.transform };
        };
        const closed = marker();
        details.open = true;
        return { closed, open: marker() };
      };
      const { closed, open } = await drawn(page, build, measure);
      assert.equal(closed.shown, true);
      assert.equal(open.shown, true);
      assert.notEqual(closed.turn, open.turn);
    } finally {
      await context.close();
    }
  });
});

/**
 * Every face the browser drew the screen's text with that is not one of the page's own; keys and
 * commands are set in the system's monospace on purpose. A node's report covers all the text
 * inside it, so only nodes without monospace inside are asked.
 */
async function systemFacesUsed(page) {
  await page.evaluate(() => {
    for (const el of document.querySelectorAll('.screen *')) {
      if (getComputedStyle(el).fontFamily.includes('monospace')) el.setAttribute('data-look-mono', '');
    }
  });
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', {
      nodeId: root.nodeId,
      selector: '.screen *:not([data-look-mono], :has([data-look-mono]))',
    });
    const found = new Set();
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      for (const font of fonts) if (!font.isCustomFont) found.add(font.familyName);
    }
    return [...found];
  } finally {
    await cdp.detach();
  }
}

describe('the page draws its text in its own face', () => {
  test('the way back and the done steps of the rail need no system face', async () => {
    const { page, context } = await openPage(browser, { script });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_cli' }));
      await page.waitForSelector('.detail[data-phase="configured"] .rail__item--done');
      assert.deepEqual(await systemFacesUsed(page), []);
    } finally {
      await context.close();
    }
  });
});
