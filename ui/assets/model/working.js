// What comes after the configuration, on the page's side: the project folder Claude Code opens
// in, the desktop app's restart that waits, Git for Windows, and the support summary. Kept beside
// the page state (one record per store) and repainted through it.
import { PROGRESS_EVENT } from '../shell/constants.js';
import { errorWords, normalizeError, progressWords } from '../shell/errors.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */
/** @typedef {import('../shell/errors.js').Warning} Warning */

/**
 * @typedef {object} WorkingState
 * @property {string[]} recent the folders Claude Code was opened in, the newest first
 * @property {boolean} opened Claude Code was opened from the app once
 * @property {string | null} documents the user's Documents folder
 * @property {string | null} chosen a folder chosen here and not yet opened in
 * @property {Warning | null} refusal why the chooser's folder was refused
 * @property {string} defaultName the name of the folder the app makes, in the page's language
 * @property {Record<string, boolean>} restartPending
 * @property {Record<string, boolean>} restartAsked the home card asked already
 * @property {boolean | null} git Git for Windows found; null until asked
 * @property {'idle' | 'installing' | 'installed' | 'opened_page' | 'failed'} gitInstall
 * @property {Warning | null} gitMessage the progress text or the failure
 * @property {'idle' | 'copied' | 'failed'} supportCopy
 */

/** @type {WeakMap<object, WorkingState>} */
const states = new WeakMap();
/** @type {WeakMap<object, Set<() => void>>} screens that draw from the record outside the store */
const watchers = new WeakMap();

/**
 * Calls `repaint` after every change of the record, until the returned function is called.
 * @param {PageContext} ctx
 * @param {() => void} repaint
 */
export function watchWorking(ctx, repaint) {
  let set = watchers.get(ctx.store);
  if (!set) {
    set = new Set();
    watchers.set(ctx.store, set);
  }
  set.add(repaint);
  return () => set.delete(repaint);
}

/** @param {PageContext} ctx @returns {WorkingState} */
export function workingState(ctx) {
  let state = states.get(ctx.store);
  if (!state) {
    state = {
      recent: [],
      opened: false,
      documents: null,
      chosen: null,
      refusal: null,
      defaultName: 'Claude',
      restartPending: {},
      restartAsked: {},
      git: null,
      gitInstall: 'idle',
      gitMessage: null,
      supportCopy: 'idle',
    };
    states.set(ctx.store, state);
  }
  return state;
}

/**
 * Changes the record and repaints: the screens that watch it, and the page through the store
 * unless the caller changes the store itself right after.
 * @param {PageContext} ctx
 * @param {Partial<WorkingState>} change
 * @param {{ store?: boolean }} [options]
 */
function update(ctx, change, { store = true } = {}) {
  Object.assign(workingState(ctx), change);
  for (const repaint of watchers.get(ctx.store) ?? []) repaint();
  if (store) ctx.store.set({});
}

/**
 * A native side older than the page answers a command it lacks with a plain text ("command NAME
 * not found").
 * @param {unknown} raw
 */
function unknownCommand(raw) {
  return typeof raw === 'string' && /^command \S+ not found$/.test(raw);
}

/**
 * What the tool's screen asks when it opens: the folders (Claude Code), whether a change waits
 * for the app's restart (the desktop app), whether Git for Windows is there. Nothing here fails
 * the screen: what cannot be asked is simply not shown.
 * @param {PageContext} ctx
 * @param {string} id
 */
export async function loadWorking(ctx, id) {
  const asks = [];
  if (id === 'claude_cli') {
    asks.push(
      ctx.services.invoke('project_folders').then((answer) =>
        update(ctx, {
          recent: Array.isArray(answer?.recent) ? answer.recent.map(String) : [],
          opened: answer?.opened === true,
          documents: typeof answer?.documents === 'string' ? answer.documents : null,
        }),
      ),
    );
  }
  if (id === 'claude_app') asks.push(refreshRestart(ctx, id));
  if (id === 'claude_cli' || id === 'claude_app') {
    asks.push(ctx.services.invoke('detect_git').then((answer) => update(ctx, { git: answer?.installed === true })));
  }
  await Promise.all(asks.map((ask) => ask.catch((raw) => unknownCommand(raw) || ctx.log('falha ao consultar o computador', raw))));
}

/**
 * Asks once per run whether a configured app's change waits for its restart, for its home card
 * (its screen asks each time it opens). What cannot be asked leaves the card as it is.
 * @param {PageContext} ctx
 * @param {string} id
 */
export function askRestartOnce(ctx, id) {
  const state = workingState(ctx);
  if (state.restartAsked[id]) return;
  state.restartAsked[id] = true;
  refreshRestart(ctx, id).catch((raw) => unknownCommand(raw) || ctx.log('falha ao consultar o reinício do aplicativo', raw));
}

