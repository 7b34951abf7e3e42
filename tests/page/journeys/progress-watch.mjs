// Progress as the user saw it, and how long each message took from the native side to the
// screen: the test listens to the developer host's event stream beside the page (both get each
// event when the native side sends it), and the page notes every rewrite of its progress text.

/**
 * Notes, in the page, each progress event as it arrives from the host and each text the
 * progress line shows, with the time (wall clock, ms).
 */
export async function watchProgress(page) {
  await page.addInitScript(() => {
    const shown = [];
    const arrived = [];
    window.__qvShownProgress = shown;
    window.__qvArrivedProgress = arrived;
    const fetchFirst = window.fetch;
    window.fetch = async (...args) => {
      const response = await fetchFirst(...args);
      if (!String(args[0]).includes('/ipc/events') || !response.body) return response;
      const [forPage, forWatch] = response.body.tee();
      void (async () => {
        const reader = forWatch.pipeThrough(new TextDecoderStream()).getReader();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) return;
          const at = Date.now();
          buffer += value;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            const data = block.split('\n').find((line) => line.startsWith('data: '));
            if (block.startsWith('event: setup-progress') && data) arrived.push({ ...JSON.parse(data.slice(6)), at });
          }
        }
      })();
      return new Response(forPage, { status: response.status, headers: response.headers });
    };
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
 * For each event that changes the progress text of `target` (an event repeating the shown text
 * changes nothing on screen): the time from its sending (the earlier of its arrival here and in
 * the page) to the first time the page showed its text.
 * @returns {Promise<{ message: string, latencyMs: number | null }[]>}
 */
export async function pairProgress(page, events, target) {
  const { shown, arrived } = await page.evaluate(() => ({ shown: window.__qvShownProgress, arrived: window.__qvArrivedProgress }));
  const ofTarget = (list) => list.filter((event) => event.target === target && event.message);
  const here = ofTarget(events);
  const there = ofTarget(arrived);
  return here
    .map((event, at) => ({ event, inPage: there[at], previous: here[at - 1] }))
    .filter(({ event, inPage, previous }) => inPage && (!previous || previous.message !== event.message))
    .map(({ event, inPage }) => {
      const sent = Math.min(event.at, inPage.at);
      const seen = shown.find((s) => s.text === event.message && s.at >= inPage.at);
      return { message: event.message, latencyMs: seen ? seen.at - sent : null };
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
