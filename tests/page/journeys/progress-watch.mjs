// Progress as the user saw it, and how long each message took from the native side to the
// screen: the test listens to the developer host's event stream beside the page (both get each
// event when the native side sends it), and the page notes every rewrite of its progress text.

/** Notes, in the page, each text the progress line shows and when (wall clock, ms). */
export async function watchProgress(page) {
  await page.addInitScript(() => {
    const shown = [];
    window.__qvShownProgress = shown;
    new MutationObserver((records) => {
      // The wall clock, as the test process reads it: a monotonic origin drifts from it.
      const at = Date.now();
      for (const record of records) {
        const target = record.target instanceof Element ? record.target : record.target.parentElement;
        const line = target?.closest('.flow__progress') ?? (target?.querySelector?.('.flow__progress') || null);
        if (line) shown.push({ text: line.textContent, at });
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

/**
 * Follows the host's event stream from now on and records each `setup-progress` event with its
 * arrival time.
 * @param {{ origin: string, secret: string }} serve
 */
export function followEvents(serve) {
  const events = [];
  const controller = new AbortController();
  const done = (async () => {
    try {
      const response = await fetch(`${serve.origin}/ipc/events`, {
        headers: { 'X-Quorvane-Secret': serve.secret },
        signal: controller.signal,
      });
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const { value, done: ended } = await reader.read();
        if (ended) return;
        const at = Date.now();
        buffer += value;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = block
            .split('\n')
            .filter((line) => line.startsWith('data: '))
            .map((line) => line.slice(6))
            .join('');
          if (block.includes('event: setup-progress') && data) events.push({ ...JSON.parse(data), at });
        }
      }
    } catch {
      // Aborted at the end of the run.
    }
  })();
  return {
    events,
    async stop() {
      controller.abort();
      await done;
    },
  };
}

/**
 * Pairs each event that changes the progress text of `target` with the first time the page
 * showed that text after it arrived (an event repeating the shown text changes nothing on screen).
 * @returns {Promise<{ message: string, latencyMs: number | null }[]>}
 */
export async function pairProgress(page, events, target) {
  const shown = await page.evaluate(() => window.__qvShownProgress);
  const ours = events.filter((event) => event.target === target && event.message);
  return ours
    .filter((event, at) => at === 0 || ours[at - 1].message !== event.message)
    .map((event) => {
      const seen = shown.find((s) => s.text === event.message && s.at >= event.at);
      return { message: event.message, latencyMs: seen ? seen.at - event.at : null };
    });
}

/**
 * The texts the page showed on its progress line for one journey (no timing).
 * @returns {Promise<{ message: string }[]>}
 */
export async function progressSamples(page) {
  const shown = await page.evaluate(() => window.__qvShownProgress);
  return shown.map((s) => ({ message: s.text }));
}

/** @param {number[]} values */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
