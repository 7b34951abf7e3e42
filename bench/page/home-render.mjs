// A full render of the home screen (top bar with key strip, four cards, contact strip) in
// headless Chromium, each render followed by style and layout, in a task of its own. Reports the
// median wall time and the median thread time of those tasks from Chromium's trace (thread time
// leaves out the time the renderer waited for a core, which matters on a shared machine).
// Usage: node bench/page/home-render.mjs [renders]
import { launch, openPage } from '../../tests/page/browser/harness.mjs';

const renders = Number(process.argv[2] ?? 300);
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
  detect_target: {
    perTarget: {
      claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
      claude_app: { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
    },
  },
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return (s[Math.floor((s.length - 1) / 2)] + s[Math.ceil((s.length - 1) / 2)]) / 2;
};

const browser = await launch();
try {
  const { page } = await openPage(browser, { script, reducedMotion: 'reduce' });
  await page.waitForSelector('.keystrip__value');
  await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
  await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing', 'devtools.timeline'] });
  const wall = await page.evaluate(async (n) => {
    const times = [];
    for (let i = 0; i < n; i += 1) {
      await new Promise((resolve) =>
        setTimeout(() => {
          performance.mark('qv-render');
          const start = performance.now();
          window.__qvPage.render();
          void document.body.offsetHeight; // style and layout of the new screen
          times.push(performance.now() - start);
          resolve(undefined);
        }, 0),
      );
    }
    return times;
  }, renders);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  const events = trace.traceEvents ?? trace;
  const marks = events.filter((e) => e.name === 'qv-render');
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && typeof e.tdur === 'number');
  const threadMs = [];
  for (const mark of marks) {
    const task = tasks.find((t) => t.tid === mark.tid && t.ts <= mark.ts && mark.ts <= t.ts + t.dur);
    if (task) threadMs.push(task.tdur / 1000);
  }
  console.log(`home render, ${renders} renders, Chromium ${browser.version()}`);
  console.log(`  median wall time with style and layout: ${median(wall).toFixed(2)} ms`);
  if (threadMs.length) console.log(`  median thread time of the render task:   ${median(threadMs).toFixed(2)} ms (${threadMs.length} tasks)`);
} finally {
  await browser.close();
}