/** @param {PageContext} ctx @param {string} id */
export async function refreshRestart(ctx, id) {
  const answer = await ctx.services.invoke('restart_status', { id });
  const state = workingState(ctx);
  update(ctx, { restartPending: { ...state.restartPending, [id]: answer?.pending === true } });
}

/** The folder "Abrir" uses, when one is known. @param {PageContext} ctx */
export function folderInUse(ctx) {
  const state = workingState(ctx);
  return state.chosen ?? state.recent[0] ?? null;
}

/**
 * The arguments of open_target: Claude Code opens in the project folder, the default one made
 * first when none was chosen. A failure to make it is the opening's failure; a native side that
 * does not know folders yet opens as it always did.
 * @param {PageContext} ctx
 * @param {string} id
 * @returns {Promise<Record<string, unknown>>}
 */
export async function openArguments(ctx, id) {
  if (id !== 'claude_cli') return { id };
  let folder = folderInUse(ctx);
  if (folder === null) {
    try {
      const made = await ctx.services.invoke('make_project_folder', { name: workingState(ctx).defaultName });
      folder = String(made?.folder ?? '');
    } catch (raw) {
      if (unknownCommand(raw)) return { id };
      throw raw;
    }
  }
  return { id, folder };
}

/**
 * After Claude Code opened in `folder`; the caller changes the store next.
 * @param {PageContext} ctx
 * @param {Record<string, unknown>} args
 */
export function opened(ctx, args) {
  if (typeof args.folder !== 'string') return;
  const folder = args.folder;
  const state = workingState(ctx);
  update(ctx, { recent: [folder, ...state.recent.filter((f) => f !== folder)], opened: true, chosen: null }, { store: false });
}

/**
 * The system's folder chooser; why a folder it gave was refused (the home folder) is kept to be
 * shown, and the folder in use stays.
 * @param {PageContext} ctx
 * @param {string} title
 */
export async function chooseFolder(ctx, title) {
  try {
    const answer = await ctx.services.invoke('choose_project_folder', { title, start: folderInUse(ctx) ?? undefined });
    if (typeof answer?.folder === 'string') update(ctx, { chosen: answer.folder, refusal: null });
  } catch (raw) {
    ctx.log('falha ao escolher a pasta do projeto', raw);
    update(ctx, { refusal: errorWords(normalizeError(raw)) });
  }
}

/**
 * "Fechar e reabrir agora": the app restarts and reads the change.
 * @param {PageContext} ctx
 * @param {string} id
 * @returns {Promise<Warning[]>}
 */
export async function restartNow(ctx, id) {
  /** @type {Warning[]} */
  let warnings = [];
  try {
    const answer = await ctx.services.invoke('restart_target', { id });
    warnings = Array.isArray(answer?.warnings) ? answer.warnings.map(String) : [];
  } catch (raw) {
    ctx.log('falha ao reabrir o aplicativo', raw);
    warnings = [errorWords(normalizeError(raw))];
  }
  await refreshRestart(ctx, id).catch(() => {});
  return warnings;
}

/**
 * "Instalar o Git": winget, or the official page; its progress texts are the tools' own.
 * @param {PageContext} ctx
 * @param {string} id the tool whose screen offers it
 */
export async function installGit(ctx, id) {
  if (workingState(ctx).gitInstall === 'installing') return;
  update(ctx, { gitInstall: 'installing', gitMessage: null });
  const stop = await ctx.services.listen(PROGRESS_EVENT, (payload) => {
    if (payload?.target === id && typeof payload?.message === 'string' && payload.message) {
      update(ctx, { gitMessage: progressWords(payload) });
    }
  });
  try {
    const answer = await ctx.services.invoke('install_git', { id });
    const page = answer?.status === 'opened_page';
    update(ctx, { gitInstall: page ? 'opened_page' : 'installed', gitMessage: null, git: !page });
  } catch (raw) {
    ctx.log('falha ao instalar o Git', raw);
    update(ctx, { gitInstall: 'failed', gitMessage: errorWords(normalizeError(raw)) });
  } finally {
    stop();
  }
}

/**
 * The support summary, composed by the native side from what it detects now, with the failure
 * the user saw last.
 * @param {PageContext} ctx
 * @param {string | null} lastFailure
 * @returns {Promise<{ text: string, brief: string }>}
 */
export async function supportSummary(ctx, lastFailure) {
  const answer = await ctx.services.invoke('support_summary', lastFailure ? { lastFailure } : {});
  return { text: String(answer?.text ?? ''), brief: String(answer?.brief ?? '') };
}

/**
 * "Copiar informações para o suporte": the whole summary to the clipboard.
 * @param {import('../shell/page.js').Page} page
 * @param {string | null} lastFailure
 */
export async function copySupportSummary(page, lastFailure) {
  try {
    const { text } = await supportSummary(page.ctx, lastFailure);
    await page.copyText(text);
    update(page.ctx, { supportCopy: 'copied' });
  } catch (raw) {
    page.ctx.log('falha ao copiar as informações para o suporte', raw);
    update(page.ctx, { supportCopy: 'failed' });
  }
}
