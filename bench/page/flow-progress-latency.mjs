// Benchmark: how long a progress message takes from the native side to the screen during a real
// installation (developer host, toolbox, local gateway, Chromium). Prints every sample and the
// median. Run inside a private Secret Service session:
//   tests/integration/support/in-private-keyring.sh node bench/page/flow-progress-latency.mjs [install seconds] [runs]
// with QV_BUILD_DIR pointing at a build.
import { launchChromium } from '../../tests/page/chromium.mjs';
import { GatewayReplies, makeMachine, startGateway } from '../../tests/page/journeys/machine.mjs';
import { followEvents, median, pairProgress, watchProgress } from '../../tests/page/journeys/progress-watch.mjs';

const seconds = Number(process.argv[2] ?? 6);
const runs = Number(process.argv[3] ?? 6);
const KEY = ['sk', 'bnch', 'Zq9x', '1d4b'].join('-');

const gateway = await startGateway();
await gateway.answer(GatewayReplies.accept);
const browser = await launchChromium();
const latencies = [];
try {
  for (let run = 0; run < runs; run += 1) {
    const machine = await makeMachine({ gateway, key: KEY });
    await machine.scenario('install-script', `sleep ${seconds}\n`);
    const context = await browser.newContext({ viewport: { width: 960, height: 600 } });
    const page = await context.newPage();
    try {
      await watchProgress(page);
      await page.goto(machine.serve.address);
      await page.waitForFunction(() => {
        const button = document.querySelector('.card[data-target="claude_cli"] .btn');
        return button && !button.disabled;
      });
      await page.locator('.card[data-target="claude_cli"] .btn').click();
      await page.waitForSelector('.detail[data-phase="missing"]');
      const stream = followEvents(machine.serve);
      await new Promise((resolve) => setTimeout(resolve, 300));
      await page.getByRole('button', { name: 'Instalar e configurar' }).click();
      await page.waitForSelector('.detail[data-phase="done"], .detail[data-phase="error"]', { timeout: (seconds + 60) * 1000 });
      await stream.stop();
      const pairs = (await pairProgress(page, stream.events, 'claude_cli')).filter((p) => p.latencyMs !== null);
      for (const pair of pairs) console.log(`run ${run + 1}: ${pair.latencyMs.toFixed(1)} ms  ${pair.message}`);
      latencies.push(...pairs.map((p) => p.latencyMs));
    } finally {
      await context.close();
      await machine.stop();
    }
  }
} finally {
  await browser.close();
  await gateway.stop();
}
console.log(`samples: ${latencies.length}`);
console.log(`median: ${latencies.length ? median(latencies).toFixed(1) : 'n/a'} ms`);
console.log(`max: ${latencies.length ? Math.max(...latencies).toFixed(1) : 'n/a'} ms`);
