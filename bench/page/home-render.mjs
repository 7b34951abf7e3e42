// A full render of the home screen (top bar with key strip, four cards, contact strip) in
// headless Chromium: the median of many renders, each followed by style and layout.
// Usage: node bench/page/home-render.mjs [renders]
import { launch, openPage } from '../../tests/page/browser/harness.mjs';

const renders = Number(process.argv[2] ?? 500);
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
  detect_target: {
    perTarget: {
      claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
      claude_app: { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
    },
  },
};

const browser = await launch();
try {
  const { page } = await openPage(browser, { script, reducedMotion: 'reduce' });
  await page.waitForSelector('.keystrip__value');
  await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
  const result = await page.evaluate((n) => {
    const app = window.__qvPage;
    const times = [];
    const renderOnly = [];
    for (let i = 0; i < n; i += 1) {
      const start = performance.now();
      app.render();
      const built = performance.now();
      document.body.getBoundingClientRect(); // style and layout of the new screen
      void document.body.offsetHeight;
      times.push(performance.now() - start);
      renderOnly.push(built - start);
    }
    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return (s[Math.floor((s.length - 1) / 2)] + s[Math.ceil((s.length - 1) / 2)]) / 2;
    };
    const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];
    return { n, withLayout: median(times), withLayoutP90: p90(times), buildOnly: median(renderOnly) };
  }, renders);
  const browserVersion = browser.version();
  console.log(`home render, ${result.n} renders, Chromium ${browserVersion}`);
  console.log(`  median with style and layout: ${result.withLayout.toFixed(3)} ms (p90 ${result.withLayoutP90.toFixed(3)} ms)`);
  console.log(`  median building the DOM only: ${result.buildOnly.toFixed(3)} ms`);
} finally {
  await browser.close();
}
