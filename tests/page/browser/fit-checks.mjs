// What keeps a screen from fitting its window, checked inside the page: it runs in Chromium
// through Playwright and in WebKitGTK through WebDriver, so it uses nothing from outside itself.

/**
 * Everything wrong with the screen as it is now: anything that scrolls sideways, enabled controls
 * of the top bar outside the window; on home, cards and controls outside its margins, more below
 * without the sign; on a detail screen, the pane's foot outside the window or cut by the pane, a
 * body that hides more below without the sign, controls of the body that could not be scrolled
 * into view.
 */
export function problemsNow() {
  const problems = [];
  const root = document.documentElement;
  const view = { left: 0, top: 0, right: root.clientWidth, bottom: root.clientHeight };
  const within = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  const name = (el) => (el.textContent ?? '').trim() || el.getAttribute('aria-label') || el.tagName;
  // Where an element lays out its content: inside its padding, beside its scrollbars.
  const inner = (el) => {
    const r = el.getBoundingClientRect();
    const pad = getComputedStyle(el);
    const left = r.left + el.clientLeft + parseFloat(pad.paddingLeft);
    const top = r.top + el.clientTop + parseFloat(pad.paddingTop);
    const right = r.left + el.clientLeft + el.clientWidth - parseFloat(pad.paddingRight);
    const bottom = r.top + el.clientTop + el.clientHeight - parseFloat(pad.paddingBottom);
    return { left, top, right, bottom };
  };
  if (root.scrollWidth > root.clientWidth) problems.push('the page is wider than the window');
  for (const el of document.querySelectorAll('.screen *')) {
    const { overflowX } = getComputedStyle(el);
    if ((overflowX === 'auto' || overflowX === 'scroll') && el.scrollWidth > el.clientWidth) {
      problems.push(`.${el.classList[0] ?? el.tagName} scrolls sideways: ${el.scrollWidth} > ${el.clientWidth}`);
    }
  }
  for (const control of document.querySelectorAll('.topbar button:not(:disabled), .topbar select')) {
    if (!within(control.getBoundingClientRect(), view)) problems.push(`top bar: ${name(control)} outside the window`);
  }
  const home = document.querySelector('.home');
  if (home) {
    // Home scrolls down to what lies below; sideways everything keeps to its margins.
    const area = inner(home);
    for (const el of home.querySelectorAll('.card, .contact, button:not(:disabled)')) {
      const box = el.getBoundingClientRect();
      if (box.left < area.left - 0.5 || box.right > area.right + 0.5) problems.push(`home: ${name(el).slice(0, 40)} outside its margins`);
    }
    const hidden = home.scrollTop + home.clientHeight < home.scrollHeight - 1;
    if (hidden !== home.hasAttribute('data-more')) problems.push(`home, more below: ${hidden}, sign: ${home.hasAttribute('data-more')}`);
    return problems;
  }
  const pane = document.querySelector('.detail__pane');
  if (!pane) return [...problems, 'no pane'];
  const paneBox = pane.getBoundingClientRect();
  if (!within(paneBox, view)) problems.push('the pane reaches outside the window');
  const body = pane.querySelector(':scope > .pane__scroll');
  const foot = pane.querySelector(':scope > .pane__foot');
  for (const control of foot?.querySelectorAll('button:not(:disabled)') ?? []) {
    const box = control.getBoundingClientRect();
    if (!within(box, view) || !within(box, paneBox)) problems.push(`${name(control)} not in view`);
  }
  if (pane.querySelectorAll('button:not(:disabled)').length > 0 && !foot && !pane.querySelector('.removal__rows, .rekey')) {
    problems.push('actions without a foot');
  }
  const hidden = body.scrollTop + body.clientHeight < body.scrollHeight - 1;
  if (hidden !== body.hasAttribute('data-more')) problems.push(`more below: ${hidden}, sign: ${body.hasAttribute('data-more')}`);
  const bodyArea = inner(body);
  for (const control of body.querySelectorAll('button:not(:disabled), summary')) {
    if (control.getClientRects().length === 0) continue;
    const box = control.getBoundingClientRect();
    if (box.height > body.clientHeight || box.left < bodyArea.left - 0.5 || box.right > bodyArea.right + 0.5) {
      problems.push(`${name(control)} cannot come into view`);
    }
  }
  return problems;
}
